// uRoomSetup: setting a room up, the one way for duradez-ctl setup and the
// panel's Settings dialog alike.
//
// TRoomSetup reaches controllers the way the panel does (a room session of its
// own): it finds the controllers that answer on an adapter by broadcast, with
// their address, model and program, connects to one (found or at a typed
// address), reads its allocation and proposes a variable for each of the 28
// roles (model/uGadgetMatch). TSetupPlan turns a proposal and what the person
// chose into the values to write, and writes them through TSettings: the
// roles and the NAD that answered; the address and the adapter only when the
// person gave them (an address that answered a broadcast changes with the next
// DHCP lease, an adapter with the next dock), or the adapter when the default
// one is not the one that reached the controller; never a value the
// administrator set by policy.
#pragma once

#include "link/uRizar.h"
#include "link/uRizarProtocol.h"
#include "model/uGadgetMatch.h"
#include "model/uRuredVars.h"
#include "platform/Registry.h"

#include <QObject>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class TCommunicator;
class TRoomSession;
class TSettings;
enum TLinkError : std::uint8_t;

// A failure of a setup step, with its sentence for the person. One that comes
// from the link also carries the link's record of it, for callers that add
// advice by cause.
class ESetupError : public std::runtime_error {
public:
  explicit ESetupError(const std::string &Sentence, TLinkError Cause = TLinkError(0),
                       TMessageDirection Refusal = md_REQ)
      : std::runtime_error(Sentence), fCause(Cause), fRefusal(Refusal) {}
  TLinkError Cause() const { return fCause; }
  // With leRefused: the md_ direction of the negative answer.
  TMessageDirection Refusal() const { return fRefusal; }

private:
  TLinkError fCause;
  TMessageDirection fRefusal;
};

// Where the controller is and how to talk to it.
struct TSetupConnection {
  std::string IP;  // ADDR[:PORT]; empty: find it by broadcast
  std::int32_t NAD = 1000;
  std::string Password;
  std::string Adapter;  // empty: the adapter that reaches IP, else the default adapter
};

// A controller that answered the broadcast.
struct TFoundController {
  std::string Address;  // dotted, as it answered
  bool ModelKnown = false;
  std::uint16_t Model = 0;
  bool ProgramKnown = false;  // the program header could be read
  bool HasProgram = false;
  std::int32_t TransferDate = 0;  // of the program, seconds since 1970 (UTC)
};

// The adapter whose subnet holds the address, so that a loopback or local
// controller is reached from the right interface; empty when none does.
std::string AdapterReaching(const std::string &AIPText);
// The word the allocation file uses for a type ("bit", "word", ...).
std::string VarTypName(TRuredVarTyp ATyp);

class TRoomSetup : public QObject {
  Q_OBJECT

public:
  // ASettings is what the room session reads (not owned); nullptr gives it
  // its own on the current user's file.
  explicit TRoomSetup(TSettings *ASettings = nullptr, QObject *AParent = nullptr);
  ~TRoomSetup() override;

  // The controllers that serve ANad and answer a broadcast on AAdapter (empty:
  // the default adapter), each with its model and program. Throws
  // ESetupError when the socket cannot be opened, nobody answers, or Cancel.
  std::vector<TFoundController> FindControllers(const std::string &AAdapter, std::int32_t ANad,
                                                const std::string &APassword);
  // Opens the link and finds the controller (at AConnection.IP, else by broadcast).
  void Connect(const TSetupConnection &AConnection);
  // The same with the connection the room session read from the settings.
  void ConnectFromSettings();
  // The kernel header, read once.
  const TKernelHeader &Kernel();
  // The allocation, read once after the program check; the session's roles are bound to it.
  TRuredVarList &Vars();
  // The number of files in the alc.zip that Vars() read (the panel takes exactly one).
  int AlcEntryCount() const;
  // A variable for each role, from the allocation.
  TRoleProposals Propose();
  // Ends the exchange under way and every step after it, as cancelled.
  void Cancel();
  bool Cancelled() const { return fCancelled; }

  TRoomSession &Room() const { return *fRoom; }
  TCommunicator &Comm() const;
  // The NAD that answered; closes the link (the setup holds no socket once done).
  std::int32_t AnsweredNad() const;
  void Close();
  // The address that answered, with the port when it is not the usual one.
  std::string AnsweredAddress() const;
  // The sentence for the link's last failure (AWhat names the operation that failed).
  std::string FailureText(const std::string &AWhat) const;
  ESetupError Failure(const std::string &AWhat) const;
  // "NAD n at ADDR:PORT".
  std::string Where() const;

signals:
  // A step begins; for a progress line.
  void Step(const QString &AWhat);

private:
  void CheckCancelled() const;

