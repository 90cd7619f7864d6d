// Pictures for judging the artwork by eye; not part of the program.
#pragma once

#include <QImage>
#include <QString>

// Every picture of the folder written by the generator, enlarged, on the panel
// blue, with its name.
QImage ContactSheet(const QString &artFolder);

// A rough panel: the backgrounds, pictures and buttons at their places in the
// window with sample readings and captions, so the whole can be judged.
QImage PanelMock(const QString &artFolder);
