// The room setup dialog (TfmSetup), real widgets on the offscreen platform
// against duradez-sim, driven by keys: a typed address is read, the table
// shows every role with its proposal and is named for a screen reader, a row
// changed by keyboard is written as the person's choice, a value set by
// policy is shown greyed and never written, and Cancel ends a step that waits
// for an answer that never comes.
#include "app/fSetup.h"
#include "settings/uSettings.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextFile.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

bool Contains(const std::string &AText, const std::string &APart) { return AText.find(APart) != std::string::npos; }

class SetupDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("DURADEZ_REGISTRY", fFile.c_str(), 1);
    setenv("XDG_CONFIG_DIRS", fDir.File("xdg").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("DURADEZ_REGISTRY");
    unsetenv("XDG_CONFIG_DIRS");
  }
  // Keys go to the widget that has the focus, as the person's would.
  static void Key(int AKey, Qt::KeyboardModifiers AModifiers = Qt::NoModifier) {
    QWidget *target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, static_cast<Qt::Key>(AKey), AModifiers);
  }
  static void Type(const std::string &AText) {
    QTest::keyClicks(QApplication::focusWidget(), QString::fromStdString(AText));
  }

  TTempDir fDir;
  std::string fFile = fDir.File("user.reg");
};

TEST_F(SetupDialogTest, ATypedAddressIsReadTheTableIsNamedAndAChangedRowIsWritten) {
  TSimProcess sim({"--frozen"});
  const std::string at = sim.Address() + ":" + std::to_string(sim.Port());
  TSettings settings;
  TfmSetup dialog(settings);
  bool written = false;
  QObject::connect(&dialog, &TfmSetup::Written, [&] { written = true; });
  dialog.show();
  QApplication::setActiveWindow(&dialog);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  EXPECT_FALSE(dialog.btnWrite->isEnabled());  // nothing read yet

  // Alt+T: the address; Enter reads it.
  Key(Qt::Key_T, Qt::AltModifier);
  ASSERT_EQ(QApplication::focusWidget(), dialog.edAddress);
  Type(at);
  Key(Qt::Key_Return);
  ASSERT_TRUE(dialog.btnWrite->isEnabled()) << dialog.lblStatus->text().toStdString();
  EXPECT_TRUE(Contains(dialog.lblStatus->text().toStdString(), "28 of 28 roles"))
      << dialog.lblStatus->text().toStdString();
  EXPECT_EQ(QApplication::focusWidget(), dialog.tblRoles);

  // Every role in a row, with its variable and how sure it is; the table and its cells named.
  QTableWidget *table = dialog.tblRoles;
  ASSERT_EQ(table->rowCount(), GadgetRoleCount);
  EXPECT_EQ(table->item(0, TfmSetup::colRole)->text(), QStringLiteral("Light0OnOffVar"));
  EXPECT_EQ(table->item(0, TfmSetup::colVariable)->text(), QStringLiteral("Light0"));
  EXPECT_EQ(table->item(0, TfmSetup::colSure)->text(), QStringLiteral("Sure: the name fits"));
  QAccessibleInterface *access = QAccessible::queryAccessibleInterface(table);
  ASSERT_NE(access, nullptr);
  EXPECT_EQ(access->text(QAccessible::Name), QStringLiteral("Roles"));
  ASSERT_NE(access->tableInterface(), nullptr);
  QAccessibleInterface *cell = access->tableInterface()->cellAt(1, TfmSetup::colVariable);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->text(QAccessible::Name), QStringLiteral("Light1OnOffVar: Light1"));

  // Down to light 1, F2 opens its list, named for its role; Down until Light3, Enter takes it.
  Key(Qt::Key_Down);
  Key(Qt::Key_F2);
  auto *editor = qobject_cast<QComboBox *>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->accessibleName(), QStringLiteral("Light1OnOffVar, light 1 on/off"));
  EXPECT_EQ(editor->itemText(0), QStringLiteral("(not set)"));
  for (int i = 0; i < editor->count() && editor->currentText() != QStringLiteral("Light3"); ++i) Key(Qt::Key_Down);
  ASSERT_EQ(editor->currentText(), QStringLiteral("Light3"));
  Key(Qt::Key_Return);  // the view takes the choice on its next turn of the event loop
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return table->item(1, TfmSetup::colVariable)->text() == QStringLiteral("Light3"); }));
  EXPECT_EQ(QApplication::focusWidget(), table);

  // Alt+W writes (after the button's short click animation).
  Key(Qt::Key_W, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return written; }));
  EXPECT_FALSE(dialog.isVisible());
  const std::string file = ReadTextFile(fFile);
  EXPECT_TRUE(Contains(file, "\"Light0OnOffVar\"=\"Light0\"\n")) << file;
  EXPECT_TRUE(Contains(file,
                       "; setup: set with the Settings dialog: Light3 (bit, \"Reading lamp\")\n"
                       "\"Light1OnOffVar\"=\"Light3\"\n"))
      << file;
  EXPECT_TRUE(Contains(file, "\"RuredNad\"=dword:000003e8\n")) << file;
  // Typed, so written.
  EXPECT_TRUE(Contains(file, "\"RuredStaticIP\"=\"" + at + "\"\n")) << file;
  EXPECT_TRUE(Contains(file, "\"DoorOpenRequestVar\"=")) << file;
}

