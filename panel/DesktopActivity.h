// The activity source of the desktop this program runs on (presence
// detection): the platform layer chooses it (platform/ActivitySource.h) from
// what only Qt's GUI can tell, which is gathered here: whether there is a
// screen at all, the application's X connection, and the pointer's position.
#pragma once

#include "platform/ActivitySource.h"

#include <memory>

// The first source the desktop offers; logs which one.
std::unique_ptr<TActivitySource> MakeDesktopActivitySource();
