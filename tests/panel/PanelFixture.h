// Shared fixture of the panel tests: a real main window on the offscreen
// platform whose 28 role names come from a temporary settings hive and whose
// bindings are made directly from a small allocation, without a controller.
// The tick clock and the pointer position are driven by the tests.
#pragma once

#include "app/fDuradez.h"
#include "panel/uPanelForm.h"
#include "platform/TickClock.h"
#include "tests/support/TempDir.h"

#include <QColor>
#include <QImage>
#include <QPoint>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The main window with the window-state questions and the pointer answered by the test.
class TPanelWindow : public TfmMainBlack {
public:
  explicit TPanelWindow(TTickClock *AClock) : TfmMainBlack(nullptr, AClock) {}
  std::optional<QPoint> Pointer = QPoint(0, 0);  // nullopt: the platform cannot tell

protected:
  bool IsOwnWindowInFront() const override { return true; }
  bool IsMainWindowVisible() const override { return true; }
  bool ReadPointerPos(QPoint &APos) const override {
    if (!Pointer) return false;
    APos = *Pointer;
    return true;
  }
};

// The variable name the fixture gives a role: its settings name without "Var".
std::string DefaultVarName(int ARole);

class TPanelTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Names written to the hive instead of the defaults; a role mapped to
  // std::nullopt gets no value at all (its binding is then the placeholder name).
  std::map<int, std::optional<std::string>> fNames;
  // Extra hive lines (captions), written after the role names.
  std::string fExtraHive;
  // Without the settings key at all.
  bool fNoKey = false;

  // Writes the hive, creates the window (timers stopped, state psRun) and
  // binds every role whose name is valid to a variable of that name. Roles
  // listed in AUnbound keep their name but get no variable.
  TPanelWindow &MakeWindow(const std::vector<int> &AUnbound = {});
  // Sets a bound role's value as the controller would (no write request).
  void Set(int ARole, const Variant &AValue);
  TRuredVar *Var(int ARole) { return fWindow->GadgetVarList().Items(ARole)->RuredVar(); }
  TPanelForm &Form() { return fWindow->Panel(); }
  void Repaint(bool AError = false) { fWindow->RepaintPanel(AError); }
  // Shows the window so that it takes mouse events.
  void Show();

  QColor Pixel(int AX, int AY) { return fWindow->PanelPicture().pixelColor(AX, AY); }
  // Whether a pure red pixel lies within ARadius of (AX, AY).
  bool RedNear(int AX, int AY, int ARadius = 1);
  // Whether any pure red pixel lies in the rectangle.
  bool AnyRed(const QRect &ABox);
  // Pixels of the rectangle brighter than the faint (off) pictures can be.
  int BrightPixels(const QRect &ABox);
  // The panel background with these resource pictures drawn at (AX, AY), as
  // the rendering composes them; compared with the picture in ABox.
  bool Shows(const QRect &ABox, const std::vector<const char *> &APictures);

  TTempDir fDir;
  TManualTickClock fClock{100000};
  std::unique_ptr<TPanelWindow> fWindow;
};
