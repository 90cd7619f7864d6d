// The panel's own pictures: backgrounds, pictograms, fan coil parts, slider
// grooves and the error overlay of the value readings.
#pragma once

#include <QImage>
#include <QPainterPath>
#include <string_view>

// Draws the panel picture of that resource name; a null image for a name that
// is not a panel picture.
QImage DrawPanelArt(std::string_view name);

// The light bulb's outline in a 50 × 50 box; the application icon reuses it.
QPainterPath BulbOutline();
QPainterPath BulbBase();
