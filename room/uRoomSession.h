// uRoomSession: TRoomSession, the room engine. It runs a room without any
// window: it owns the controller link, the variable list and the gadget
// bindings, reads the connection settings, and drives the TProgramState machine
// that walks from reading the settings through finding the controller,
// checking its program and loading the allocation into psRun, where it writes
// the user's commands and polls the bound values. Any failure goes to psError;
// the machine starts over later.
//
// It knows nothing of widgets. What it needs of the desktop (whether a window of
// the program is in front, whether the panel is shown) is handed in with
// SetAttention; what it has to tell goes out as signals. The panel draws it and
// turns the user's input into Command, the one door for commands.
//
// Member functions live by role: the lifecycle in uRoomSession.cpp, the
// connection settings in uSessionSettings.cpp, the gadget bindings in
// uBindings.cpp, polling and write-back in uPolling.cpp.
#pragma once

#include "link/uRizarProtocol.h"
#include "model/uGadgetVars.h"
#include "model/uRuredVars.h"
#include "model/uSettingsTemplate.h"

#include <QLoggingCategory>
#include <QObject>

#include <cstdint>
#include <memory>
#include <string>

class QTimer;
class TCommunicator;
class TMemoryStream;
class TSettings;
class TTickClock;

// The reason texts of the lifecycle go here (info level); silent unless enabled,
// for example with QT_LOGGING_RULES="duradez.lifecycle.info=true".
Q_DECLARE_LOGGING_CATEGORY(lcLifecycle)

// The lifecycle state. The numeric order is not the order of the steps within
// a pass: psCheckPLCRun runs before psCheckWrite.
enum TProgramState : std::uint8_t {
  psNone = 0,
  psInit,
  psReadRegistry,
  psSocketInit,
  psConnect,
  psCheckCode,
  psReadAlc,
  psCheckWrite,
  psCheckPLCRun,
  psSendParam,
  psRun,
  psCheckDate,
  psError
};

const char *ProgramStateName(TProgramState AState);

class TRoomSession : public QObject {
  Q_OBJECT

public:
  // The settings key below HKEY_CURRENT_USER.
  static constexpr const char *SettingsKey = SettingsSubKey;

  // Pass intervals and waits, in ms.
  static constexpr std::uint32_t IntervalInFront = 500;
  static constexpr std::uint32_t IntervalVisible = 1000;
  static constexpr std::uint32_t IntervalHidden = 10000;
  static constexpr std::uint32_t ErrorWait = 4000;
  static constexpr std::uint32_t ProgramCheckPeriod = 10000;  // a check is due when more than this has passed
  static constexpr int MaxFailedPolls = 5;
  static constexpr int AlcReadAttempts = 3;

  // AClock paces the lifecycle (not owned); nullptr means the system's tick counter.
  // ASettings is what the session reads its settings through (not owned); nullptr
  // gives it one of its own on the current user's settings file.
  explicit TRoomSession(QObject *AParent = nullptr, TTickClock *AClock = nullptr, TSettings *ASettings = nullptr);
  ~TRoomSession() override;
  TRoomSession(const TRoomSession &) = delete;
  TRoomSession &operator=(const TRoomSession &) = delete;

  // The settings and the 28 role names, read once when the session is set up.
  // A settings value of the wrong type does not stop it: the lifecycle meets
  // the same value again in psReadRegistry and fails there, pass after pass.
  void LoadSettings();

  // --- lifecycle (uRoomSession.cpp) ---
  // psInit, and from now on the passes run by themselves on timUpdate.
  void Start();
  // The end of the run: no further pass, and the link's socket closed.
  void Stop();
  // The pass timer. It does not tick: after Start it is armed, once at a time,
  // for the moment the next pass is due (the pass interval, the error wait, or
  // at once for a pending command). Tests that run the passes by hand leave it off.
  QTimer *timUpdate = nullptr;
  // At most one pass of the state machine; returns at once while a pass runs,
  // and when its interval has not passed yet. Then arms timUpdate again.
  void timUpdateTimer();
  void SetErrorState(const std::string &AReason);
  // What ends every pass: the settings follow the controller
  // (AdoptParameters; a preset waiting to be sent stays), then PassEnded. The lifecycle calls it; so may
  // whoever wants the panel drawn from the session as it stands.
  void EndPass(bool AError);

  // Where the user's attention is; it sets the pace of the passes. A window of
  // the program in front: every 500 ms; the panel shown: every second; hidden:
  // every 10 s.
  void SetAttention(bool AInFront, bool AShown);

