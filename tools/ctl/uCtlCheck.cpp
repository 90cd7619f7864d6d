/*
 * Carries out `duradez-ctl check`: it reads the panel's settings file and the machine's files as
 * the panel does, connects to the controller those settings name, reads the current value of each
 * bound role in one request and prints reports on the settings, roles, captions and where each
 * value comes from. Every step adds to one list of problems instead of stopping, so a single run
 * shows every fault; the list goes to the error stream only after the report, and the exit code is
 * 0 when it is empty and 1 otherwise. The steps run in a fixed order in Run, because the roles and
 * values can only be shown after the settings were read and the session connected.
 */
#include "tools/ctl/uCtlCheck.h"

#include "model/uGadgetVars.h"
#include "model/uSettingsTemplate.h"
#include "platform/Registry.h"
#include "settings/uSettings.h"
#include "tools/ctl/uCtlSession.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <iomanip>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// The four captions over the readings take the markup label's tags; the rest are plain text.
const std::array<TSettingsCaption, SettingsCaptionCount> &Captions = SettingsCaptions();

// ASCII lower case; the cast to unsigned char keeps tolower defined for bytes above 127. Used only
// for the "did you mean" hint.
std::string Lower(std::string Text) {
  for (char &c : Text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return Text;
}

// A value of the settings key as the check sees it.
struct TSetting {
  bool Exists = false;
  bool Readable = false;  // of the type the panel reads it as
  std::string Text;
  std::int32_t Integer = 0;
};

// Used once per run: Run calls the steps in order, and the reports depend on the fields the
// earlier steps filled.
class TCheck {
public:
  TCheck(std::ostream &Out, std::ostream &Err) : fOut(Out), fErr(Err) {}
  int Run();

private:
  // Problems are printed later in the order found, one sentence each, by Finish.
  void Problem(const std::string &Sentence) { fProblems.push_back(Sentence); }
  bool ReadSettings();
  TSetting ReadText(const std::string &Name);
  TSetting ReadInteger(const std::string &Name);
  void ReportSettings();
  bool Connect();
  void Bind();
  void ReportRoles();
  void ReportCaptions();
  void ReportSources();
  int Finish();

  std::ostream &fOut;
  std::ostream &fErr;
  std::vector<std::string> fProblems;
  // The user's settings file the check reads, the same one the panel reads.
  std::string fHive;
  // Null when the settings file could not be parsed; ReadSettings then returns false, so the later
  // steps never use it.
  std::unique_ptr<TSettings> fSettings;

  // The connection values, kept only to report them and to decide whether to connect.
  TSetting fUserName, fNad, fPassword, fStaticIP, fAdapter;
  // Indexed like GadgetRoleNames; fCaptions is indexed like Captions.
  std::array<TSetting, GadgetRoleCount> fRoles;
  std::array<TSetting, SettingsCaptionCount> fCaptions;

  // The panel's session on the panel's settings: the connection and the role bindings.
  std::unique_ptr<TCtlSession> fSession;
  // Valid only once Run has created fSession.
  TGadgetVarList &Gadgets() const { return fSession->Room().GadgetVarList(); }
  // Set by Connect only on success; while it is null no role counts as unbound, and the BINDS
  // column shows "?".
  TRuredVarList *fVars = nullptr;
  // One formatted value per role, filled by Bind for bound roles only.
  std::vector<std::string> fValues = std::vector<std::string>(GadgetRoleCount);
};

// A missing key gives Exists false without a problem: the callers decide whether missing matters.
// A value of another type throws ERegistryException and becomes a problem with the form to write.
TSetting TCheck::ReadText(const std::string &Name) {
  TSetting s;
  s.Exists = fSettings->Exists(Name);
  if (!s.Exists) return s;
  try {
    s.Text = fSettings->Text(Name).value_or("");
    s.Readable = true;
  } catch (const ERegistryException &) {
    Problem(Name + " is not a text value: write it as " + Quoted(Name) + "=\"...\".");
  }
  return s;
}

// Same pattern as ReadText, for a 32-bit value.
TSetting TCheck::ReadInteger(const std::string &Name) {
  TSetting s;
  s.Exists = fSettings->Exists(Name);
  if (!s.Exists) return s;
  try {
    s.Integer = fSettings->Integer(Name).value_or(0);
    s.Readable = true;
  } catch (const ERegistryException &) {
    Problem(Name + " is not a 32-bit number: write it as " + Quoted(Name) + "=dword:XXXXXXXX (hexadecimal).");
  }
  return s;
}

// False when there is nothing to check: no hive file or no settings key.
bool TCheck::ReadSettings() {
  fHive = TSettings().File();
  fOut << "Settings    " << fHive << "\n";
  // The registry's messages are muted while the files are parsed; the lines it skips are reported
  // below as problems instead.
  SetRegistryLog([](const std::string &, int, const std::string &) {});
  const TSettings machine(fHive);
  SetRegistryLog({});
  for (const std::string &file : machine.MachineFiles()) {
    fOut << "Machine     " << file << "\n";
    // At most RegMaxReportedBadLines bad lines per machine file are listed.
    for (const auto &[number, line] : machine.UnreadableLines(std::size_t(RegMaxReportedBadLines), file))
      Problem(file + " line " + std::to_string(number) + " cannot be read, so the panel skips it: " + line);
  }
  for (const std::string &file : machine.UnreadableMachineFiles())
    Problem("The machine's settings file " + file +
            " cannot be read, so the panel runs without it: make it readable for the user the panel runs as.");
  struct stat info {};
  // A desk may be set up by the machine's files alone.
  if (::stat(fHive.c_str(), &info) != 0 && !machine.KeyExists()) {
    Problem("There is no settings file " + fHive +
            ": create it (the README has a complete example) or name one with --settings FILE.");
    return false;
  }
  // Lines the panel skips are reported below, from the text of the file it reads:
  // a file this process parsed before (setup reads the file it writes) is not
  // parsed again, so the reads would not report them.
  SetRegistryLog([](const std::string &, int, const std::string &) {});
  bool open = false;
  try {
    fSettings = std::make_unique<TSettings>(fHive);
    // The file parses but has no settings key: nothing is read from it, and the problem is
    // reported after its bad lines.
    open = fSettings->KeyExists();
  } catch (const std::exception &e) {
    Problem("The settings file " + fHive + " cannot be read: " + e.what() + ".");
  }
  if (open) {
    fUserName = ReadText("UserName");
    fNad = ReadInteger("RuredNad");
    fPassword = ReadText("RizarPassword");
    fStaticIP = ReadText("RuredStaticIP");
    fAdapter = ReadText("EthernetAdapterID");
    // The window's values: only their types matter here, a wrong one stops the panel's start.
    for (const char *value : {"AlwaysOnTop", "Left", "Top"}) ReadInteger(value);
    for (std::size_t i = 0; i < GadgetRoleNames.size(); ++i) fRoles[i] = ReadText(GadgetRoleNames[i]);
    for (std::size_t i = 0; i < std::size(Captions); ++i) fCaptions[i] = ReadText(Captions[i].Name);
  }
  SetRegistryLog({});
  const std::map<int, std::string> badLines =
      fSettings ? fSettings->UnreadableLines(std::size_t(RegMaxReportedBadLines)) : std::map<int, std::string>();
  for (const auto &[number, line] : badLines)
    Problem(fHive + " line " + std::to_string(number) + " cannot be read, so the panel skips it: " + line);
  // The bad lines are collected above first, so they are listed even when the key is missing.
  if (!open) {
    Problem("The settings file has no key [" + std::string(SettingsKeyPath) + "]: put the settings under that line.");
    return false;
  }
  // Missing UserName or RuredNad is a problem, but the check goes on, so the roles and captions
  // are still reported.
  if (!fUserName.Exists)
    Problem("UserName is not set: add \"UserName\"=\"NAME\"; without it the panel does not connect.");
  if (!fNad.Exists)
    Problem(
        "RuredNad is not set: add the controller's NAD as \"RuredNad\"=dword:XXXXXXXX (hexadecimal); "
        "without it the panel does not connect.");
  return true;
}

void TCheck::ReportSettings() {
  // Shows a missing value with the given text, a value of the wrong type as "(not text)" and any
  // other value quoted.
  auto text = [](const TSetting &s, const std::string &Missing) {
    return !s.Exists ? Missing : s.Readable ? Quoted(s.Text) : std::string("(not text)");
  };
  fOut << "User        " << text(fUserName, "(not set)") << "\n";
  fOut << "NAD         "
       << (!fNad.Exists    ? std::string("(not set)")
           : fNad.Readable ? std::to_string(fNad.Integer)
                           : std::string("(not a number)"))
       << "\n";
  // The password itself is never printed, only whether a non-empty one is set.
  fOut << "Password    " << (fPassword.Exists && fPassword.Readable && !fPassword.Text.empty() ? "set" : "none")
       << "\n";
  fOut << "Address     "
       << (fStaticIP.Exists && fStaticIP.Readable && !fStaticIP.Text.empty()
               ? fStaticIP.Text
               : std::string("(not set: found by broadcast)"))
       << "\n";
  fOut << "Adapter     "
       << (fAdapter.Exists && fAdapter.Readable && !fAdapter.Text.empty()
               ? fAdapter.Text
               : std::string("(not set: the default adapter)"))
       << "\n";
}

bool TCheck::Connect() {
  // With an unreadable or missing NAD no connection is tried, and fVars stays null.
  if (!fNad.Readable) return false;
  try {
    // Connect, Kernel and Vars can each throw ECtlError; all of them are inside the try so any
    // failure becomes one problem.
    fSession->Connect();
    const TKernelHeader &kernel = fSession->Kernel();
    fVars = &fSession->Vars();
    fOut << "Controller  NAD " << fSession->Comm().RuredNAD() << " at " << fSession->Comm().RuredIP() << ":"
         << fSession->Comm().RuredPort() << " on adapter " << fSession->Comm().EthAdapter().ID() << ", model "
         << kernel.model << ", " << fVars->Count() << " variables\n";
  } catch (const ECtlError &e) {
    fOut << "Controller  not reached\n";
    std::string sentence = e.what();
    // Adds to the error's sentence a hint of which setting to change, chosen by the cause the link
    // reports.
    switch (e.Cause()) {
      case leNone:  // not the link's failure: the sentence says it all
      case leProgramMissing:
      case leAlcMissing:
      case leAlcCorrupted: break;
      case leOpenFailed: sentence += " Set EthernetAdapterID to an adapter that duradez-ctl adapters lists."; break;
      case leModelNotSupported: sentence += " The panel works with Rured models 4 and 10 and up."; break;
      case leRefused:
        if (e.Refusal() == md_BADPASS) sentence += " Set RizarPassword to the controller's password.";
        break;
      default:  // no usable answer
        sentence += " Check RuredNad, RuredStaticIP, EthernetAdapterID and that UDP port 8442 is open.";
        break;
    }
    Problem(sentence);
    return false;
  }
  // A program that is not running is a problem, but the variables were read, so the roles are
  // still bound and checked.
  if (!fSession->Comm().CheckIfRuredIsRunning()) Problem("The controller's program is not running: start it.");
  // A write with no data at address 0, to see whether the controller accepts writes before the
  // panel relies on them.
  if (!fSession->Comm().WriteData(0, 0, {}))
    Problem(fSession->FailureText("a test write") + " The panel needs to write its commands.");
  return true;
}

void TCheck::Bind() {
  // The session read the roles as the panel does, and bound them with the allocation.
  if (!fVars) return;

  // One request for every bound value, as the panel polls them.
  TRuredVarList copies;
  // Unbound roles are skipped, so copy c belongs to role roleOf[c]: with only roles 0 and 3 bound,
  // the copies are 0 and 1 and roleOf is {0, 3}.
  std::vector<int> roleOf;
  for (int i = 0; i < GadgetRoleCount; ++i) {
    const TRuredVar *bound = Gadgets().Items(i)->RuredVar();
    if (!bound) continue;
    auto copy = std::make_unique<TRuredVar>();
    // The read fills these copies, not the variables bound in the session.
    copy->Assign(bound);
    copies.Add(std::move(copy));
    roleOf.push_back(i);
  }
  // No role binds: no request is sent, and the VALUE column shows "-".
  if (copies.Count() == 0) return;
  if (!fSession->Comm().ReadVars(&copies)) {
    Problem(fSession->FailureText("the read of the bound values"));
    return;
  }
  for (int c = 0; c < copies.Count(); ++c) {
    const TRuredVar &copy = *copies.Items(c);
    // A type with no value width shows "-" even though it took part in the read.
    fValues[static_cast<std::size_t>(roleOf[static_cast<std::size_t>(c)])] =
        VarTypWidth(copy.Typ()) ? FormatValue(copy) : std::string("-");
  }
}

void TCheck::ReportRoles() {
  std::size_t nameWidth = 8;
  // The variable column fits the longest name plus two for the quotes, at least 8; w adds two
  // spaces: "Light0" gives 8, so w is 10.
  for (int i = 0; i < GadgetRoleCount; ++i) nameWidth = std::max(nameWidth, Gadgets().Items(i)->Name().size() + 2);
  const int w = static_cast<int>(nameWidth) + 2;
  fOut << "\n"
       << std::left << std::setw(24) << "ROLE" << std::setw(w) << "VARIABLE" << std::setw(7) << "VALID" << std::setw(7)
       << "BINDS" << std::setw(7) << "TYPE"
       << "VALUE\n";
  for (int i = 0; i < GadgetRoleCount; ++i) {
    const std::string role = GadgetRoleNames[static_cast<std::size_t>(i)];
    const std::string meaning = GadgetRoleMeanings[static_cast<std::size_t>(i)];
    const TSetting &s = fRoles[static_cast<std::size_t>(i)];
    const TGadgetVar &g = *Gadgets().Items(i);
    const TRuredVar *v = g.RuredVar();
    const std::string shown = !s.Exists ? "(not set)" : !s.Readable ? "(not text)" : Quoted(g.Name());
    // VALID checks only the form of the name; BINDS is "?" when no allocation was read, because
    // the controller was not reached.
    fOut << std::setw(24) << role << std::setw(w) << shown << std::setw(7) << (g.IsNameValid() ? "yes" : "no")
         << std::setw(7)
         << (!fVars ? "?"
             : v    ? "yes"
                    : "no")
         << std::setw(7) << (v ? VarTypName(v->Typ()) : "-") << (v ? fValues[static_cast<std::size_t>(i)] : "-")
         << "\n";

    const std::string wanted = "set it to the variable for " + meaning + " (duradez-ctl vars lists them).";
    // The first case that applies gives the role's only problem: not set, wrong type, empty, badly
    // formed name, not in the controller, then a type the panel cannot use.
    if (!s.Exists) {
      Problem(role + " is not set: add " + Quoted(role) + "=\"NAME\" with the variable for " + meaning +
              " (duradez-ctl vars lists them).");
    } else if (!s.Readable) {
      continue;  // reported when it was read
    } else if (g.Name().empty()) {
      Problem(role + " is empty: " + wanted);
    } else if (!g.IsNameValid()) {
      Problem(role + ": " + Quoted(g.Name()) +
              " is not a valid variable name (a letter or _, then 1 to 31 letters, digits or _): " + wanted);
    } else if (fVars && !v) {
      std::string sentence = role + ": the controller has no variable " + g.Name() + "; " + wanted;
      for (int k = 0; k < fVars->Count(); ++k)
        if (Lower(fVars->Items(k)->Name()) == Lower(g.Name())) {
          sentence += " Names are case-sensitive: did you mean " + fVars->Items(k)->Name() + "?";
          break;
        }
      Problem(sentence);
    } else if (v && VarTypWidth(v->Typ()) == 0) {
      Problem(role + ": " + v->Name() + " is of type " + VarTypName(v->Typ()) +
              ", which the panel cannot read or write; bind a bit, word, int, long or real variable.");
    }
  }
}

// Captions add no problems: a missing caption is only shown as empty, and "markup" marks the ones
// that take the markup label's tags.
void TCheck::ReportCaptions() {
  fOut << "\n"
       << std::left << std::setw(28) << "CAPTION" << std::setw(8) << "KIND"
       << "TEXT\n";
  for (std::size_t i = 0; i < std::size(Captions); ++i) {
    const TSetting &s = fCaptions[i];
    const std::string text = !s.Exists ? "(not set: shown empty)" : !s.Readable ? "(not text)" : Quoted(s.Text);
    fOut << std::setw(28) << Captions[i].Name << std::setw(8) << (Captions[i].Markup ? "markup" : "plain") << text
         << "\n";
  }
}

// Where each value in effect comes from: the administrator's policy, the
// user's file, the machine's default, or nowhere.
void TCheck::ReportSources() {
  fOut << "\n"
       << std::left << std::setw(28) << "VALUE"
       << "FROM\n";
  // fSettings is not null here, since Run reaches this only after ReadSettings found the settings
  // key.
  for (const TSettingsEntry &entry : SettingsEntries())
    fOut << std::setw(28) << entry.Name << SettingSourceName(fSettings->Source(entry.Name)) << "\n";
}

// Problems go to the error stream only after the report, and the report is flushed first, so it
// comes first when both streams share a terminal.
int TCheck::Finish() {
  if (fProblems.empty()) {
    fOut << "\nAll " << GadgetRoleCount << " roles bind.\n";
    return 0;
  }
  fOut << "\n" << fProblems.size() << (fProblems.size() == 1 ? " problem.\n" : " problems.\n");
  fOut.flush();
  for (const auto &p : fProblems) fErr << p << "\n";
  return 1;
}

// Stops after the settings when there is nothing to check; otherwise every step runs, and Bind and
// the reports cope with a controller that was not reached.
int TCheck::Run() {
  if (!ReadSettings()) return Finish();
  ReportSettings();
  TCtlOptions fromSettings;
  fromSettings.FromSettings = true;
  // FromSettings makes the session take its connection and role bindings from the panel's
  // settings, ignoring the command-line options that main refuses for check.
  fSession = std::make_unique<TCtlSession>(fromSettings);
  if (fNad.Readable) Connect();
  Bind();
  ReportRoles();
  ReportCaptions();
  ReportSources();
  return Finish();
}

}  // namespace

// Entry point used by main for the command check; returns its exit code.
int RunCheck(std::ostream &Out, std::ostream &Err) {
  TCheck check(Out, Err);
  return check.Run();
}
