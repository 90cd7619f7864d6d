#include "model/uGadgetMatch.h"

#include <algorithm>
#include <bitset>
#include <cctype>
#include <initializer_list>
#include <map>
#include <set>

namespace {

// What a word in a variable's name or description stands for.
enum TConcept : int {
  cLight, cDimmer, cBlind, cSetpoint, cPosition, cOutdoor, cIndoor, cTemperature, cHumidity, cRelative,
  cThermostat, cOnOff, cHvac, cHeatCool, cIndicator, cStatus, cLock, cAuto, cTimer, cPresence, cPreset,
  cRequest, cFan, cSpeed, cLimit, cMax, cMin, cBoost, cDoor, cOpen, cFeedback, cFault, cScene, cTilt,
  cRemaining, cRunning, cValve, cConceptCount
};
using TConcepts = std::bitset<cConceptCount>;

TConcepts Of(std::initializer_list<TConcept> List) {
  TConcepts c;
  for (TConcept x : List) c.set(static_cast<std::size_t>(x));
  return c;
}

struct TWord {
  const char *Text;
  TConcept Concept;
  // Short forms that mean something only inside a name ("sp", "in"); in a
  // sentence they are ordinary words or nothing.
  bool NameOnly;
};

const TWord Words[] = {
    {"light", cLight, false},       {"lamp", cLight, false},        {"luminaire", cLight, false},
    {"lighting", cLight, false},    {"l", cLight, true},            {"lt", cLight, true},
    {"lgt", cLight, true},          {"dimmer", cDimmer, false},     {"dim", cDimmer, false},
    {"dimming", cDimmer, false},    {"brightness", cDimmer, false}, {"level", cDimmer, false},
    {"lvl", cDimmer, true},         {"blind", cBlind, false},       {"shade", cBlind, false},
    {"shutter", cBlind, false},     {"jalousie", cBlind, false},    {"curtain", cBlind, false},
    {"louvre", cBlind, false},      {"louver", cBlind, false},      {"awning", cBlind, false},
    {"bl", cBlind, true},           {"jal", cBlind, true},          {"setpoint", cSetpoint, false},
    {"target", cSetpoint, false},   {"desired", cSetpoint, false},  {"sp", cSetpoint, true},
    {"set", cSetpoint, true},       {"position", cPosition, false}, {"pos", cPosition, true},
    {"height", cPosition, false},   {"outdoor", cOutdoor, false},   {"outside", cOutdoor, false},
    {"exterior", cOutdoor, false},  {"external", cOutdoor, false},  {"ambient", cOutdoor, false},
    {"out", cOutdoor, true},        {"ext", cOutdoor, true},        {"indoor", cIndoor, false},
    {"inside", cIndoor, false},     {"room", cIndoor, false},       {"interior", cIndoor, false},
    {"internal", cIndoor, false},   {"in", cIndoor, true},          {"int", cIndoor, true},
    {"rm", cIndoor, true},          {"temperature", cTemperature, false}, {"temp", cTemperature, false},
    {"degree", cTemperature, false}, {"tmp", cTemperature, true},   {"humidity", cHumidity, false},
    {"humid", cHumidity, false},    {"moisture", cHumidity, false}, {"rh", cHumidity, true},
    {"hum", cHumidity, true},       {"relative", cRelative, false}, {"rel", cRelative, true},
    {"thermostat", cThermostat, false}, {"thermo", cThermostat, false}, {"tstat", cThermostat, false},
    {"on", cOnOff, false},          {"off", cOnOff, false},         {"onoff", cOnOff, false},
    {"switch", cOnOff, false},      {"enable", cOnOff, false},      {"enabled", cOnOff, false},
    {"active", cOnOff, false},      {"sw", cOnOff, true},           {"en", cOnOff, true},
    {"ena", cOnOff, true},          {"hvac", cHvac, false},         {"heating", cHeatCool, false},
    {"heat", cHeatCool, false},     {"cooling", cHeatCool, false},  {"cool", cHeatCool, false},
    {"indicator", cIndicator, false}, {"led", cIndicator, false},   {"ind", cIndicator, true},
    {"status", cStatus, false},     {"state", cStatus, false},      {"mode", cStatus, false},
    {"lock", cLock, false},         {"locked", cLock, false},       {"locking", cLock, false},
    {"auto", cAuto, false},         {"automatic", cAuto, false},    {"automatically", cAuto, false},
    {"timer", cTimer, false},       {"countdown", cTimer, false},   {"presence", cPresence, false},
    {"occupancy", cPresence, false}, {"occupied", cPresence, false}, {"pres", cPresence, true},
    {"occ", cPresence, true},       {"preset", cPreset, false},     {"duration", cPreset, false},
    {"delay", cPreset, false},      {"request", cRequest, false},   {"command", cRequest, false},
    {"button", cRequest, false},    {"push", cRequest, false},      {"trigger", cRequest, false},
    {"pulse", cRequest, false},     {"req", cRequest, true},        {"rq", cRequest, true},
    {"cmd", cRequest, true},        {"btn", cRequest, true},        {"fan", cFan, false},
    {"fancoil", cFan, false},       {"coil", cFan, false},          {"ventilator", cFan, false},
    {"ventilation", cFan, false},   {"fcu", cFan, true},            {"speed", cSpeed, false},
    {"stage", cSpeed, false},       {"spd", cSpeed, true},          {"limit", cLimit, false},
    {"limitation", cLimit, false},  {"lim", cLimit, true},          {"max", cMax, false},
    {"maximum", cMax, false},       {"highest", cMax, false},       {"min", cMin, false},
    {"minimum", cMin, false},       {"lowest", cMin, false},        {"boost", cBoost, false},
    {"turbo", cBoost, false},       {"door", cDoor, false},         {"entrance", cDoor, false},
    {"gate", cDoor, false},         {"open", cOpen, false},         {"opener", cOpen, false},
    {"opening", cOpen, false},      {"unlock", cOpen, false},       {"release", cOpen, false},
    {"feedback", cFeedback, false}, {"actual", cFeedback, false},   {"readback", cFeedback, false},
    {"fb", cFeedback, true},        {"act", cFeedback, true},       {"fault", cFault, false},
    {"error", cFault, false},       {"alarm", cFault, false},       {"failure", cFault, false},
    {"warning", cFault, false},     {"err", cFault, true},          {"alm", cFault, true},
    {"scene", cScene, false},       {"group", cScene, false},       {"all", cScene, false},
    {"central", cScene, false},     {"tilt", cTilt, false},         {"slat", cTilt, false},
    {"angle", cTilt, false},        {"lamella", cTilt, false},      {"remaining", cRemaining, false},
    {"left", cRemaining, false},    {"rest", cRemaining, false},    {"running", cRunning, false},
    {"run", cRunning, false},       {"valve", cValve, false},       {"actuator", cValve, false},
};

const std::map<std::string, const TWord *> &WordIndex() {
  static const std::map<std::string, const TWord *> index = [] {
    std::map<std::string, const TWord *> m;
    for (const TWord &w : Words) m[w.Text] = &w;
    return m;
  }();
  return index;
}

const TWord *Lookup(const std::string &Word, bool InName) {
  const auto &index = WordIndex();
  for (const std::string &form : {Word, Word.size() > 3 && Word.back() == 's' ? Word.substr(0, Word.size() - 1) : Word}) {
    auto it = index.find(form);
    if (it != index.end() && (InName || !it->second->NameOnly)) return it->second;
  }
  return nullptr;
}

// A word of a name written without separators ("fanspeed") as known words of at
// least three letters, or nothing when it is not made of them.
TConcepts Compound(const std::string &Word) {
  const std::size_t n = Word.size();
  std::vector<int> from(n + 1, -1);  // from[i]: where the last known word ending at i starts
  from[0] = 0;
  for (std::size_t end = 3; end <= n; ++end)
    for (std::size_t start = 0; start + 3 <= end; ++start)
      if (from[start] >= 0 && Lookup(Word.substr(start, end - start), true)) {
        from[end] = static_cast<int>(start);
        break;
      }
  TConcepts c;
  if (from[n] < 0) return c;
  for (std::size_t end = n; end > 0; end = static_cast<std::size_t>(from[end]))
    c.set(static_cast<std::size_t>(Lookup(Word.substr(static_cast<std::size_t>(from[end]), end - static_cast<std::size_t>(from[end])), true)->Concept));
  return c;
}

bool IsDigits(const std::string &s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

int NumberOf(const std::string &Digits) { return Digits.size() > 6 ? -1 : std::stoi(Digits); }

// One variable as the matcher sees it.
struct TVarInfo {
  const TRuredVar *Var = nullptr;
  bool Usable = false;  // the panel can read it, and it is no array
  bool IsBit = false;
  TConcepts Name, Desc;
  std::vector<TConcepts> TokenConcepts;           // per word of the name
  std::vector<std::pair<int, std::size_t>> Numbers;  // numbers in the name, with their word's place
  int DescNumber = -1;                             // the description's only number, else -1
};

TVarInfo Analyse(const TRuredVar &V) {
  TVarInfo info;
  info.Var = &V;
  info.Usable = VarTypWidth(V.Typ()) > 0 && V.ArrayCount() <= 1 && V.Scope() == vsGlobal;
  info.IsBit = V.Typ() == vtBit;
  const std::vector<std::string> tokens = SplitVarName(V.Name());
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    TConcepts c;
    if (IsDigits(tokens[i]))
      info.Numbers.emplace_back(NumberOf(tokens[i]), i);
    else if (const TWord *w = Lookup(tokens[i], true))
      c.set(static_cast<std::size_t>(w->Concept));
    else
      c = Compound(tokens[i]);
    info.TokenConcepts.push_back(c);
    info.Name |= c;
  }
  int numbers = 0;
  for (const std::string &word : SplitVarName(V.Description())) {
    if (IsDigits(word)) {
      ++numbers;
      info.DescNumber = NumberOf(word);
    } else if (const TWord *w = Lookup(word, false)) {
      info.Desc.set(static_cast<std::size_t>(w->Concept));
    }
  }
  if (numbers != 1) info.DescNumber = -1;
  return info;
}

enum TFamily { fmNone = -1, fmLights, fmDimmers, fmBlinds, fmFamilyCount };

struct TRule {
  std::vector<TConcepts> Required;  // each group needs one of its concepts
  TConcepts Optional;
  TConcepts Forbidden;
  bool Switch = false;  // an on/off or a request: a bit fits best; else a bit cannot hold the value
  TFamily Family = fmNone;
  int Index = 0;  // the number of a numbered role
  // Words that hint at the role without naming it: in a name they count as much
  // as a required word towards the candidates of a role left unset.
  TConcepts Hint{};
};

// The words that pick out a family's number in a name with several ("R12_Light0").
TConcepts FamilySubject(TFamily F) {
  switch (F) {
    case fmLights: return Of({cLight});
    case fmDimmers: return Of({cDimmer, cLight});
    case fmBlinds: return Of({cBlind});
    default: return {};
  }
}

const std::array<TRule, GadgetRoleCount> &Rules() {
  static const std::array<TRule, GadgetRoleCount> rules = [] {
    std::array<TRule, GadgetRoleCount> r{};
    const TConcepts never = Of({cFault, cScene});
    for (int i = 0; i < 4; ++i) {
      r[static_cast<std::size_t>(grLight0OnOff + i)] = {
          {Of({cLight})}, Of({cOnOff}),
          never | Of({cDimmer, cBlind, cFan, cTilt, cSetpoint, cTimer, cFeedback, cIndicator}), true, fmLights, i};
      r[static_cast<std::size_t>(grLight0Dimmer + i)] = {
          {Of({cDimmer})}, Of({cLight, cSetpoint}), never | Of({cBlind, cFan, cFeedback, cTilt, cSpeed}), false,
          fmDimmers, i};
      r[static_cast<std::size_t>(grBlinds0Setpoint + i)] = {
          {Of({cBlind})}, Of({cSetpoint, cPosition}), never | Of({cFeedback, cLight, cTilt, cSpeed, cFan}), false,
          fmBlinds, i};
    }
    const TConcepts notAReading = never | Of({cSetpoint, cMin, cMax, cLimit});
    r[grOutdoorTemperature] = {{Of({cOutdoor}), Of({cTemperature})}, {}, notAReading | Of({cHumidity, cIndoor})};
    r[grRelativeHumidity] = {{Of({cHumidity})}, Of({cRelative, cIndoor}), notAReading | Of({cOutdoor})};
    r[grIndoorTemperature] = {{Of({cIndoor}), Of({cTemperature})}, {}, notAReading | Of({cOutdoor, cHumidity})};
    r[grThermostatSetpoint] = {{Of({cSetpoint}), Of({cTemperature, cThermostat})},
                               Of({cIndoor}),
                               never | Of({cBlind, cOutdoor, cMin, cMax, cLimit, cHumidity, cLight, cDimmer, cFan})};
    r[grThermostatActive] = {{Of({cThermostat}), Of({cOnOff})}, {}, never | Of({cSetpoint, cIndicator}), true};
    r[grIndicatorHvac] = {{Of({cHvac})}, Of({cIndicator, cHeatCool, cStatus}), never | Of({cSetpoint, cFan, cValve})};
    r[grIndicatorHvac].Hint = Of({cHeatCool});  // heating and cooling
    r[grIndicatorLock] = {{Of({cLock})}, Of({cIndicator, cDoor, cStatus}), never | Of({cOpen, cRequest}), true};
    r[grIndicatorAuto] = {{Of({cAuto})}, Of({cIndicator, cStatus}), never | Of({cRequest}), true};
    r[grIndicatorTimer] = {{Of({cTimer}), Of({cIndicator, cRunning, cStatus})},
                           Of({cPresence}),
                           never | Of({cPreset, cRequest, cRemaining}),
                           true};
    r[grPresencePreset] = {{Of({cPresence}), Of({cPreset})}, {}, never | Of({cRequest, cIndicator, cRemaining})};
    r[grPresenceTimer] = {{Of({cPresence}), Of({cTimer, cRemaining})},
                          {},
                          never | Of({cPreset, cRequest, cIndicator, cRunning})};
    r[grPresenceRequest] = {{Of({cPresence}), Of({cRequest})}, {}, never | Of({cTimer, cPreset, cIndicator}), true};
    r[grFanSpeed] = {{Of({cFan}), Of({cSpeed})}, {}, never | Of({cLimit, cMax, cBoost, cRequest})};
    r[grFanLimit] = {{Of({cFan}), Of({cLimit})}, Of({cSpeed, cMax}), never | Of({cRequest, cBoost})};
    r[grFanMaxRequest] = {{Of({cFan}), Of({cBoost, cMax})},
                          Of({cRequest}),
                          never | Of({cLimit, cSpeed, cTimer, cRemaining}),
                          true};
    r[grDoorOpenRequest] = {{Of({cDoor}), Of({cOpen})},
                            Of({cRequest}),
                            never | Of({cLock, cIndicator, cFeedback, cStatus}),
                            true};
    return r;
  }();
  return rules;
}

// The variable's number for a numbered role: the only number in its name, or the
// one right after a word of the family; without a number in the name, the only
// number in its description ("Light 2"). -1 when there is none or no clear one.
int NumberFor(const TVarInfo &V, TFamily F) {
  // A name of no known word ("DO_12") numbers an output, not a light.
  if (V.Numbers.empty() || V.Name.none()) return V.DescNumber;
  if (V.Numbers.size() == 1) return V.Numbers.front().first;
  int found = -1, count = 0;
  for (const auto &[value, at] : V.Numbers)
    if (at > 0 && (V.TokenConcepts[at - 1] & FamilySubject(F)).any()) {
      found = value;
      ++count;
    }
  return count == 1 ? found : -1;
}

constexpr int NoMatch = -1;
constexpr int AnyNumber = -2;

// How well V serves the role; NoMatch when it cannot. Number is the number the
// variable must carry (AnyNumber: not looked at).
int Score(const TRule &R, const TVarInfo &V, int Number) {
  if (!V.Usable || (!R.Switch && V.IsBit)) return NoMatch;
  const TConcepts all = V.Name | V.Desc;
  if ((R.Forbidden & all).any()) return NoMatch;
  int score = 0;
  for (const TConcepts &group : R.Required) {
    if ((group & V.Name).any())
      score += 4;
    else if ((group & V.Desc).any())
      score += 2;
    else
      return NoMatch;
  }
  if (R.Family != fmNone && Number != AnyNumber && NumberFor(V, R.Family) != Number) return NoMatch;
  score += 2 * static_cast<int>((R.Optional & V.Name).count()) +
           static_cast<int>((R.Optional & V.Desc & ~V.Name).count());
  if (R.Switch && V.IsBit) ++score;
  return score;
}

// A looser look for the candidates of a role left unset: variables whose name
// shares part of its meaning, whatever rules them out. A word of the role in a
// description alone is too common ("the light by the door") to count.
int Likeness(const TRule &R, const TVarInfo &V, int Number) {
  if (!V.Usable) return NoMatch;
  int score = 0;
  for (const TConcepts &group : R.Required) score += (group & V.Name).any() ? 3 : (group & V.Desc).any() ? 1 : 0;
  if ((R.Hint & V.Name).any()) score += 3;
  if (score < 3) return NoMatch;
  score += static_cast<int>((R.Optional & (V.Name | V.Desc)).count());
  if (R.Family != fmNone) {
    const int n = NumberFor(V, R.Family);
    if (n >= 0 && n != Number) return NoMatch;
    if (n == Number) score += 2;
  }
  return score;
}

}  // namespace

