/*
 * Drives a private TRoomSession through the connection steps and turns each failure into an
 * ESetupError carrying a translated sentence, then plans and writes a settings file. TRoomSetup
 * holds the controller side: FindControllers or Connect must come first, after which Kernel, Vars
 * and Propose read the kernel header and allocation (the list is cached in fVarsLoaded until the
 * next Connect). Cancel sets fCancelled, and CheckCancelled reports it after a failed exchange.
 * TSetupPlan has Make combine the proposals, the request and the file's old values into fValues
 * and notes, and Fill and Write then put those into a TRegDocument.
 */
#include "room/uRoomSetup.h"

#include "link/uCommunication.h"
#include "model/uSettingsTemplate.h"
#include "model/uStreams.h"
#include "room/uRoomSession.h"
#include "settings/uSettings.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace {

// The sentences go through the translator: the Settings dialog shows them.
std::string Tr(const char *AText) { return QCoreApplication::translate("TRoomSetup", AText).toStdString(); }
QString QTr(const char *AText) { return QCoreApplication::translate("TRoomSetup", AText); }

// The direction's name without its "md_" prefix, as the sentences show it.
std::string ShortDirectionName(TMessageDirection ADirection) {
  // DirectionName can return null; otherwise substr(3) drops the prefix, so md_BADPASS is shown as
  // "BADPASS".
  const char *name = DirectionName(ADirection);
  return name ? std::string(name).substr(3) : std::string("unknown");
}

std::string Quoted(const std::string &AText) { return "\"" + AText + "\""; }

}  // namespace

// The full name is the GECOS field up to its first comma, so "Full Name,Room,," gives "Full Name".
// When that is empty the account name is used, then $USER, then "user".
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

// Longer than a name service takes to give up on a name.
constexpr int NameLookupWaitMs = 60000;

std::string AdapterReaching(const std::string &AIPText) {
  std::string host;
  std::int32_t port = -1;
  if (!SplitHostPort(AIPText, host, port) || !IsValidIP(host)) return {};
  const std::uint32_t ip = IPStrToInt(host);
  TEthernetAdapterInfoList list;
  list.Refresh();
  for (int i = 0; i < list.Count(); ++i) {
    const auto &a = list.Items(i);
    const std::uint32_t mask = IPStrToInt(a.SubnetMask());
    if (a.IPAddress() != "0.0.0.0" && mask != 0 && (IPStrToInt(a.IPAddress()) & mask) == (ip & mask)) return a.ID();
  }
  return {};
}

// The table is indexed by the enum value and holds 14 names; a value above vtCounterInt gives
// "unknown".
std::string VarTypName(TRuredVarTyp ATyp) {
  static const char *const names[] = {"none",    "bit",   "word", "int",      "long",      "real",       "timer",
                                      "counter", "const", "void", "timerbit", "timerlong", "counterbit", "counterlong"};
  return ATyp <= vtCounterInt ? names[ATyp] : "unknown";
}

// ---------------------------------------------------------------------------
// TRoomSetup: the controller side

TRoomSetup::TRoomSetup(TSettings *ASettings, QObject *AParent)
    : QObject(AParent), fRoom(std::make_unique<TRoomSession>(nullptr, nullptr, ASettings)) {}

TRoomSetup::~TRoomSetup() = default;

TCommunicator &TRoomSetup::Comm() const { return fRoom->Comm(); }

// The flag makes the next CheckCancelled throw, and cancelling the link lets an exchange that is
// waiting return early.
void TRoomSetup::Cancel() {
  fCancelled = true;
  Comm().Cancel();
}

// Called after an exchange fails, so that a cancelled search is reported as "Cancelled." rather
// than as the failure the cancel caused.
void TRoomSetup::CheckCancelled() const {
  if (fCancelled) throw ESetupError(Tr("Cancelled."), leCancelled);
}

// An empty RuredIP means no controller address is fixed, so the text names the broadcast
// destination instead.
std::string TRoomSetup::Where() const {
  const TCommunicator &comm = Comm();
  const std::string to = comm.RuredIP().empty() ? "broadcast " + comm.DestinationAddress() : comm.RuredIP();
  return "NAD " + std::to_string(fRoom->RuredNad()) + " at " + to + ":" + std::to_string(comm.RuredPort());
}

