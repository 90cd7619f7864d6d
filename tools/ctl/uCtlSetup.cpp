#include "tools/ctl/uCtlSetup.h"

#include "model/uGadgetMatch.h"
#include "model/uSettingsTemplate.h"
#include "platform/Registry.h"
#include "tools/ctl/uCtlCheck.h"

#include <QDateTime>

#include <algorithm>
#include <cstdlib>
#include <iomanip>
#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <pwd.h>
#include <string_view>
#include <unistd.h>

namespace {

// Every note setup leaves in a settings file starts so; a later run removes them
// before it writes its own.
const char *const NotePrefix = "; setup:";

class EUsage : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The login's full name from the password database, else its login name.
std::string LoginName() {
  if (const passwd *pw = ::getpwuid(::getuid())) {
    std::string full = pw->pw_gecos ? pw->pw_gecos : "";
    full = full.substr(0, full.find(','));
    if (!full.empty()) return full;
    if (pw->pw_name && *pw->pw_name) return pw->pw_name;
  }
  const char *user = std::getenv("USER");
  return user && *user ? user : "user";
}

// A value that setup writes: where it comes from and the note it leaves.
struct TPlanned {
  std::string Name;
  TRegValue Value;
  std::vector<std::string> Notes;  // lines above the value
  std::string How;                 // for the terminal: "proposed", "--bind", "kept", ...
};

class TSetup {
public:
  TSetup(const TSetupOptions &Options, std::istream &In, std::ostream &Out, std::ostream &Err)
      : fOptions(Options), fIn(In), fOut(Out), fErr(Err) {}
  int Run();

private:
  void ParseBinds();
  void ReadTarget();
  std::optional<std::string> OldText(const std::string &Name) const;
  std::optional<std::int32_t> OldDword(const std::string &Name) const;
  TCtlOptions ConnectionOptions() const;
  std::string NoAnswerAdvice(const TCtlOptions &Connection) const;
  void CheckBinds(TRuredVarList &Vars);
  void Plan(TCtlSession &Session);
  void PlanAdapter(const TCommunicator &Comm);
  void PlanRoles(TRuredVarList &Vars);
  void ReportRoles() const;
  void ReportChanges() const;
  bool Confirm();
  void Write();
  void Fill(TRegDocument &Doc, bool Fresh) const;