std::vector<std::string> SplitVarName(const std::string &AName) {
  std::vector<std::string> out;
  std::string cur;
  auto flush = [&] {
    if (!cur.empty()) out.push_back(cur);
    cur.clear();
  };
  for (std::size_t i = 0; i < AName.size(); ++i) {
    const auto c = static_cast<unsigned char>(AName[i]);
    if (!std::isalnum(c)) {
      flush();
      continue;
    }
    if (!cur.empty()) {
      const auto p = static_cast<unsigned char>(AName[i - 1]);
      const bool next_lower = i + 1 < AName.size() && std::islower(static_cast<unsigned char>(AName[i + 1]));
      if (bool(std::isdigit(c)) != bool(std::isdigit(p)) || (std::islower(p) && std::isupper(c)) ||
          (std::isupper(p) && std::isupper(c) && next_lower))
        flush();
    }
    cur += static_cast<char>(std::tolower(c));
  }
  flush();
  return out;
}

TRoleProposals ProposeGadgetBindings(const TRuredVarList &AVars) {
  std::vector<TVarInfo> vars;
  for (int i = 0; i < AVars.Count(); ++i) vars.push_back(Analyse(*AVars.Items(i)));
  const auto &rules = Rules();

  // A family numbered 1 to 4 instead of 0 to 3 ("Light1".."Light4") is taken as such.
  std::array<int, fmFamilyCount> offset{};
  for (int f = 0; f < fmFamilyCount; ++f) {
    std::set<int> numbers;
    for (const TRule &r : rules)
      if (r.Family == f && r.Index == 0)
        for (const TVarInfo &v : vars)
          if (Score(r, v, AnyNumber) != NoMatch) numbers.insert(NumberFor(v, r.Family));
    offset[static_cast<std::size_t>(f)] = !numbers.count(0) && numbers.count(4) ? 1 : 0;
  }
  auto numberOf = [&](const TRule &r) {
    return r.Family == fmNone ? AnyNumber : r.Index + offset[static_cast<std::size_t>(r.Family)];
  };

  TRoleProposals proposals;
  std::map<const TRuredVar *, std::vector<int>> chosenBy;
  for (int role = 0; role < GadgetRoleCount; ++role) {
    const TRule &r = rules[static_cast<std::size_t>(role)];
    TRoleProposal &p = proposals[static_cast<std::size_t>(role)];
    int best = NoMatch, second = NoMatch;
    const TVarInfo *bestVar = nullptr, *secondVar = nullptr;
    for (const TVarInfo &v : vars) {
      const int s = Score(r, v, numberOf(r));
      if (s > best) {
        second = best;
        secondVar = bestVar;
        best = s;
        bestVar = &v;
      } else if (s > second) {
        second = s;
        secondVar = &v;
      }
    }
    if (!bestVar)
      p.Why = "no variable fits";
    else if (best == second)
      p.Why = bestVar->Var->Name() + " and " + secondVar->Var->Name() + " fit equally well";
    else {
      p.Variable = bestVar->Var->Name();
      chosenBy[bestVar->Var].push_back(role);
    }
  }
  // One variable cannot serve two roles: neither is taken.
  for (const auto &[var, roles] : chosenBy) {
    if (roles.size() < 2) continue;
    std::string names;
    for (int role : roles) names += std::string(names.empty() ? "" : ", ") + GadgetRoleNames[static_cast<std::size_t>(role)];
    for (int role : roles) {
      proposals[static_cast<std::size_t>(role)].Variable.clear();
      proposals[static_cast<std::size_t>(role)].Why = var->Name() + " fits several roles (" + names + ")";
    }
  }
  for (int role = 0; role < GadgetRoleCount; ++role) {
    TRoleProposal &p = proposals[static_cast<std::size_t>(role)];
    if (!p.Variable.empty()) continue;
    const TRule &r = rules[static_cast<std::size_t>(role)];
    // Close matches first, then the looser ones.
    std::vector<std::pair<int, std::string>> ranked;
    for (const TVarInfo &v : vars) {
      const int close = Score(r, v, numberOf(r));
      const int loose = Likeness(r, v, numberOf(r) == AnyNumber ? -1 : numberOf(r));
      if (close != NoMatch)
        ranked.emplace_back(1000 + close, v.Var->Name());
      else if (loose != NoMatch)
        ranked.emplace_back(loose, v.Var->Name());
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (const auto &[score, name] : ranked) {
      if (p.Candidates.size() == 3) break;
      if (std::find(p.Candidates.begin(), p.Candidates.end(), name) == p.Candidates.end()) p.Candidates.push_back(name);
    }
  }
  return proposals;
}
