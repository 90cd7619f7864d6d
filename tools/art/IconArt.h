// The application icon: the panel's light bulb on a rounded panel-blue tile.
#pragma once

#include <QImage>

QImage DrawIcon(int size);
