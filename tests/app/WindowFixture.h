// The main window on the room session fixture: a real TfmMainBlack on the
// test's tick clock, its start-up held so that the tests run the passes of
// its session themselves.
#pragma once

#include "app/fMainBlack.h"
#include "tests/support/AppUnderTest.h"
#include "tests/room/SessionFixture.h"
#include "tests/support/SessionAccess.h"

#include <memory>

class TWindowTest : public TSessionTest {
protected:
  TfmMainBlack &MakeWindow() {
    fWindow.Make(&fClock);
    fWindow->timStartup->stop();
    fSession = &fWindow->Session();
    fSession->SetAttention(true, true);
    TSessionTestAccess::SetProgramState(*fSession, psInit);
    return *fWindow;
  }
  void TearDown() override {
    fWindow.reset();
    TSessionTest::TearDown();
  }
  TAppUnderTest fWindow;
};
