// The panel's designed fonts and the installed fonts that stand in for them:
// Arial and Microsoft Sans Serif are drawn with Liberation Sans (same glyph
// widths as Arial), Tahoma with DejaVu Sans.
#pragma once

#include <QFont>
#include <QString>

// The installed family that draws a designed family; other names pass through.
QString PanelFontFamily(const QString &DesignedFamily);

// A font of a designed family whose characters are PixelSize pixels high
// (the em height, without the internal leading).
QFont PanelFont(const QString &DesignedFamily, int PixelSize, bool Bold = false);

// A font of a designed family whose character cells (ascent plus descent)
// are at most CellHeight pixels high, for sizes given as a cell height.
QFont PanelFontForCellHeight(const QString &DesignedFamily, int CellHeight, bool Bold = false);

// Font sizes in points mean pixels at 96 dots per inch: the panel is laid
// out in fixed pixels whatever the screen's resolution.
int PointsToPixels(int Points);
int PixelsToPoints(int Pixels);
