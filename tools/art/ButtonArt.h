// The image buttons' pictures: four looks and a hit mask per button.
#pragma once

#include <QImage>
#include <string_view>

// Draws the button picture of that resource name (e.g. "BLIND_UP_HOVER" or
// "OPEN_DOOR_MASK"); a null image for a name that is not a button picture.
QImage DrawButtonArt(std::string_view name, int width, int height);
