// The main window on a room session against the simulator: what it stores
// when it goes (the adapter the link opened, always-on-top, its position).
#include "link/uCommunication.h"
#include "platform/Registry.h"
#include "tests/app/WindowFixture.h"

#include <cstring>

class WindowTest : public TWindowTest {};

TEST_F(WindowTest, TheUserSettingsAreWrittenWhenTheWindowGoes) {
  StartSim({"--frozen"});
  std::string settings = SimSettings();
  settings.replace(settings.find("\"EthernetAdapterID\"=\"lo\""), std::strlen("\"EthernetAdapterID\"=\"lo\""),
                   "\"AlwaysOnTop\"=dword:00000002");
  WriteHive(settings);  // no adapter stored: the one the link opened is written back
  MakeWindow();
  EXPECT_TRUE(fWindow->AlwaysOnTop());
  fWindow.reset();

  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(TRoomSession::SettingsKey));
  EXPECT_EQ(reg.ReadInteger("AlwaysOnTop"), 2);  // merely read: not written back
  EXPECT_TRUE(reg.ValueExists("Left"));
  EXPECT_TRUE(reg.ValueExists("Top"));
  EXPECT_TRUE(reg.ValueExists("EthernetAdapterID"));
  EXPECT_EQ(reg.ReadString("UserName"), "Demo");  // the connection settings stay untouched
}

TEST_F(WindowTest, AFirstRunWritesTheAdapterTheLinkOpenedAndTheWindowPosition) {
  StartSim({"--frozen"});
  std::string settings = SimSettings();
  settings.erase(settings.find("\"EthernetAdapterID\""));  // the last line
  WriteHive(settings + "\"Left\"=dword:00000028\n\"Top\"=dword:00000032\n");
  MakeWindow();
  EXPECT_EQ(fWindow->x(), 40);
  EXPECT_EQ(fWindow->y(), 50);
  Tick();  // opens the socket on the default adapter
  const std::string opened = fSession->Comm().EthAdapter().ID();
  fWindow.reset();

  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(TRoomSession::SettingsKey));
  EXPECT_EQ(reg.ReadString("EthernetAdapterID"), opened);
  EXPECT_EQ(reg.ReadInteger("AlwaysOnTop"), 0);
  EXPECT_EQ(reg.ReadInteger("Left"), 40);
  EXPECT_EQ(reg.ReadInteger("Top"), 50);
}

