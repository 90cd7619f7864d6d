// The binding proposer on whole rooms: each room's allocation (tests/data/rooms/
// NAME.alc, written as a programming tool writes it) bound against its table of
// the variables the room means (NAME.expected). A proposal is right when it is
// the variable the room means, wrong when it is any other; a role the table marks
// "unset" must stay unset. No room may get a wrong proposal, and no role the
// panel writes may land on a variable of the wrong type.
#include "model/uGadgetMatch.h"
#include "tools/sim/uSimRoom.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

namespace {

struct TExpected {
  std::string Variable;  // "-": the room has none
  bool Unset = false;    // the proposer leaves it to the installer
};

std::map<std::string, TExpected> ReadExpected(const std::string &Path) {
  std::ifstream in(Path);
  EXPECT_TRUE(in.good()) << Path;
  std::map<std::string, TExpected> table;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string role, var, flag;
    words >> role >> var >> flag;
    EXPECT_GE(GadgetRoleIndex(role), 0) << Path << ": " << line;
    EXPECT_TRUE(flag.empty() || flag == "unset") << Path << ": " << line;
    table[role] = {var, flag == "unset"};
  }
  EXPECT_EQ(table.size(), std::size_t{GadgetRoleCount}) << Path;
  return table;
}

struct TRoom {
  const char *Name;  // tests/data/rooms/Name.alc and .expected; "demo": duradez-sim's room
  int MinRight;      // roles the proposer must bind right
};

const TRoom Rooms[] = {
    {"demo", 28},            // English as the simulator names it
    {"german", 24},          // numbered from 1, compounds, 8-bit text with umlauts
    {"french", 24},          // 8-bit text with accents
    {"italian", 24},         // numbered from 1, UTF-8 with its mark
    {"english_from_1", 26},  // numbered from 1, abbreviations (T_Out, TSP, RH), two blinds
    {"decoys", 28},          // a status, count, limit or feedback beside every written role
};

}  // namespace

TEST(GadgetRooms, EveryRoomBindsRightAndNothingWrong) {
  for (const TRoom &room : Rooms) {
    SCOPED_TRACE(room.Name);
    TRuredVarList vars;
    std::map<std::string, TExpected> expected;
    if (std::string(room.Name) == "demo") {
      vars.LoadFromStr(SimRoomAllocationText(12));
      for (const TSimRoleBinding &b : SimRoomRoles()) expected[b.RoleValue] = {b.VarName, false};
    } else {
      const std::string base = std::string(DURADEZ_TEST_DATA) + "/rooms/" + room.Name;
      vars.LoadFromFile(base + ".alc");
      expected = ReadExpected(base + ".expected");
    }
    ASSERT_GT(vars.Count(), 0);
    const TRoleProposals p = ProposeGadgetBindings(vars);
    int right = 0, wrong = 0, unset = 0;
    for (int i = 0; i < GadgetRoleCount; ++i) {
      const std::string role = GadgetRoleNames[static_cast<std::size_t>(i)];
      const TRoleProposal &got = p[static_cast<std::size_t>(i)];
      const TExpected &want = expected[role];
      const std::string shouldBe = want.Unset || want.Variable == "-" ? "" : want.Variable;
      EXPECT_EQ(got.Variable, shouldBe) << role << " (" << got.Why << ")";
      if (got.Variable.empty()) {
        ++unset;
        continue;
      }
      got.Variable == want.Variable ? ++right : ++wrong;
      const TRuredVar *v = vars.FindByName(got.Variable);
      ASSERT_NE(v, nullptr) << got.Variable;
      EXPECT_TRUE(GadgetRoleTakesType(i, v->Typ())) << role << " proposed on " << got.Variable;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GE(right, room.MinRight);
    std::cout << "[ rooms    ] " << room.Name << ": " << right << " right, " << wrong << " wrong, " << unset
              << " unset of 28\n";
  }
}