  const TSetupOptions &fOptions;
  std::istream &fIn;
  std::ostream &fOut;
  std::ostream &fErr;
  std::map<int, std::string> fBinds;  // role -> variable
  std::string fTarget;
  std::shared_ptr<const TRegDocument> fOld;                     // the target as it is; empty when missing
  std::vector<TPlanned> fValues;                                // in file order
  std::map<std::string, std::vector<std::string>> fUnsetNotes;  // role -> notes, for roles left unset
  std::array<std::string, GadgetRoleCount> fRoleShown, fRoleHow;
  std::vector<std::string> fHeader;
  std::string fAdapterNote;  // for the terminal: why the adapter is written, or would be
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

void TSetup::ReadTarget() {
  fTarget = fOptions.Output.empty() ? HiveFilePath(rkCurrentUser) : fOptions.Output;
  // Read as the panel reads it. Lines it cannot read are the check's to report,
  // once the file is written.
  SetRegistryLog([](const std::string &, int, const std::string &) {});
  fOld = LoadHive(fTarget);
  SetRegistryLog({});
}

std::optional<std::string> TSetup::OldText(const std::string &Name) const {
  const std::optional<TRegValue> v = fOld->FindValue(SettingsKeyPath, Name);
  if (!v || (v->Type != kRegSz && v->Type != kRegExpandSz)) return std::nullopt;
  return RegDataToText(v->Data);
}

std::optional<std::int32_t> TSetup::OldDword(const std::string &Name) const {
  const std::optional<TRegValue> v = fOld->FindValue(SettingsKeyPath, Name);
  const std::optional<std::uint32_t> n = v && v->Type == kRegDword ? RegDataToDword(v->Data) : std::nullopt;
  if (!n) return std::nullopt;
  return static_cast<std::int32_t>(*n);
}

TCtlOptions TSetup::ConnectionOptions() const {
  TCtlOptions o = fOptions.Connection;
  if (!fOptions.NADGiven) o.NAD = OldDword("RuredNad").value_or(o.NAD);
  if (!fOptions.IPGiven) o.IP = OldText("RuredStaticIP").value_or(o.IP);
  if (!fOptions.PasswordGiven) o.Password = OldText("RizarPassword").value_or(o.Password);
  if (!fOptions.AdapterGiven) o.Adapter = OldText("EthernetAdapterID").value_or(o.Adapter);
  return o;
}

void TSetup::CheckBinds(TRuredVarList &Vars) {
  for (const auto &[role, var] : fBinds)
    if (!Vars.FindByName(var))
      throw EUsage(std::string("--bind ") + GadgetRoleNames[static_cast<std::size_t>(role)] + "=" + var +
                   ": the controller has no variable " + var + " (duradez-ctl vars lists them).");
}

void TSetup::Plan(TCtlSession &Session) {
  TCommunicator &comm = Session.Comm();
  const std::string answered =
      comm.RuredIP() +
      (comm.RuredPort() == TCommunicator::DefaultRuredPort ? "" : ":" + std::to_string(comm.RuredPort()));
  fHeader = {"; The settings of the Duradez room panel, written by duradez-ctl setup on " +
                 QDateTime::currentDateTime().toString("yyyy-MM-dd").toStdString() + " for the controller NAD " +
                 std::to_string(comm.RuredNAD()) + " at " + answered + ".",
             "; Lines starting \"" + std::string(NotePrefix) +
                 "\" say how setup chose a value; the next run of setup replaces them."};
  auto text = [&](const std::string &name, const std::string &value, const std::string &how,
                  std::vector<std::string> notes = {}) {
    fValues.push_back({name, TRegValue::Text(name, value), std::move(notes), how});
  };
  const std::optional<std::string> user = OldText("UserName");
  text("UserName", !fOptions.UserName.empty() ? fOptions.UserName : user.value_or(LoginName()),
       !fOptions.UserName.empty() ? "--user"
       : user                     ? "kept"
                                  : "the login's name");
  fValues.push_back({"RuredNad",
                     TRegValue::Dword("RuredNad", static_cast<std::uint32_t>(comm.RuredNAD())),
                     {},
                     "the controller that answered"});
  const std::string password = ConnectionOptions().Password;
  if (!password.empty()) text("RizarPassword", password, fOptions.PasswordGiven ? "--password" : "kept");
  // An address or adapter pinned in the file outlives the network it was right
  // for (a new DHCP lease, a laptop off its dock), so only what the person gave
  // is written; what the file holds, an empty value too, stays as it is.
  if (fOptions.IPGiven) text("RuredStaticIP", fOptions.Connection.IP, "--ip");
  PlanAdapter(comm);
  PlanRoles(Session.Vars());
  for (const TSettingsCaption &c : SettingsCaptions()) {
    const std::optional<std::string> old = OldText(c.Name);
    text(c.Name, old.value_or(c.Designed), old ? "kept" : "the designed text");
  }
}

// The adapter: written when given; else, when the file names none, the adapter
// that reached the controller only if the panel would not take it by default.
void TSetup::PlanAdapter(const TCommunicator &Comm) {
  const std::string reached = Comm.EthAdapter().ID();
  if (fOptions.AdapterGiven) {
    fValues.push_back(
        {"EthernetAdapterID", TRegValue::Text("EthernetAdapterID", fOptions.Connection.Adapter), {}, "--adapter"});
    return;
  }
  TEthernetAdapterInfo byDefault;
  byDefault.GetDefault();
  if (reached.empty() || reached == byDefault.ID()) return;
  const std::string defaultName = byDefault.ID().empty() ? "none" : byDefault.ID();
  const std::optional<std::string> old = OldText("EthernetAdapterID");
  if (old) {
    if (old->empty())
      fAdapterNote = "The controller answered on the adapter " + reached + ", not on the default adapter (" +
                     defaultName +
                     "); EthernetAdapterID stays empty, as the file has it. If the panel does not "
                     "find the controller, run setup again with --adapter " +
                     reached + ".";
    return;
  }
  fAdapterNote = "The controller answered on the adapter " + reached + ", not on the default adapter (" + defaultName +
                 "): EthernetAdapterID is set to " + reached + ".";
  fValues.push_back({"EthernetAdapterID",
                     TRegValue::Text("EthernetAdapterID", reached),
                     {std::string(NotePrefix) + " the adapter that reached the controller; the default adapter (" +
                      defaultName + ") is another"},
                     "not the default adapter"});
}

void TSetup::PlanRoles(TRuredVarList &Vars) {
  const TRoleProposals proposals = ProposeGadgetBindings(Vars);
  for (int i = 0; i < GadgetRoleCount; ++i) {
    const auto index = static_cast<std::size_t>(i);
    const std::string role = GadgetRoleNames[index];
    const TRoleProposal &p = proposals[index];
    const std::optional<std::string> old = OldText(role);
    auto describe = [&](const std::string &name) {
      const TRuredVar *v = Vars.FindByName(name);
      std::string d = name + " (" + VarTypName(v->Typ());
      if (!v->Description().empty()) d += ", " + Quoted(v->Description());
      return d + ")";
    };
    std::string value, how;
    std::vector<std::string> notes;
    if (fBinds.count(i)) {
      value = fBinds[i];
      how = "--bind";
      notes = {std::string(NotePrefix) + " set with --bind: " + describe(value)};
    } else if (old && Vars.FindByName(*old)) {
      // A binding the file has and the controller serves was chosen by someone: it stays.
      value = *old;
      how = p.Variable.empty() || p.Variable == *old ? "kept" : "kept (proposed " + p.Variable + ")";
      if (p.Variable == *old) notes = {std::string(NotePrefix) + " proposed " + describe(value)};
    } else if (!p.Variable.empty()) {
      value = p.Variable;
      how = "proposed";
      notes = {std::string(NotePrefix) + " proposed " + describe(value)};
    }
    if (!value.empty()) {
      fValues.push_back({role, TRegValue::Text(role, value), notes, how});
      fRoleShown[index] = value;
      fRoleHow[index] = how;
      continue;
    }
    std::string candidates;
    for (const std::string &c : p.Candidates) candidates += (candidates.empty() ? "" : ", ") + c;
    const std::string why = p.Why + (candidates.empty() ? "; no candidates" : "; candidates: " + candidates);
    fUnsetNotes[role] = {std::string(NotePrefix) + " " + role + " (" + GadgetRoleMeanings[index] +
                         ") is not set: " + why + ". Set it with --bind " + role + "=VARIABLE or here."};
    fRoleShown[index] = old ? *old : "(not set)";
    fRoleHow[index] = why;
  }
}

// Columns as wide as their longest entry and two spaces, so that a long
// variable name never runs into the next column.
void TSetup::ReportRoles() const {
  std::size_t roleWidth = 4, varWidth = 8;
  for (std::size_t i = 0; i < GadgetRoleCount; ++i) {
    roleWidth = std::max(roleWidth, std::string_view(GadgetRoleNames[i]).size());
    varWidth = std::max(varWidth, fRoleShown[i].size());
  }
  const auto role = static_cast<int>(roleWidth + 2), var = static_cast<int>(varWidth + 2);
  fOut << "\n"
       << std::left << std::setw(role) << "ROLE" << std::setw(var) << "VARIABLE"
       << "HOW\n";
  for (std::size_t i = 0; i < GadgetRoleCount; ++i)
    fOut << std::setw(role) << GadgetRoleNames[i] << std::setw(var) << fRoleShown[i] << fRoleHow[i] << "\n";
  if (!fAdapterNote.empty()) fOut << "\n" << fAdapterNote << "\n";
}

// For a file with something in it: every value that changes, and that the rest stays.
void TSetup::ReportChanges() const {
  if (fOld->Empty()) {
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
  for (const TPlanned &p : fValues) width = std::max(width, p.Name.size());
  fOut << "\n" << fTarget << " exists; its other values, keys and comments stay as they are.\n";
  for (const TPlanned &p : fValues) {
    const std::optional<TRegValue> old = fOld->FindValue(SettingsKeyPath, p.Name);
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
  if (fOptions.Yes || !fOptions.Output.empty()) return true;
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

// The values and notes into a document: a fresh one is the template with a
// value line for every value written; an existing one keeps everything else.
void TSetup::Fill(TRegDocument &Doc, bool Fresh) const {
  if (Fresh) {
    std::map<std::string, const TPlanned *> byName;
    for (const TPlanned &p : fValues) byName[p.Name] = &p;
    Doc = TRegDocument::Parse(SettingsFileText(fHeader, [&](const TSettingsEntry &e) {
      TSettingsFill fill;
      auto it = byName.find(e.Name);
      if (it != byName.end()) {
        fill.HasValue = true;
        fill.Notes = it->second->Notes;
      }
      auto unset = fUnsetNotes.find(e.Name);
      if (unset != fUnsetNotes.end()) fill.Notes = unset->second;
      return fill;
    }));
    for (const TPlanned &p : fValues) Doc.SetValue(SettingsKeyPath, p.Value);
    return;
  }
  Doc.DeleteComments(SettingsKeyPath, NotePrefix);
  for (const TPlanned &p : fValues) {
    const std::optional<TRegValue> old = Doc.FindValue(SettingsKeyPath, p.Name);
    if (!old || old->Type != p.Value.Type || old->Data != p.Value.Data) Doc.SetValue(SettingsKeyPath, p.Value);
    Doc.AddComment(SettingsKeyPath, p.Name, p.Notes);
  }
  for (const auto &[role, notes] : fUnsetNotes) {
    (void)role;
    Doc.AddComment(SettingsKeyPath, "", notes);
  }
}

void TSetup::Write() {
  EditHiveFile(fTarget, [&](TRegDocument &doc) { Fill(doc, doc.Empty()); });
  fOut << "Wrote " << fTarget << ".\n";
}

// What to try when nothing answered: the NAD setup asked for may not be the
// controller's, or the broadcast does not reach it.
std::string TSetup::NoAnswerAdvice(const TCtlOptions &Connection) const {
  const std::string nad = std::to_string(Connection.NAD);
  std::string advice = fOptions.NADGiven ? "No controller answered as NAD " + nad + " (--nad): check its NAD."
                       : OldDword("RuredNad")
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
  ReadTarget();
  const TCtlOptions connection = ConnectionOptions();
  TCtlSession session(connection);
  try {
    session.Connect();
  } catch (const ECtlError &e) {
    if (e.Cause() != leNoAnswer) throw;
    throw ECtlError(std::string(e.what()) + "\n" + NoAnswerAdvice(connection), e.Cause());
  }
  TRuredVarList &vars = session.Vars();
  CheckBinds(vars);
  fOut << "Controller NAD " << session.Comm().RuredNAD() << " at " << session.Comm().RuredIP() << ":"
       << session.Comm().RuredPort() << ", model " << session.Kernel().model << ", " << vars.Count() << " variables.\n";
  Plan(session);
  ReportRoles();
  ReportChanges();
  if (!Confirm()) {
    fOut << "Nothing written.\n";
    return 1;
  }
  Write();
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
  } catch (const ECtlError &e) {
    Err << e.what() << "\n";
    return 1;
  } catch (const ERegistryException &e) {
    Err << "Cannot write the settings: " << e.what() << ".\n";
    return 1;
  }
}
