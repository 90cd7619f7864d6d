// The activity source of the desktop this program runs on (presence
// detection): the platform layer chooses it (platform/ActivitySource.h) from
// what only Qt's GUI can tell, which is gathered here: whether there is a
// screen at all, the application's X connection, and the pointer's position.
#pragma once

#include "platform/ActivitySource.h"

#include <memory>

// Hands AReady the first source the desktop offers and logs which one: at
// once without a screen, else when the session bus has answered (see
// MakeActivitySource). Nothing is handed once AContext is gone.
void MakeDesktopActivitySource(QObject *AContext, TActivitySourceReady AReady);
