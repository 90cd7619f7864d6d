/*
 * Builds the panel fixture's world on disk and in memory: SetUp points DURADEZ_REGISTRY at a
 * temporary hive file, MakeWindow writes that hive, builds the session and panel from it, then
 * loads a generated allocation and binds the roles to it. The pixel helpers read the panel's drawn
 * picture, and Shows composes an expected picture from resource artwork to compare one rectangle.
 */
#include "tests/panel/PanelFixture.h"

#include "resources/PanelResources.h"
#include "widgets/PngImage.h"
#include "tests/support/SessionAccess.h"

#include <QPainter>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

std::string DefaultVarName(int ARole) {
  // Drops the last three characters, so a settings name "XVar" gives "X".
  std::string name = GadgetRoleNames[ARole];
  return name.substr(0, name.size() - 3);
}

void TPanelTest::SetUp() { setenv("DURADEZ_REGISTRY", fDir.File("user.reg").c_str(), 1); }

void TPanelTest::TearDown() {
  // The panel was built on the session, so it must go first.
  fWindow.reset();
  fSession.reset();
  unsetenv("DURADEZ_REGISTRY");
}

void TPanelTest::MakeSessionAndPanel() {
  // The old panel refers to the old session, so it is released before the session is replaced.
  fWindow.reset();
  fSession = std::make_unique<TRoomSession>(nullptr, &fClock);
  fSession->LoadSettings();
  fSession->SetAttention(true, true);
  fWindow = std::make_unique<TRoomPanel>(*fSession);
  fWindow->Prepare();
}

TRoomPanel &TPanelTest::MakeWindow(const std::vector<int> &AUnbound) {
  std::string hive = "Windows Registry Editor Version 5.00\r\n\r\n";
  // With fNoKey the hive holds only its header line, so no settings key exists.
  if (!fNoKey) {
    hive += "[HKEY_CURRENT_USER\\Software\\Vevidur\\Duradez]\r\n";
    for (int role = 0; role < GadgetRoleCount; ++role) {
      std::optional<std::string> name = DefaultVarName(role);
      // An fNames entry overrides the default; std::nullopt writes no value line for that role.
      if (auto it = fNames.find(role); it != fNames.end()) name = it->second;
      if (name) hive += std::string("\"") + GadgetRoleNames[role] + "\"=\"" + *name + "\"\r\n";
    }
    hive += fExtraHive;
  }
  // Binary mode keeps the CRLF line ends.
  std::ofstream(fDir.File("user.reg"), std::ios::binary | std::ios::trunc) << hive;

  MakeSessionAndPanel();

  // One long integer per valid role name, each at its own address.
  std::string alc = "Allocation list of the test room\r\n;CPU Rured-2 model 12 test room\r\n";
  for (int role = 0; role < GadgetRoleCount; ++role) {
    const TGadgetVar *binding = fSession->GadgetVarList().Items(role);
    if (!binding->IsNameValid() || binding->Name() == GadgetNullName) continue;
    if (std::find(AUnbound.begin(), AUnbound.end(), role) != AUnbound.end()) continue;
    // Roles sharing a name get one allocation line, bound to the same variable.
    if (alc.find(" " + binding->Name() + "\r\n") != std::string::npos) continue;
    char line[96];
    // Four bytes per long, so role 3 sits at 010C and no two roles overlap.
    std::snprintf(line, sizeof line, "%04X 0 1 0 4 global long %s\r\n", 0x100 + 4 * role, binding->Name().c_str());
    alc += line;
  }
  fSession->RuredVarList().LoadFromStr(alc);
  BindGadgetVars(fSession->GadgetVarList(), fSession->RuredVarList());

  TSessionTestAccess::SetProgramState(*fSession, psRun);
  return *fWindow;
}

void TPanelTest::Set(int ARole, const Variant &AValue) {
  TRuredVar *var = Var(ARole);
  ASSERT_NE(var, nullptr) << GadgetRoleNames[ARole];
  var->SetValue(AValue);
}

void TPanelTest::Show() {
  fWindow->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(fWindow.get()));
}

bool TPanelTest::RedNear(int AX, int AY, int ARadius) {
  // Scans a square of side 2*ARadius+1: nine pixels for the default radius 1.
  for (int y = AY - ARadius; y <= AY + ARadius; ++y)
    for (int x = AX - ARadius; x <= AX + ARadius; ++x)
      if (Pixel(x, y) == QColor(255, 0, 0)) return true;
  return false;
}

bool TPanelTest::AnyRed(const QRect &ABox) {
  for (int y = ABox.top(); y <= ABox.bottom(); ++y)
    for (int x = ABox.left(); x <= ABox.right(); ++x)
      if (Pixel(x, y) == QColor(255, 0, 0)) return true;
  return false;
}

int TPanelTest::BrightPixels(const QRect &ABox) {
  int count = 0;
  for (int y = ABox.top(); y <= ABox.bottom(); ++y)
    for (int x = ABox.left(); x <= ABox.right(); ++x)
      if (Pixel(x, y).lightness() > 140) ++count;
  return count;
}

namespace {

// A missing picture records a test failure and yields an empty image.
QImage Art(const char *AName) {
  const TArtwork *art = FindArtwork(AName);
  EXPECT_NE(art, nullptr) << AName;
  return art ? LoadPng(QString::fromUtf8(art->Path.data(), qsizetype(art->Path.size()))).Image : QImage();
}

}  // namespace

bool TPanelTest::Shows(const QRect &ABox, const std::vector<const char *> &APictures) {
  // Background BLIND, then NOVARS, then each picture at the box's corner; only ABox is compared.
  QImage expected = Art("BLIND").convertToFormat(QImage::Format_ARGB32_Premultiplied);
  {
    QPainter painter(&expected);
    painter.drawImage(0, 0, Art("NOVARS"));
    for (const char *name : APictures) painter.drawImage(ABox.topLeft(), Art(name));
  }
  return expected.copy(ABox) == fWindow->PanelPicture().copy(ABox);
}
