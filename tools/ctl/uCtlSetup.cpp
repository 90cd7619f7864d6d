// The terminal's side of setup: the options into a request, the room setup
// (room/uRoomSetup.h, the same the panel's dialog runs) to connect, propose and
// plan, then the plan shown, a yes asked for, the file written through the
// settings object and checked.
#include "tools/ctl/uCtlSetup.h"

#include "model/uGadgetMatch.h"
#include "model/uSettingsTemplate.h"
#include "platform/Registry.h"
#include "room/uRoomSetup.h"
#include "settings/uSettings.h"
#include "tools/ctl/uCtlCheck.h"

#include <algorithm>
#include <cstdlib>
#include <iomanip>
#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string_view>

namespace {

class EUsage : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class TSetup {
public:
  TSetup(const TSetupOptions &Options, std::istream &In, std::ostream &Out, std::ostream &Err)
      : fOptions(Options), fIn(In), fOut(Out), fErr(Err) {}
  int Run();

private:
  void ParseBinds();
  TSetupRequest Request() const;
  std::string NoAnswerAdvice(const TSetupConnection &Connection) const;
  void CheckBinds(TRuredVarList &Vars);
  void ReportRoles() const;
  void ReportChanges() const;
  bool Confirm();

  const TSetupOptions &fOptions;
  std::istream &fIn;
  std::ostream &fOut;
  std::ostream &fErr;
  std::map<int, std::string> fBinds;  // role -> variable
  std::string fTarget;
  std::unique_ptr<TSettings> fSettings;  // the target's
  std::unique_ptr<TSetupPlan> fPlan;
};

void TSetup::ParseBinds() {
  for (const std::string &b : fOptions.Binds) {
    const std::size_t eq = b.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == b.size())
      throw EUsage("--bind " + b + " is not of the form ROLE=VARIABLE, for example --bind Light0OnOffVar=Light0.");
    const std::string role = b.substr(0, eq), var = b.substr(eq + 1);
    const int index = GadgetRoleIndex(role);
    if (index < 0)
      throw EUsage("--bind " + b + ": there is no role " + role + "; the roles are " + GadgetRoleNames.front() +
                   " ... " + GadgetRoleNames.back() + " (duradez-ctl setup --help lists them).");
    if (!IsValidGadgetVarName(var)) throw EUsage("--bind " + b + ": " + Quoted(var) + " is not a valid variable name.");
    fBinds[index] = var;
  }
}

TSetupRequest TSetup::Request() const {
  TSetupRequest r;
  if (fOptions.IPGiven) r.IP = fOptions.Connection.IP;
  if (fOptions.AdapterGiven) r.Adapter = fOptions.Connection.Adapter;
  if (fOptions.PasswordGiven) r.Password = fOptions.Connection.Password;
  r.UserName = fOptions.UserName;
  r.Binds = fBinds;
  r.ChosenWith = "--bind";
  r.Writer = "duradez-ctl setup";
  return r;
}

void TSetup::CheckBinds(TRuredVarList &Vars) {
  for (const auto &[role, var] : fBinds)
    if (!Vars.FindByName(var))
      throw EUsage(std::string("--bind ") + GadgetRoleNames[static_cast<std::size_t>(role)] + "=" + var +
                   ": the controller has no variable " + var + " (duradez-ctl vars lists them).");
}

// Columns as wide as their longest entry and two spaces, so that a long
// variable name never runs into the next column.
void TSetup::ReportRoles() const {
  std::array<std::string, GadgetRoleCount> shown;
  for (std::size_t i = 0; i < GadgetRoleCount; ++i) {
    const TPlannedRole &r = fPlan->Roles()[i];
    shown[i] = !r.Variable.empty() ? r.Variable : fPlan->OldText(GadgetRoleNames[i]).value_or("(not set)");
  }
  std::size_t roleWidth = 4, varWidth = 8;
  for (std::size_t i = 0; i < GadgetRoleCount; ++i) {
    roleWidth = std::max(roleWidth, std::string_view(GadgetRoleNames[i]).size());
    varWidth = std::max(varWidth, shown[i].size());
  }
  const auto role = static_cast<int>(roleWidth + 2), var = static_cast<int>(varWidth + 2);
  fOut << "\n"
       << std::left << std::setw(role) << "ROLE" << std::setw(var) << "VARIABLE"
       << "HOW\n";
  for (std::size_t i = 0; i < GadgetRoleCount; ++i)
    fOut << std::setw(role) << GadgetRoleNames[i] << std::setw(var) << shown[i] << fPlan->Roles()[i].How << "\n";
  if (!fPlan->AdapterNote().empty()) fOut << "\n" << fPlan->AdapterNote() << "\n";
}