  std::unique_ptr<TRoomSession> fRoom;
  std::string fIP;  // the address connected to, as given
  bool fVarsLoaded = false;
  bool fCancelled = false;
};

// What the person gave or chose; only these of address, adapter and password are written.
struct TSetupRequest {
  std::optional<std::string> IP;        // --ip, or typed in the dialog
  std::optional<std::string> Adapter;   // --adapter, or picked in the dialog
  std::optional<std::string> Password;  // --password
  std::string UserName;                 // empty: the file's, else the login's full name
  // Role -> variable the person chose over the proposal; an empty variable leaves the role unset.
  std::map<int, std::string> Binds;
  std::string ChosenWith = "--bind";         // how the notes name such a choice
  std::string Writer = "duradez-ctl setup";  // who wrote the file, for its header
};

// A value setup writes: where it comes from and the note it leaves.
struct TPlannedValue {
  std::string Name;
  TRegValue Value;
  std::vector<std::string> Notes;  // comment lines above the value
  std::string How;                 // "proposed", "--bind", "kept", ...
};

// One role as the plan has it.
struct TPlannedRole {
  std::string Variable;  // what is written, or what stays; empty: not set
  std::string How;       // why
  bool Policy = false;   // set by the administrator: shown, never written
  TRoleProposal Proposal;
};

class TSetupPlan {
public:
  // Every note setup leaves in a settings file starts so; a later run removes
  // them before it writes its own.
  static constexpr const char *NotePrefix = "; setup:";

  // The plan for ATarget's file, under the key AKeyPath: SettingsKeyPath for a
  // user's file (the machine's policies are honoured then), or one of the
  // machine keys for an administrator's template.
  TSetupPlan(TSettings &ATarget, std::string AKeyPath);

  // What the file holds now under the key (not what a policy or default gives).
  std::optional<TRegValue> Old(const std::string &AName) const;
  std::optional<std::string> OldText(const std::string &AName) const;
  std::optional<std::int32_t> OldDword(const std::string &AName) const;
  bool FileEmpty() const;
  bool ForUser() const;
  // Set by policy (a user's file only): setup neither proposes over it nor writes it.
  bool IsPolicy(const std::string &AName) const;
  // The connection to use: what the request gives, else what is in effect for the file.
  TSetupConnection Connection(const TSetupRequest &ARequest, std::int32_t ADefaultNad = 1000) const;
  // Where the NAD in Connection came from: "given", "file", "default".
  std::string NadSource(const TSetupRequest &ARequest) const;

  // Plans every value from the connected, read setup and the request.
  // Throws ESetupError when a chosen variable is not in the allocation.
  void Make(TRoomSetup &ASetup, const TSetupRequest &ARequest);
  // Plans only the roles (the dialog's table, before anything is chosen).
  static std::array<TPlannedRole, GadgetRoleCount> PlanRoles(const TRuredVarList &AVars,
                                                             const TRoleProposals &AProposals, const TSetupPlan &APlan,
                                                             const TSetupRequest &ARequest);

  const std::vector<TPlannedValue> &Values() const { return fValues; }
  const std::array<TPlannedRole, GadgetRoleCount> &Roles() const { return fRoles; }
  // Why the adapter is written, or why it stays empty: for the person.
  const std::string &AdapterNote() const { return fAdapterNote; }
  // Writes the planned values through the settings object, under the writers'
  // lock: a missing file becomes the whole template with them; an existing one
  // keeps every other value, key and comment. Throws ERegistryException.
  void Write();
  std::string File() const;

private:
  void Push(const std::string &AName, TRegValue AValue, const std::string &AHow, std::vector<std::string> ANotes = {});
  void PlanAdapter(TRoomSetup &ASetup, const TSetupRequest &ARequest);
  void Fill(TRegDocument &ADoc, bool AFresh) const;

  TSettings &fTarget;
  std::string fKeyPath;
  std::vector<TPlannedValue> fValues;                           // in file order
  std::map<std::string, std::vector<std::string>> fUnsetNotes;  // role -> notes, for roles left unset
  std::array<TPlannedRole, GadgetRoleCount> fRoles;
  std::vector<std::string> fHeader;
  std::string fAdapterNote;
};

// The login's full name from the password database, else its login name.
std::string LoginName();
