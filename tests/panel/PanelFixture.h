// Shared fixture of the panel tests: a real room panel on the offscreen
// platform, drawing a room session whose 28 role names come from a temporary
// settings hive and whose bindings are made directly from a small allocation,
// without a controller (the end-to-end test runs one against the simulator).
// The tick clock is driven by the tests; presence detection is not started
// (the presence tests start it on a source they drive).
#pragma once

#include "panel/uPanelForm.h"
#include "panel/uRoomPanel.h"
#include "platform/TickClock.h"
#include "tests/support/TempDir.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

  // Writes the hive, creates the session and the panel (timers stopped, state
  // psRun) and binds every role whose name is valid to a variable of that
  // name. Roles listed in AUnbound keep their name but get no variable.
  TRoomPanel &MakeWindow(const std::vector<int> &AUnbound = {});
  // A session on the test's clock with the hive's settings read, and a panel
  // on it with its captions read and its first picture drawn.
  void MakeSessionAndPanel();
  // Sets a bound role's value as the controller would (no write request).
  void Set(int ARole, const Variant &AValue);
  TRuredVar *Var(int ARole) { return fSession->GadgetVarList().Items(ARole)->RuredVar(); }
  TPanelForm &Form() { return fWindow->Panel(); }
  // The end of a session's pass: the panel draws what changed.
  void Repaint(bool AError = false) { fSession->EndPass(AError); }
  // Shows the panel so that it takes mouse events.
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
  std::unique_ptr<TRoomSession> fSession;
  std::unique_ptr<TRoomPanel> fWindow;  // the panel; goes before its session
};