// For a file with something in it: every value that changes, and that the rest stays.
void TSetup::ReportChanges() const {
  if (fPlan->FileEmpty()) {
    fOut << "\nA new settings file " << fTarget << " will hold the connection, the roles and the captions.\n";
    return;
  }
  auto shown = [](const TRegValue &v) {
    if (const std::optional<std::uint32_t> n = v.Type == kRegDword ? RegDataToDword(v.Data) : std::nullopt)
      return std::to_string(static_cast<std::int32_t>(*n));
    return Quoted(RegDataToText(v.Data));
  };
  int changes = 0;
  std::size_t width = 0;
  for (const TPlannedValue &p : fPlan->Values()) width = std::max(width, p.Name.size());
  fOut << "\n" << fTarget << " exists; its other values, keys and comments stay as they are.\n";
  for (const TPlannedValue &p : fPlan->Values()) {
    const std::optional<TRegValue> old = fPlan->Old(p.Name);
    if (old && old->Type == p.Value.Type && old->Data == p.Value.Data) continue;
    fOut << "  " << std::left << std::setw(static_cast<int>(width + 2)) << p.Name
         << (old ? shown(*old) : std::string("(new)")) << " -> " << shown(p.Value) << "  (" << p.How << ")\n";
    ++changes;
  }
  if (changes == 0) fOut << "  No value changes.\n";
}

// Only the user's own file is asked for: --output names the file to write.
// Without a terminal nobody can answer, and a file written unasked could undo
// what its owner set, so it takes --yes.
bool TSetup::Confirm() {
  if (fOptions.Yes || !fOptions.Output.empty() || !fOptions.Machine.empty()) return true;
  if (!fOptions.Terminal) {
    fErr << "Nothing written: standard input is no terminal, so setup cannot ask before it writes " << fTarget
         << ". Run it again with --yes to write it, or with --output FILE to write another file.\n";
    return false;
  }
  fOut << "Write these settings to " << fTarget << "? [y/N] " << std::flush;
  std::string answer;
  std::getline(fIn, answer);
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes";
}

// What to try when nothing answered: the NAD setup asked for may not be the
// controller's, or the broadcast does not reach it.
std::string TSetup::NoAnswerAdvice(const TSetupConnection &Connection) const {
  const std::string nad = std::to_string(Connection.NAD);
  std::string advice = fOptions.NADGiven ? "No controller answered as NAD " + nad + " (--nad): check its NAD."
                       : fPlan->OldDword("RuredNad")
                           ? "No controller answered as NAD " + nad + ", the RuredNad of " + fTarget +
                                 "; if the controller has another NAD, give it with --nad N."
                           : "No controller answered as NAD " + nad +
                                 ", the default; if the controller has another NAD, give it with --nad N.";
  if (Connection.IP.empty())
    advice +=
        " If the controller is in another network segment, which a broadcast does not reach, give its address "
        "with --ip ADDR (and the adapter that reaches it with --adapter ID, see duradez-ctl adapters).";
  else
    advice += " Check that the controller is at " + Connection.IP +
              (fOptions.IPGiven ? " (--ip)" : ", the RuredStaticIP of " + fTarget + " (--ip ADDR gives another)") +
              ", or leave the address out: without one, setup finds the controller by broadcast.";
  return advice;
}

