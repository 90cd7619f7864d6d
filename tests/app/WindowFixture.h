// The main window on the room session fixture: a real TfmMainBlack on the
// test's tick clock, its start-up held so that the tests run the passes of
// its session themselves.
#pragma once

#include "app/fDuradez.h"
#include "tests/room/SessionFixture.h"

#include <memory>

class TWindowTest : public TSessionTest {
protected:
  TfmMainBlack &MakeWindow() {
    fWindow = std::make_unique<TfmMainBlack>(nullptr, &fClock);
    fWindow->timStartup->stop();
    fSession = &fWindow->Session();
    fSession->SetAttention(true, true);
    fSession->SetProgramState(psInit);
    return *fWindow;
  }
  void TearDown() override {
    fWindow.reset();
    TSessionTest::TearDown();
  }
  std::unique_ptr<TfmMainBlack> fWindow;
};