std::int32_t TRoomSetup::AnsweredNad() const { return Comm().RuredNAD(); }

void TRoomSetup::Close() { Comm().Close(); }

// The port is added only when it differs from DefaultRuredPort.
std::string TRoomSetup::AnsweredAddress() const {
  const TCommunicator &comm = Comm();
  return comm.RuredIP() +
         (comm.RuredPort() == TCommunicator::DefaultRuredPort ? "" : ":" + std::to_string(comm.RuredPort()));
}

// The static address is cleared so that OpenLink and PingAll broadcast for ANad. Each address that
// answers is then probed on its own by pinning it with ApplyRuredStaticIP. Throws when the socket
// cannot open or nobody answers; otherwise the link is closed and unpinned before returning.
std::vector<TFoundController> TRoomSetup::FindControllers(const std::string &AAdapter, std::int32_t ANad,
                                                          const std::string &APassword) {
  fCancelled = false;
  fRoom->SetRuredNad(ANad);
  fRoom->ApplyMyPassword(APassword);
  fRoom->ApplyRuredStaticIP("");
  fRoom->ApplyEthernetAdapterID(AAdapter);
  emit Step(QTr("Looking for controllers…"));
  if (!fRoom->OpenLink())
    throw ESetupError(AAdapter.empty() ? Tr("Cannot open a socket on the default network adapter.")
                                       : QTr("Cannot open a socket on the network adapter %1.")
                                             .arg(QString::fromStdString(AAdapter))
                                             .toStdString(),
                      leOpenFailed);
  std::vector<std::string> answered;
  if (!Comm().PingAll(answered)) {
    CheckCancelled();
    throw ESetupError(QTr("No controller answered as NAD %1 on %2.")
                          .arg(ANad)
                          .arg(QString::fromStdString(Comm().DestinationAddress()))
                          .toStdString(),
                      Comm().LastError());
  }
  // Each one's model and program, from its own answers: a second controller
  // that is slow or gone costs its own line, not the list.
  std::vector<TFoundController> found;
  for (const std::string &address : answered) {
    CheckCancelled();
    emit Step(QTr("Asking %1…").arg(QString::fromStdString(address)));
    TFoundController c;
    c.Address = address;
    Comm().ApplyRuredStaticIP(address);
    std::unique_ptr<TKernelHeader> kernel;
    // A controller whose header cannot be read is still listed, with ModelKnown and ProgramKnown
    // left false. ProgramKnown needs the code header as well.
    if (Comm().Connect() && Comm().ReadKernelHeader(kernel) && kernel) {
      c.ModelKnown = true;
      c.Model = kernel->model;
      std::unique_ptr<TCodeHeader> code;
      if (Comm().ReadCodeHeader(TCommunicator::CodeHeaderAddress(*kernel), sizeof(TCodeHeader), code) && code) {
        c.ProgramKnown = true;
        c.HasProgram = rizar::HasProgram(*code);
        c.TransferDate = code->transfer_date;
      }
    }
    found.push_back(c);
  }
  // A cancel during the last probe still throws instead of returning a partial list.
  CheckCancelled();
  Comm().ApplyRuredStaticIP("");
  Comm().Close();
  return found;
}

// fVarsLoaded is reset so that Vars reloads the allocation of the controller now being reached.
void TRoomSetup::Connect(const TSetupConnection &AConnection) {
  fCancelled = false;
  fVarsLoaded = false;
  fIP = AConnection.IP;
  fRoom->SetRuredNad(AConnection.NAD);
  fRoom->ApplyMyPassword(AConnection.Password);
  fRoom->ApplyRuredStaticIP(AConnection.IP);
  // Given an address, the adapter that reaches it, unless one is named.
  fRoom->ApplyEthernetAdapterID(AConnection.Adapter.empty() && !AConnection.IP.empty() ? AdapterReaching(AConnection.IP)
                                                                                       : AConnection.Adapter);
  ConnectFromSettings();
}

