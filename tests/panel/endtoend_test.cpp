// One command end to end: a click on the picture of light 1 of a panel on a
// session against duradez-sim's demo room leaves as one WriteRandom to that
// light's variable on the next pass, and the panel's picture follows.
#include "tests/panel/PanelFixture.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TextFile.h"
#include "tests/support/SessionAccess.h"

#include <QTest>

#include <cctype>
#include <fstream>
#include <sstream>

namespace {}  // namespace

class EndToEndTest : public TPanelTest {
protected:
  void StartRoom() {
    const std::string settings = fDir.File("sim.reg");
    fSim = std::make_unique<TSimProcess>(std::vector<std::string>{"--frozen", "--write-settings", settings});
    std::ofstream(fDir.File("user.reg"), std::ios::binary | std::ios::trunc)
        << ReadTextFile(settings) << "\"EthernetAdapterID\"=\"lo\"\n";
    MakeSessionAndPanel();
    TSessionTestAccess::SetProgramState(*fSession, psInit);
  }

  void Pass(std::uint32_t AMs = 600) {
    fClock.Advance(AMs);
    fSession->timUpdateTimer();
  }

  void TearDown() override {
    TPanelTest::TearDown();
    fSim.reset();
  }

  std::unique_ptr<TSimProcess> fSim;
};

TEST_F(EndToEndTest, ALightClickIsOneWriteOnTheNextPassAndThePictureFollows) {
  StartRoom();
  Pass();
  ASSERT_EQ(fSession->ProgramState(), psRun);
  Show();
  // The demo room starts with light 0 on and light 1 off.
  const QRect light1(80, 287, 50, 50);
  EXPECT_GT(BrightPixels(QRect(20, 287, 50, 50)), 100);
  EXPECT_EQ(BrightPixels(light1), 0);
  std::size_t mark = fSim->Log().size();

  QTest::mouseClick(Form().imgLight[1], Qt::LeftButton);
  Pass(200);  // a pending write does not wait for the pass interval
  std::vector<TSimLogEntry> log = fSim->Log();
  std::vector<TSimLogEntry> pass(log.begin() + std::ptrdiff_t(mark), log.end());
  ASSERT_EQ(pass.size(), 2u);
  EXPECT_EQ(pass[0].command, 0x34) << "WriteRandom first";
  // One byte-sized value, no words or longs: Light1 at 0x0101 becomes 1.
  std::string data = pass[0].dataHex;
  for (char &c : data) c = char(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(data,
            "010000000000"
            "0101"
            "01");
  EXPECT_TRUE(pass[0].answered);
  EXPECT_EQ(pass[1].command, 0x33) << "then the poll";
  EXPECT_GT(BrightPixels(light1), 100) << "the picture follows";

  mark = log.size();
  Pass();
  log = fSim->Log();
  for (std::size_t i = mark; i < log.size(); ++i) EXPECT_NE(log[i].command, 0x34) << "written once";
  EXPECT_GT(BrightPixels(light1), 100) << "the controller holds the new state";
}
