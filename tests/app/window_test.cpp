// The main window on a room session against the simulator: what it stores
// when it goes (the adapter the link opened, always-on-top, its position).
#include "link/uCommunication.h"
#include "platform/Registry.h"
#include "tests/app/WindowFixture.h"
#include "tests/support/TextFile.h"

#include <QCoreApplication>
#include <QWindow>

#include <chrono>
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

namespace {
// The computer's adapters as far as loopback goes, so that a discovery by
// broadcast stays on loopback.
class TLoopbackOnly : public TNetworkEnumeration {
public:
  std::vector<TNetworkAdapterRecord> Adapters() const override {
    std::vector<TNetworkAdapterRecord> loopback;
    for (const auto &a : SystemNetworkEnumeration().Adapters())
      if (a.Loopback) loopback.push_back(a);
    return loopback;
  }
  std::string HostName() const override { return {}; }
  std::vector<std::string> LookupIPv4(const std::string &) const override { return {}; }
  std::string DefaultRouteAdapter() const override { return {}; }
  std::string RouteAdapter(const std::string &Address) const override {
    return SystemNetworkEnumeration().RouteAdapter(Address);
  }
};

struct TFirstRun {
  const char *Name;
  bool StaticAddress;  // the settings name the controller's address
  const char *Stored;  // the adapter written back
};
}  // namespace

class WindowFirstRunTest : public WindowTest, public ::testing::WithParamInterface<TFirstRun> {};

// The adapter of the default rule is written back and kept; the adapter of the
// route to a fixed address is not, so that the route decides again at the next
// start (a VPN that was down the first time is taken when it is up).
TEST_P(WindowFirstRunTest, AFirstRunWritesTheAdapterToKeepAndTheWindowPosition) {
  TLoopbackOnly loopback;
  SetNetworkEnumeration(&loopback);
  StartSim({"--frozen"});
  std::string settings = SimSettings();
  settings.erase(settings.find("\"EthernetAdapterID\""));  // the last line
  if (!GetParam().StaticAddress) {
    const std::size_t line = settings.find("\"RuredStaticIP\"");
    ASSERT_NE(line, std::string::npos);
    settings.erase(line, settings.find('\n', line) + 1 - line);
  }
  WriteHive(settings + "\"Left\"=dword:00000028\n\"Top\"=dword:00000032\n");
  MakeWindow();
  EXPECT_EQ(fWindow->x(), 40);
  EXPECT_EQ(fWindow->y(), 50);
  Tick();  // opens the socket
  EXPECT_EQ(fSession->Comm().EthAdapter().ID(), "lo");
  EXPECT_EQ(fSession->Comm().AdapterFollowsRoute(), GetParam().StaticAddress);
  int replacements = 0;
  SetRegistryBeforeRenameHook([&] { ++replacements; });
  fWindow.reset();
  SetRegistryBeforeRenameHook({});
  SetNetworkEnumeration(nullptr);
  EXPECT_EQ(replacements, 1);  // the four values in one replacement of the file

  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(TRoomSession::SettingsKey));
  EXPECT_EQ(reg.ReadString("EthernetAdapterID"), GetParam().Stored);
  EXPECT_EQ(reg.ReadInteger("AlwaysOnTop"), 0);
  EXPECT_EQ(reg.ReadInteger("Left"), 40);
  EXPECT_EQ(reg.ReadInteger("Top"), 50);
}

INSTANTIATE_TEST_SUITE_P(Adapters, WindowFirstRunTest,
                         ::testing::Values(TFirstRun{"FoundByBroadcast", false, "lo"},
                                           TFirstRun{"AtAFixedAddress", true, ""}),
                         [](const ::testing::TestParamInfo<TFirstRun> &AInfo) {
                           return std::string(AInfo.param.Name);
                         });

// While the window is being shown its frame is only half accounted for, and
// it reads a few pixels off its place. That is no move of the person's: a
// write right after the show, a later one, and one after always-on-top has
// shown the window anew keep the stored position, and a position that could
// not be read is not replaced.
TEST_F(WindowTest, APositionThePersonDidNotSetIsNotWrittenWhileTheWindowIsPlaced) {
  StartSim({"--frozen"});
  const std::string stored =
      SimSettings() + "\"AlwaysOnTop\"=dword:00000000\n\"Left\"=dword:00000028\n\"Top\"=\"fifty\"\n";
  WriteHive(stored);
  MakeWindow();
  fWindow->show();
  fWindow->WriteUserSettings();  // before the desktop has reported where the window is
  EXPECT_EQ(ReadTextFile(HivePath()), stored);

  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!(fWindow->windowHandle() && fWindow->windowHandle()->isExposed()) &&
         std::chrono::steady_clock::now() < giveUp)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  ASSERT_TRUE(fWindow->windowHandle()->isExposed());
  fWindow->WriteUserSettings();
  // Always on top, given in the dialog, shows the window anew; only that is written.
  fWindow->ApplyAlwaysOnTop(true);
  fWindow->WriteUserSettings();
  fWindow.reset();
  std::string expected = stored;
  expected.replace(expected.find("dword:00000000"), 14, "dword:00000001");
  EXPECT_EQ(ReadTextFile(HivePath()), expected);
}