// Connects with whatever the session already holds; Connect calls it after applying the request.
void TRoomSetup::ConnectFromSettings() {
  fCancelled = false;
  const std::string ip = fRoom->RuredStaticIP();
  emit Step(QTr("Connecting…"));
  // A host name is looked up in the background, as the panel does; the wait
  // runs the event loop, so neither a window nor a terminal is held.
  Comm().WaitForStaticAddress(NameLookupWaitMs);
  // An address was configured but the lookup produced none, so the error is raised before any
  // socket is opened.
  if (!ip.empty() && Comm().RuredIP().empty())
    throw ESetupError(QTr("Cannot find the controller address %1.").arg(QString::fromStdString(ip)).toStdString());
  const std::string &adapter = fRoom->EthernetAdapterID();
  if (!fRoom->OpenLink())
    throw ESetupError(
        adapter.empty()
            ? Tr("Cannot open a socket on the default network adapter.")
            : QTr("Cannot open a socket on the network adapter %1.").arg(QString::fromStdString(adapter)).toStdString(),
        leOpenFailed);
  if (!fRoom->ConnectLink()) {
    CheckCancelled();
    throw Failure("ping");
  }
}

// A refusal with md_BADPASS is worded as a wrong password; other refusals name the direction the
// controller answered with. Every error code not listed, such as a timeout, becomes "No answer".
std::string TRoomSetup::FailureText(const std::string &AWhat) const {
  const TCommunicator &comm = Comm();
  switch (comm.LastError()) {
    case leRefused:
      if (comm.ResponseErrorCode() == md_BADPASS)
        return QTr("The controller refused the password (%1).").arg(QString::fromStdString(Where())).toStdString();
      return QTr("The controller refused %1 (%2).")
          .arg(QString::fromStdString(AWhat), QString::fromStdString(ShortDirectionName(comm.ResponseErrorCode())))
          .toStdString();
    case leModelNotSupported: return Tr("The controller model is not supported.");
    case leProgramMissing: return Tr("The controller holds no program.");
    case leAlcMissing: return Tr("The controller's program carries no allocation file (alc.zip).");
    case leAlcCorrupted: return Tr("The allocation file (alc.zip) could not be read whole.");
    case leCancelled: return Tr("Cancelled.");
    default:
      return QTr("No answer from the controller (%1) to %2.")
          .arg(QString::fromStdString(Where()), QString::fromStdString(AWhat))
          .toStdString();
  }
}

// The exception carries the link's LastError and ResponseErrorCode along with the sentence, so
// callers can tell the causes apart.
ESetupError TRoomSetup::Failure(const std::string &AWhat) const {
  return ESetupError(FailureText(AWhat), Comm().LastError(), Comm().ResponseErrorCode());
}

// The header is read only when the session holds none yet; later calls reuse the one already
// stored.
const TKernelHeader &TRoomSetup::Kernel() {
  CheckCancelled();
  if (!fRoom->KernelHead() && !fRoom->ReadKernelHeader()) throw Failure("the kernel header read");
  return *fRoom->KernelHead();
}

int TRoomSetup::AlcEntryCount() const { return fRoom->AlcEntryCount(); }

// The steps run in this order: kernel header, program check, archive read, then unpacking and
// parsing. Once it succeeds, the same list is returned until the next Connect.
TRuredVarList &TRoomSetup::Vars() {
  if (fVarsLoaded) return fRoom->RuredVarList();
  const TKernelHeader &kernel = Kernel();
  emit Step(QTr("Checking the program…"));
  if (!fRoom->CheckProgram()) throw Failure("the program check");
  emit Step(QTr("Reading the allocation…"));
  std::unique_ptr<TMemoryStream> alc;
  if (!fRoom->ReadAlcArchive(&kernel, alc)) {
    CheckCancelled();
    throw Failure("the allocation read");
  }
  bool loaded = false;
  try {
    loaded = fRoom->LoadAlcArchive(*alc);
  } catch (const std::exception &e) {
    // A parse error escaping LoadAlcArchive is reported as a damaged file, with its own text
    // appended.
    throw ESetupError(std::string("The allocation file (alc.zip) is damaged: ") + e.what() + ".");
  }
  // LoadAlcArchive returns false both for a wrong file count and for a failed extraction;
  // AlcEntryCount separates the two. For example, 2 files gives "holds 2 files", and 0 files gives
  // "holds 0 files". With exactly 1 file, false means the entry could not be extracted.
  if (!loaded && AlcEntryCount() != 1)
    throw ESetupError("The controller's alc.zip holds " + std::to_string(AlcEntryCount()) +
                      " files; the panel needs exactly one: transfer the program again with a single allocation file.");
  if (!loaded) throw ESetupError(Tr("The allocation file (alc.zip) is damaged: it cannot be unpacked."));
  fVarsLoaded = true;
  return fRoom->RuredVarList();
}

