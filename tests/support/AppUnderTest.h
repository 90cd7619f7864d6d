// The running panel as a test holds it: the application object with its
// window, used like a pointer to the window (->, get) and ended with reset,
// which destroys the whole application the way the program's end does.
#pragma once

#include "app/DuradezApp.h"
#include "app/fMainBlack.h"

#include <memory>

class TAppUnderTest {
public:
  void Make(TTickClock *AClock = nullptr) {
    fApp.reset();
    fApp = std::make_unique<TDuradezApp>(AClock);
  }
  void reset() { fApp.reset(); }
  explicit operator bool() const { return fApp != nullptr; }
  TDuradezApp &App() const { return *fApp; }
  TfmMainBlack *get() const { return fApp ? &fApp->Window() : nullptr; }
  TfmMainBlack *operator->() const { return get(); }
  TfmMainBlack &operator*() const { return *get(); }

private:
  std::unique_ptr<TDuradezApp> fApp;
};
