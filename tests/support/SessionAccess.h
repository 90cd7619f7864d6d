// What tests may do to a room session that the program may not: put its
// lifecycle into a state directly, to start a case where it matters.
#pragma once

#include "room/uRoomSession.h"

class TSessionTestAccess {
public:
  static void SetProgramState(TRoomSession &ASession, TProgramState AState) { ASession.SetProgramState(AState); }
};
