// Shared drawing style of the generated artwork: one white pen, the panel's
// blues, and the helpers that turn a drawing into its faint twin.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>

#include "resources/PanelResources.h"

QColor PanelBlue();
QColor WhiteAlpha(int alpha);

// The scale the pictures are drawn at: 1, or 2 for the double-size twins.
// Drawing code keeps the 1x coordinates either way: every image is made at
// the scale with it as its device pixel ratio, which QPainter applies.
void SetArtScale(int scale);

// An image of a picture's 1x size, at the art scale.
QImage NewImage(int width, int height, QImage::Format format);

// A fully transparent canvas to draw line art on.
QImage NewCanvas(int width, int height);

// Antialiased painter set up for white line art: round caps and joins, no brush.
void BeginLineArt(QPainter &painter, qreal penWidth, int alpha = 255);

// Scales the alpha channel so that the most opaque pixel ends at maxAlpha and
// every other pixel keeps its share; colours are kept. The off and empty
// pictures are their full pictures faded this way.
QImage Faded(const QImage &image, int maxAlpha);