// Loads the allocation first if it is not cached yet.
TRoleProposals TRoomSetup::Propose() { return ProposeGadgetBindings(Vars()); }

// ---------------------------------------------------------------------------
// TSetupPlan: from the proposal and the person's choices to the file

TSetupPlan::TSetupPlan(TSettings &ATarget, std::string AKeyPath) : fTarget(ATarget), fKeyPath(std::move(AKeyPath)) {}

std::string TSetupPlan::File() const { return fTarget.File(); }

// True for the user's own key; any other path is a template for machine defaults or policies.
bool TSetupPlan::ForUser() const { return fKeyPath == SettingsKeyPath; }

bool TSetupPlan::FileEmpty() const { return fTarget.FileEmpty(); }

// Reads only what the file itself holds, not a policy or a machine default.
std::optional<TRegValue> TSetupPlan::Old(const std::string &AName) const { return fTarget.FileValue(fKeyPath, AName); }

std::optional<std::string> TSetupPlan::OldText(const std::string &AName) const {
  const std::optional<TRegValue> v = Old(AName);
  // Only REG_SZ and REG_EXPAND_SZ count as text; a value of any other type reads as absent.
  if (!v || (v->Type != kRegSz && v->Type != kRegExpandSz)) return std::nullopt;
  return RegDataToText(v->Data);
}

std::optional<std::int32_t> TSetupPlan::OldDword(const std::string &AName) const {
  const std::optional<TRegValue> v = Old(AName);
  const std::optional<std::uint32_t> n = v && v->Type == kRegDword ? RegDataToDword(v->Data) : std::nullopt;
  if (!n) return std::nullopt;
  return static_cast<std::int32_t>(*n);
}

// Policies matter only when writing a user's file; a template is never blocked by them.
bool TSetupPlan::IsPolicy(const std::string &AName) const { return ForUser() && fTarget.IsPolicy(AName); }

// Each field of the request that is set wins. Otherwise the value comes from the settings: for a
// user this is what the panel would read, with a value of the wrong type treated as absent.
TSetupConnection TSetupPlan::Connection(const TSetupRequest &ARequest, std::int32_t ADefaultNad) const {
  // For a user's file, what the panel would take (a policy, the file, a
  // machine default); for a template, what the template holds.
  auto text = [&](const char *AName) -> std::optional<std::string> {
    if (!ForUser()) return OldText(AName);
    try {
      return fTarget.Text(AName);
    } catch (const ERegistryException &) {
      return std::nullopt;
    }
  };
  std::optional<std::int32_t> nad;
  if (ForUser()) {
    try {
      nad = fTarget.Integer("RuredNad");
    } catch (const ERegistryException &) {
    }
  } else {
    nad = OldDword("RuredNad");
  }
  TSetupConnection c;
  // With no readable RuredNad, the caller's default NAD is used.
  c.NAD = nad.value_or(ADefaultNad);
  c.IP = ARequest.IP ? *ARequest.IP : text("RuredStaticIP").value_or("");
  c.Password = ARequest.Password ? *ARequest.Password : text("RizarPassword").value_or("");
  c.Adapter = ARequest.Adapter ? *ARequest.Adapter : text("EthernetAdapterID").value_or("");
  return c;
}

