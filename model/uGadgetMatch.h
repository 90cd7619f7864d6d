// uGadgetMatch: proposes a variable for each of the 28 gadget roles from the
// names and descriptions of a controller's variables, for an installer who
// sets up a room. Plain C++ (no Qt).
//
// Names are cut into words at '_', at case changes and between letters and
// digits (Light0, light0_on, L0_OnOff, dimmer_2, TempOutdoor, outdoor_temp),
// descriptions at everything but letters and digits. Words map to what they
// mean (lamp and light are one thing, sp is a setpoint in a name but not in a
// sentence). A role takes a variable when its meaning is all there, nothing
// that rules the role out is (a blind's actual position is no setpoint, a
// fan's limit is not its speed), the number fits for the numbered roles, and
// the panel can read the variable. Only a clear best is proposed: a tie, or
// one variable best for two roles, leaves the role unset with its candidates.
#pragma once

#include "model/uGadgetVars.h"
#include "model/uRuredVars.h"

#include <array>
#include <string>
#include <vector>

struct TRoleProposal {
  std::string Variable;                 // empty: no confident match
  std::vector<std::string> Candidates;  // for an unset role: the likeliest variables, best first, at most 3
  std::string Why;                      // for an unset role: why none was taken
};

using TRoleProposals = std::array<TRoleProposal, GadgetRoleCount>;

TRoleProposals ProposeGadgetBindings(const TRuredVarList &AVars);

// The words a variable name is cut into, lower case ("L0_OnOff" -> l 0 on off).
std::vector<std::string> SplitVarName(const std::string &AName);