TEST_F(SetupDialogTest, APolicyRoleIsGreyedAndNotWrittenAndCancelEndsAWait) {
  TSimProcess sim({"--frozen"});
  const std::string at = sim.Address() + ":" + std::to_string(sim.Port());
  std::filesystem::create_directories(fDir.File("xdg/duradez"));
  std::ofstream(fDir.File("xdg/duradez/machine.reg"))
      << "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\Policies\\Vevidur\\Duradez]\n"
         "\"Light2OnOffVar\"=\"Light3\"\n";
  TSettings settings;
  TfmSetup dialog(settings);
  dialog.show();
  QApplication::setActiveWindow(&dialog);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  dialog.edAddress->setText(QString::fromStdString(at));
  dialog.ReadAllocation();
  ASSERT_TRUE(dialog.btnWrite->isEnabled()) << dialog.lblStatus->text().toStdString();
  QTableWidgetItem *row = dialog.tblRoles->item(2, TfmSetup::colVariable);
  EXPECT_EQ(row->text(), QStringLiteral("Light3"));
  EXPECT_FALSE(row->flags() & Qt::ItemIsEditable);
  EXPECT_FALSE(row->flags() & Qt::ItemIsEnabled);
  EXPECT_EQ(dialog.tblRoles->item(2, TfmSetup::colSure)->text(), QStringLiteral("Set by your administrator"));
  QAccessibleInterface *cell =
      QAccessible::queryAccessibleInterface(dialog.tblRoles)->tableInterface()->cellAt(2, TfmSetup::colVariable);
  EXPECT_EQ(cell->text(QAccessible::Description), QStringLiteral("Set by your administrator"));
  dialog.WriteSettings();
  const std::string file = ReadTextFile(fFile);
  EXPECT_FALSE(Contains(file, "\"Light2OnOffVar\"=")) << file;
  EXPECT_TRUE(Contains(file, "\"Light3OnOffVar\"=\"Light3\"\n")) << file;

  // An address where nothing answers: the read waits, the window answers, Cancel ends it.
  dialog.show();
  QApplication::setActiveWindow(&dialog);
  dialog.edAddress->setText(QStringLiteral("127.0.0.1:9"));
  bool cancelled = false;
  QTimer::singleShot(0, &dialog, [&] {
    EXPECT_TRUE(dialog.Busy());
    QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
    cancelled = true;
  });
  dialog.ReadAllocation();
  EXPECT_TRUE(cancelled);
  EXPECT_FALSE(dialog.Busy());
  EXPECT_TRUE(dialog.isVisible());  // Cancel ended the step, not the dialog
  EXPECT_EQ(dialog.lblStatus->text(), QStringLiteral("Cancelled."));
}

}  // namespace