  TProgramState ProgramState() const { return fProgramState; }
  // The options have changed: in psRun the next pass sends the presence preset
  // and the fan speed limit to the controller (psSendParam); in any other state
  // nothing changes here (a preset still to send goes out once the sequence
  // reaches psRun).
  void SendParametersNext();
  bool TimerRunning() const { return fTimerRunning; }
  std::uint32_t LastProgramCheckTimestamp() const { return fLastProgramCheckTimestamp; }
  int RetryCounter() const { return fRetryCounter; }
  bool WriteRequestsPending() const { return fWriteRequestsPending; }
  TTickClock &Clock() const { return *fClock; }

  TCommunicator &Comm() const { return *fComm; }
  TSettings &Settings() const { return *fSettings; }
  TRuredVarList &RuredVarList() const { return *fRuredVarList; }
  TGadgetVarList &GadgetVarList() const { return *fGadgetVarList; }
  const TKernelHeader *KernelHead() const { return fKernelHead.get(); }

  // What the last EndPass was told, and how many ran; for tests.
  bool LastPassError() const { return fLastPassError; }
  int PassCount() const { return fPassCount; }

  // --- connection settings (uSessionSettings.cpp) ---
  // Reads UserName, RuredNad, RizarPassword and RuredStaticIP; false when the
  // key cannot be opened or UserName or RuredNad is missing. A value of the
  // wrong type throws ERegistryException.
  bool ReadConnectionSettings();
  // ReadConnectionSettings, then EthernetAdapterID, each on its own: a value
  // that cannot be read is reported and leaves the others (and the setting it
  // would have set) alone. Throws nothing for a value of the wrong type.
  void ReadUserSettings();
  // Whether the last ReadConnectionSettings found what connecting needs (true
  // before the first). A room without it is not failing, it is not set up yet:
  // the window and the panel say so and name the file to fill in.
  bool IsSetUp() const { return fSetUp; }
  // The settings file the session reads.
  std::string SettingsFile() const;

  void ApplyMyUserName(const std::string &Value);
  void ApplyMyPassword(const std::string &Value);
  void ApplyRuredStaticIP(const std::string &Value);
  void ApplyEthernetAdapterID(const std::string &Value);

  const std::string &MyUserName() const { return fMyUserName; }
  const std::string &MyPassword() const { return fMyPassword; }
  std::int32_t RuredNad() const { return fRuredNad; }
  void SetRuredNad(std::int32_t Value) { fRuredNad = Value; }
  std::string RuredStaticIP() const;
  const std::string &EthernetAdapterID() const { return fEthernetAdapterID; }
  // The adapter to store: the configured one, else the one the link opened,
  // unless the link took it by the route to the static address.
  std::string AdapterToStore() const;
  std::int32_t PresencePreset() const { return fPresencePreset; }
  // A new preset (the options dialog) is the controller's to take: it no
  // longer follows the controller's value until the next psSendParam has sent
  // it, which is the next pass in psRun (whatever state the dialog found) or
  // the end of the next start of the sequence (after a change of adapter).
  void SetPresencePreset(std::int32_t Value);
  bool PresetToSend() const { return fPresetToSend; }
  // Whether a poll has read the controller's values since the allocation was
  // last loaded. Until then the variables hold the fresh list's zeros, and a
  // preset waiting to be sent would be compared with those.
  bool ValuesRead() const { return fValuesRead; }
  std::int32_t FanSpeedLimit() const { return fFanSpeedLimit; }
  void SetFanSpeedLimit(std::int32_t Value) { fFanSpeedLimit = Value; }

  // --- the connection sequence (uRoomSession.cpp, uBindings.cpp) ---
  // The steps from the settings to a bound room, in the order the lifecycle
  // runs them; each returns false when it fails, and the link's ErrorMsg and
  // ResponseErrorCode tell why. The lifecycle takes one step a pass;
  // duradez-ctl runs them in one go, so that the panel and the installer's
  // tool reach a controller the same way.
  // The socket, on EthernetAdapterID (the default adapter when empty), for RuredNad.
  bool OpenLink();
  // Finds the controller: the configured address, else by broadcast.
  bool ConnectLink();
  // The controller's kernel header, into KernelHead.
  bool ReadKernelHeader();
  // Whether the kernel header names a program.
  bool CheckProgram();
  // Then LoadAlcData(KernelHead()): the allocation, parsed and bound.