// Policy names are dropped here, so no caller can write them into the user's file.
void TSetupPlan::Push(const std::string &AName, TRegValue AValue, const std::string &AHow,
                      std::vector<std::string> ANotes) {
  // The administrator's value stays the administrator's: never in the user's file.
  if (IsPolicy(AName)) return;
  fValues.push_back({AName, std::move(AValue), std::move(ANotes), AHow});
}

// Each role is decided in this order: policy; the person's explicit binding; the file's old
// variable if the controller still has it; the proposal; otherwise unset, with the proposal's
// reason and candidates. For example, old "A" present and proposed "B" gives "kept (proposed B)".
std::array<TPlannedRole, GadgetRoleCount> TSetupPlan::PlanRoles(const TRuredVarList &AVars,
                                                                const TRoleProposals &AProposals,
                                                                const TSetupPlan &APlan,
                                                                const TSetupRequest &ARequest) {
  std::array<TPlannedRole, GadgetRoleCount> roles;
  for (int i = 0; i < GadgetRoleCount; ++i) {
    const auto index = static_cast<std::size_t>(i);
    const std::string role = GadgetRoleNames[index];
    TPlannedRole &r = roles[index];
    r.Proposal = AProposals[index];
    const TRoleProposal &p = r.Proposal;
    if (APlan.IsPolicy(role)) {
      r.Policy = true;
      try {
        r.Variable = APlan.fTarget.Text(role).value_or("");
      } catch (const ERegistryException &) {
      }
      r.How = "set by policy";
      continue;
    }
    const std::optional<std::string> old = APlan.OldText(role);
    // An explicit binding to an empty name counts as chosen, which leaves the role unset.
    auto chosen = ARequest.Binds.find(i);
    if (chosen != ARequest.Binds.end()) {
      r.Variable = chosen->second;
      r.How = ARequest.ChosenWith;
    } else if (old && AVars.FindByName(*old)) {
      // A binding the file has and the controller serves was chosen by someone: it stays.
      r.Variable = *old;
      r.How = p.Variable.empty() || p.Variable == *old ? "kept" : "kept (proposed " + p.Variable + ")";
    } else if (!p.Variable.empty()) {
      r.Variable = p.Variable;
      r.How = "proposed";
    } else {
      std::string candidates;
      for (const std::string &c : p.Candidates) candidates += (candidates.empty() ? "" : ", ") + c;
      r.How = p.Why + (candidates.empty() ? "; no candidates" : "; candidates: " + candidates);
    }
  }
  return roles;
}

