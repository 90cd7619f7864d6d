// uGadgetMatch: proposes a variable for each of the 28 gadget roles from the
// names and descriptions of a controller's variables, for an installer who
// sets up a room. Plain C++ (no Qt).
//
// Names are cut into words at '_', at case changes and between letters and
// digits (Light0, light0_on, L0_OnOff, dimmer_2, TempOutdoor, outdoor_temp,
// Licht1_Ein), descriptions at everything but letters and digits, and a word
// written without separators into known words (Raumtemperatur, fanspeed).
// Words map to what they mean, in English, German, French and Italian (lamp,
// Licht, lumiere and luce are one thing; sp is a setpoint in a name but not in
// a sentence): one vocabulary table, so a language is added by adding words.
//
// A role takes a variable when its meaning is all there (in the name or the
// description, which count alike), nothing that rules the role out is (a
// blind's actual position is no setpoint, a fan's limit is not its speed), the
// number fits for the numbered roles (rooms numbered from 0 and from 1), the
// variable's type fits the role, and the panel can read it. A role the panel
// writes is stricter still: on/off and requests take bit variables only, the
// levels, positions, setpoint, preset and limit integers only, and a variable
// that says it is a status, a count, a feedback, a minimum or a maximum is never
// written unless the role itself names that. Words of a name that the role has
// no use for cost points, so that a longer name does not win by its extra words.
// Only a clear best is proposed: a tie, or one variable best for two roles,
// leaves the role unset with its candidates.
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

// The roles the panel writes to (on/off, levels, setpoints, requests).
bool IsWrittenGadgetRole(int ARole);
// Whether a variable of that type may serve the role at all: bits for on/off
// and requests, integers for levels, positions, setpoint, preset and limit,
// any readable number for readings.
bool GadgetRoleTakesType(int ARole, TRuredVarTyp ATyp);

// Words that two rows of the vocabulary give different meanings: a mistake
// made when adding words. Empty for a consistent table.
std::vector<std::string> VocabularyConflicts();