  // --- gadget bindings (uBindings.cpp) ---
  // Rebuilds the 28 bindings from the settings key; always leaves all 28.
  void ReadGadgetVarNames();
  // Reads "alc.zip" out of the controller, parses it into RuredVarList and binds
  // the roles by name. False when it cannot be read or unpacked; a parse error
  // (EAlcParseError, EAlcLimitError) and errors of the archive loading escape.
  bool LoadAlcData(const TKernelHeader *AKernelHead);
  // LoadAlcData's two halves. The archive read out of the controller
  // (AlcReadAttempts tries); false when it cannot be read.
  bool ReadAlcArchive(const TKernelHeader *AKernelHead, std::unique_ptr<TMemoryStream> &AArchive);
  // The archive's one allocation file into RuredVarList, the roles bound to
  // it; false when the archive does not hold exactly one file or it cannot be
  // unpacked. A parse error (EAlcParseError, EAlcLimitError) escapes.
  bool LoadAlcArchive(TMemoryStream &AArchive);
  // The number of files in the archive LoadAlcArchive was last given.
  int AlcEntryCount() const { return fAlcEntryCount; }

  // --- polling and write-back (uPolling.cpp) ---
  bool PollGadgetValues();
  bool WriteGadgetRequests();
  // The one door for commands, from the panel, presence detection and the test
  // hook alike: stores AValue in the variable bound to ARole (TGadgetRole) and
  // marks it for writing. Taken (true) in psSendParam and psRun only, and only
  // for a role that is bound; dropped (false) otherwise.
  bool Command(int ARole, const Variant &AValue);
  bool SendParameters();
  void AdoptParameters();

signals:
  // A start-up step begins: the panel takes no input until the pass has ended.
  void StartupStep();
  // A pass has ended (or EndPass was called), with its error flag.
  void PassEnded(bool AError);
  // IsSetUp has changed.
  void SetUpChanged(bool ASetUp);

private:
  friend class TSessionTestAccess;  // tests put the lifecycle into a state directly
  void SetProgramState(TProgramState AState) { fProgramState = AState; }
  // Stores AValue in the binding's variable and marks it for writing (Command).
  bool SetGadgetValue(TGadgetVar *ABinding, const Variant &AValue);

  // The connection sequence as a table of steps (uRoomSession.cpp).
  struct TSequenceStep;
  void RunSequence(const TSequenceStep *ABegin, const TSequenceStep *AEnd, bool &AError);
  // Steps of the sequence that are no operation of their own elsewhere.
  bool LoadAllocation();  // LoadAlcData, with what escapes it logged as a failure
  bool CheckRunning();
  bool TestWrite();

  // One pass from step 6 on; may throw, the caller ends the pass.
  void RunPass(std::uint32_t ANow, bool &AError);
  // RunPass and EndPass, with whatever escapes turned into the error state.
  void RunGuardedPass(std::uint32_t ANow);
  std::uint32_t PassInterval() const;
  // How long after ANow the next pass is due; 0 when it is due now.
  std::uint32_t PassDueIn(std::uint32_t ANow) const;
  // Arms timUpdate for the moment the next pass is due; nothing before Start
  // and while a pass runs (its end arms it).
  void ArmPassTimer();
  // Sets IsSetUp, with SetUpChanged when it changes.
  void NoteSetUp(bool ASetUp);

  TTickClock *fClock;
  std::unique_ptr<TSettings> fOwnSettings;  // when none was handed in
  TSettings *fSettings;
  bool fPaced = false;  // Start has been called
  bool fInFront = false;
  bool fShown = true;

  TProgramState fProgramState = psNone;
  bool fTimerRunning = false;
  std::uint32_t fLastTick = 0;
  std::uint32_t fLastProgramCheckTimestamp = 0;
  std::int32_t fRetryCounter = 0;
  bool fWriteRequestsPending = false;

  std::unique_ptr<TKernelHeader> fKernelHead;
  std::unique_ptr<TCommunicator> fComm;
  std::unique_ptr<TRuredVarList> fRuredVarList;
  std::unique_ptr<TGadgetVarList> fGadgetVarList;

  std::int32_t fRuredNad = -1;
  std::string fMyUserName;
  std::string fMyPassword;
  std::string fEthernetAdapterID;
  std::int32_t fPresencePreset = 0;
  bool fPresetToSend = false;
  bool fValuesRead = false;
  std::int32_t fFanSpeedLimit = 0;
  bool fSetUp = true;
  int fAlcEntryCount = 0;

  bool fLastPassError = false;
  int fPassCount = 0;
};