int TSetup::Run() {
  ParseBinds();
  if (fOptions.Policy && fOptions.Machine.empty()) throw EUsage("--policy applies with --machine FILE only.");
  if (!fOptions.Machine.empty() && !fOptions.Output.empty())
    throw EUsage("--machine FILE and --output FILE name two files to write; give one.");
  const bool machine = !fOptions.Machine.empty();
  fTarget = machine ? fOptions.Machine : fOptions.Output.empty() ? HiveFilePath(rkCurrentUser) : fOptions.Output;
  // Read as the panel reads it. Lines it cannot read are the check's to report,
  // once the file is written.
  SetRegistryLog([](const std::string &, int, const std::string &) {});
  fSettings = std::make_unique<TSettings>(fTarget);
  SetRegistryLog({});
  // An administrator's template holds the machine's keys, in the user's format.
  fPlan = std::make_unique<TSetupPlan>(*fSettings, !machine          ? SettingsKeyPath
                                                   : fOptions.Policy ? MachinePoliciesKeyPath
                                                                     : MachineDefaultsKeyPath);
  const TSetupRequest request = Request();
  TSetupConnection connection = fPlan->Connection(request, fOptions.Connection.NAD);
  if (fOptions.NADGiven) connection.NAD = fOptions.Connection.NAD;
  TRoomSetup setup;
  try {
    // By broadcast: every controller that answers is heard, and with more
    // than one the person says which (the panel would take whichever answers first).
    if (connection.IP.empty()) {
      const std::vector<TFoundController> found =
          setup.FindControllers(connection.Adapter, connection.NAD, connection.Password);
      if (found.size() > 1) {
        std::string list;
        for (const TFoundController &c : found)
          list += "\n  " + c.Address + "  model " + (c.ModelKnown ? std::to_string(c.Model) : std::string("unknown")) +
                  ", " +
                  (!c.ProgramKnown ? "program unknown"
                   : c.HasProgram  ? "program present"
                                   : "no program");
        throw ESetupError(std::to_string(found.size()) + " controllers answered as NAD " +
                          std::to_string(connection.NAD) + ":" + list +
                          "\nGive the one to set up with --ip ADDR; its address is then written, so that the panel "
                          "finds that one.");
      }
    }
    setup.Connect(connection);
  } catch (const ESetupError &e) {
    if (e.Cause() != leNoAnswer) throw;
    throw ESetupError(std::string(e.what()) + "\n" + NoAnswerAdvice(connection), e.Cause());
  }
  TRuredVarList &vars = setup.Vars();
  CheckBinds(vars);
  fOut << "Controller NAD " << setup.Comm().RuredNAD() << " at " << setup.Comm().RuredIP() << ":"
       << setup.Comm().RuredPort() << ", model " << setup.Kernel().model << ", " << vars.Count() << " variables.\n";
  fPlan->Make(setup, request);
  ReportRoles();
  ReportChanges();
  if (!Confirm()) {
    fOut << "Nothing written.\n";
    return 1;
  }
  fPlan->Write();
  if (machine) {
    // A machine file is read by every user's panel from $XDG_CONFIG_DIRS; the
    // check reads a user's file, so here the count of bound roles says it.
    int unset = 0;
    for (const TPlannedRole &r : fPlan->Roles()) unset += r.Variable.empty() ? 1 : 0;
    fOut
        << "Wrote " << fTarget << ", as the machine's " << (fOptions.Policy ? "policies" : "defaults")
        << ". Put it in place as duradez/machine.reg in a folder of $XDG_CONFIG_DIRS (/etc/xdg/duradez/machine.reg).\n";
    if (unset == 0) {
      fOut << "All 28 roles are bound.\n";
      return 0;
    }
    fErr << unset << (unset == 1 ? " role is" : " roles are") << " not set; the file lists the candidates.\n";
    return 1;
  }
  fOut << "Wrote " << fTarget << ".\n";
  // The check reads the file exactly as the panel will.
  ::setenv("DURADEZ_REGISTRY", fTarget.c_str(), 1);
  fOut << "\nChecking the settings as the panel reads them:\n";
  return RunCheck(fOut, fErr);
}

}  // namespace

int RunSetup(const TSetupOptions &Options, std::istream &In, std::ostream &Out, std::ostream &Err) {
  TSetup setup(Options, In, Out, Err);
  try {
    return setup.Run();
  } catch (const EUsage &e) {
    Err << e.what() << "\n";
    return 2;
  } catch (const ESetupError &e) {
    Err << e.what() << "\n";
    return 1;
  } catch (const ERegistryException &e) {
    Err << "Cannot write the settings: " << e.what() << ".\n";
    return 1;
  }
}