// The previous plan is cleared first. Every non-empty binding is checked against the controller's
// variables before anything is planned, so a wrong name throws with an empty plan.
void TSetupPlan::Make(TRoomSetup &ASetup, const TSetupRequest &ARequest) {
  fValues.clear();
  fUnsetNotes.clear();
  fAdapterNote.clear();
  TRuredVarList &vars = ASetup.Vars();
  for (const auto &[role, var] : ARequest.Binds)
    if (!var.empty() && !vars.FindByName(var))
      throw ESetupError(std::string(ARequest.ChosenWith == "--bind" ? "--bind " : "") +
                        GadgetRoleNames[static_cast<std::size_t>(role)] + "=" + var +
                        ": the controller has no variable " + var + " (duradez-ctl vars lists them).");
  const TCommunicator &comm = ASetup.Comm();
  // The header records the writer, the date and the NAD and address that actually answered.
  fHeader = {"; The settings of the Duradez room panel, written by " + ARequest.Writer + " on " +
                 QDateTime::currentDateTime().toString("yyyy-MM-dd").toStdString() + " for the controller NAD " +
                 std::to_string(comm.RuredNAD()) + " at " + ASetup.AnsweredAddress() + ".",
             "; Lines starting \"" + std::string(NotePrefix) +
                 "\" say how setup chose a value; the next run of setup replaces them."};
  // For a template, a second line says whether its values are policies or machine defaults.
  if (!ForUser())
    fHeader.insert(fHeader.begin() + 1,
                   std::string("; Values under ") + fKeyPath +
                       (fKeyPath == MachinePoliciesKeyPath ? " are policies: they win over every user's own."
                                                           : " are defaults for every user of the machine."));
  auto text = [&](const std::string &AName, const std::string &AValue, const std::string &AHow,
                  std::vector<std::string> ANotes = {}) {
    Push(AName, TRegValue::Text(AName, AValue), AHow, std::move(ANotes));
  };
  // The user's name belongs to the user: a template for many desks has it only when given.
  const std::optional<std::string> user = OldText("UserName");
  // UserName is written for a user's file always, and for a template only when given or already
  // there. The fallback is the login's name.
  if (ForUser() || !ARequest.UserName.empty() || user)
    text("UserName", !ARequest.UserName.empty() ? ARequest.UserName : user.value_or(LoginName()),
         !ARequest.UserName.empty() ? "--user"
         : user                     ? "kept"
                                    : "the login's name");
  // The NAD written is the one the controller answered with, not the one requested.
  Push("RuredNad", TRegValue::Dword("RuredNad", static_cast<std::uint32_t>(comm.RuredNAD())),
       "the controller that answered");
  const std::string password = ARequest.Password ? *ARequest.Password : OldText("RizarPassword").value_or("");
  // An empty password is never written, whether it came from the request or the file.
  if (!password.empty()) text("RizarPassword", password, ARequest.Password ? "--password" : "kept");
  // An address or adapter pinned in the file outlives the network it was right
  // for (a new DHCP lease, a laptop off its dock), so only what the person gave
  // is written; what the file holds, an empty value too, stays as it is.
  if (ARequest.IP) text("RuredStaticIP", *ARequest.IP, "--ip");
  PlanAdapter(ASetup, ARequest);
  fRoles = PlanRoles(vars, ASetup.Propose(), *this, ARequest);
  for (int i = 0; i < GadgetRoleCount; ++i) {
    const auto index = static_cast<std::size_t>(i);
    const std::string role = GadgetRoleNames[index];
    const TPlannedRole &r = fRoles[index];
    if (r.Policy) continue;
    auto describe = [&](const std::string &AName) {
      const TRuredVar *v = vars.FindByName(AName);
      // The description shows the variable's type name and, when it has one, its quoted
      // description.
      std::string d = AName + " (" + VarTypName(v->Typ());
      if (!v->Description().empty()) d += ", " + Quoted(v->Description());
      return d + ")";
    };
    if (!r.Variable.empty()) {
      std::vector<std::string> notes;
      // A note is written only for a binding made by the person, or for a proposal that was taken
      // or that matches the kept value. A plainly kept value gets none.
      if (r.How == ARequest.ChosenWith)
        notes = {std::string(NotePrefix) + " set with " + ARequest.ChosenWith + ": " + describe(r.Variable)};
      else if (r.How == "proposed" || (r.How == "kept" && r.Proposal.Variable == r.Variable))
        notes = {std::string(NotePrefix) + " proposed " + describe(r.Variable)};
      text(role, r.Variable, r.How, notes);
      continue;
    }
    // Left unset by the person over a value the file has: the role is emptied.
    if (ARequest.Binds.count(i) && OldText(role)) text(role, "", ARequest.ChosenWith);
    const std::string tail = ARequest.ChosenWith == "--bind" ? " Set it with --bind " + role + "=VARIABLE or here."
                                                             : " Set it in the panel's room setup or here.";
    fUnsetNotes[role] = {std::string(NotePrefix) + " " + role + " (" + GadgetRoleMeanings[index] +
                         ") is not set: " + r.How + "." + tail};
  }
  // Each caption keeps the file's text when it has one, otherwise the designed text.
  for (const TSettingsCaption &c : SettingsCaptions()) {
    const std::optional<std::string> old = OldText(c.Name);
    text(c.Name, old.value_or(c.Designed), old ? "kept" : "the designed text");
  }
}

// The adapter: written when given; else, when the file names none, the adapter
// that reached the controller only if the panel would not take it by default.
// A template for other desks never takes this desk's adapter.
void TSetupPlan::PlanAdapter(TRoomSetup &ASetup, const TSetupRequest &ARequest) {
  // An adapter given in the request is always written, apart from a policy name, which Push drops.
  if (ARequest.Adapter) {
    Push("EthernetAdapterID", TRegValue::Text("EthernetAdapterID", *ARequest.Adapter), "--adapter");
    return;
  }
  if (!ForUser()) return;
  const std::string reached = ASetup.Comm().EthAdapter().ID();
  TEthernetAdapterInfo byDefault;
  byDefault.GetDefault();
  // Nothing is written when the controller was reached on the default adapter, or when the
  // reaching adapter is unknown.
  if (reached.empty() || reached == byDefault.ID()) return;
  const std::string defaultName = byDefault.ID().empty() ? "none" : byDefault.ID();
  const std::optional<std::string> old = OldText("EthernetAdapterID");
  // A value already in the file stays as it is. Only an empty one earns a note suggesting
  // --adapter.
  if (old) {
    if (old->empty())
      fAdapterNote = "The controller answered on the adapter " + reached + ", not on the default adapter (" +
                     defaultName +
                     "); EthernetAdapterID stays empty, as the file has it. If the panel does not "
                     "find the controller, run setup again with --adapter " +
                     reached + ".";
    return;
  }
  if (IsPolicy("EthernetAdapterID")) return;
  fAdapterNote = "The controller answered on the adapter " + reached + ", not on the default adapter (" + defaultName +
                 "): EthernetAdapterID is set to " + reached + ".";
  Push("EthernetAdapterID", TRegValue::Text("EthernetAdapterID", reached), "not the default adapter",
       {std::string(NotePrefix) + " the adapter that reached the controller; the default adapter (" + defaultName +
        ") is another"});
}

// The values and notes into a document: a fresh one is the template with a
// value line for every value written; an existing one keeps everything else.
void TSetupPlan::Fill(TRegDocument &ADoc, bool AFresh) const {
  // A fresh document is built from the template. An entry with a planned value gets a value line
  // with its notes, and an unset role's note replaces any notes. The values themselves are then
  // set.
  if (AFresh) {
    std::map<std::string, const TPlannedValue *> byName;
    for (const TPlannedValue &p : fValues) byName[p.Name] = &p;
    ADoc = TRegDocument::Parse(SettingsFileText(
        fHeader,
        [&](const TSettingsEntry &e) {
          TSettingsFill fill;
          auto it = byName.find(e.Name);
          if (it != byName.end()) {
            fill.HasValue = true;
            fill.Notes = it->second->Notes;
          }
          auto unset = fUnsetNotes.find(e.Name);
          if (unset != fUnsetNotes.end()) fill.Notes = unset->second;
          return fill;
        },
        fKeyPath));
    for (const TPlannedValue &p : fValues) ADoc.SetValue(fKeyPath, p.Value);
    return;
  }
  // In an existing document, notes from an earlier setup run (NotePrefix) are removed first. A
  // value is replaced only when its type or data differs, and the notes are added again.
  ADoc.CreateKey(fKeyPath);
  ADoc.DeleteComments(fKeyPath, NotePrefix);
  for (const TPlannedValue &p : fValues) {
    const std::optional<TRegValue> old = ADoc.FindValue(fKeyPath, p.Name);
    if (!old || old->Type != p.Value.Type || old->Data != p.Value.Data) ADoc.SetValue(fKeyPath, p.Value);
    ADoc.AddComment(fKeyPath, p.Name, p.Notes);
  }
  for (const auto &[role, notes] : fUnsetNotes) {
    (void)role;
    // Notes for unset roles are added to the key without a value name.
    ADoc.AddComment(fKeyPath, "", notes);
  }
}

void TSetupPlan::Write() {
  // The template a first start lays down holds nothing of anyone's: it is
  // written anew, each value under its comment.
  fTarget.Edit([&](TRegDocument &ADoc) {
    // The document is rewritten from the template when it is empty, or when a user's file still
    // holds exactly the template a first start laid down.
    Fill(ADoc, ADoc.Empty() || (ForUser() && ADoc.Serialize() == SettingsTemplateText()));
  });
}
