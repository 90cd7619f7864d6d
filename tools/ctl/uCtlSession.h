// The controller side of duradez-ctl: a room session (room/, the panel's own
// engine) that takes the connection from the command line or from the panel's
// settings and runs the panel's connection sequence (open, connect, kernel
// header, program, allocation and binding), one step when a command needs it,
// turning failures into sentences for the terminal. Errors are thrown as
// ECtlError with that sentence.
#pragma once

#include "link/uCommunication.h"
#include "model/uRuredVars.h"
#include "room/uRoomSession.h"

#include <memory>
#include <stdexcept>
#include <string>

// A failure of the tool, with its sentence. One that comes from the link also
// carries the link's record of it, for callers that add advice by cause.
class ECtlError : public std::runtime_error {
public:
  explicit ECtlError(const std::string &Sentence, TLinkError Cause = leNone, TMessageDirection Refusal = md_REQ)
      : std::runtime_error(Sentence), fCause(Cause), fRefusal(Refusal) {}
  TLinkError Cause() const { return fCause; }
  // With leRefused: the md_ direction of the negative answer.
  TMessageDirection Refusal() const { return fRefusal; }

private:
  TLinkError fCause;
  TMessageDirection fRefusal;
};

struct TCtlOptions {
  std::string IP;  // ADDR[:PORT]; empty: broadcast discovery
  std::int32_t NAD = 1000;
  std::string Password;
  std::string Adapter;  // empty: the adapter that reaches IP, else the default adapter
  // The connection and the role bindings from the panel's settings, read by
  // the panel's own rules; IP, NAD, Password and Adapter are not used then.
  bool FromSettings = false;
};

// The word the allocation file uses for a type or a scope ("word", "global").
std::string VarTypName(TRuredVarTyp ATyp);
std::string VarScopeName(TRuredVarScope AScope);

// Text to a value for a variable of that type; throws ECtlError when it is no number
// or does not fit (bit 0..255, word 0..65535, int -32768..32767, long 32-bit, real single).
Variant ParseValueFor(const std::string &Text, TRuredVarTyp ATyp, const std::string &Name);
// A value as the terminal shows it.
std::string FormatValue(const TRuredVar &AVar);
// Text in double quotes, as a settings file and the sentences about it write a text.
std::string Quoted(const std::string &Text);

// "NAME" or "NAME[INDEX]".
struct TVarRef {
  std::string Name;
  std::int32_t Index = 0;
};
TVarRef ParseVarRef(const std::string &Text);

class TCtlSession {
public:
  explicit TCtlSession(const TCtlOptions &Options);

  // Opens the socket and pings; throws with a sentence when the controller does not answer.
  void Connect();
  TCommunicator &Comm() const { return fRoom->Comm(); }
  // The session: its bindings once Vars() has read the allocation.
  TRoomSession &Room() const { return *fRoom; }
  const TKernelHeader &Kernel();
  // The controller's allocation, read once, after the program check; the
  // roles are bound to it.
  TRuredVarList &Vars();
  // The number of files in the alc.zip that Vars() read (the panel takes exactly one).
  int AlcEntryCount() const { return fRoom->AlcEntryCount(); }
  // A fresh copy of the variable for that reference (unknown names throw).
  std::unique_ptr<TRuredVar> CopyOf(const TVarRef &Ref);
  // The sentence for the link's last failure (What names the operation that failed).
  std::string FailureText(const std::string &What) const;
  // The link's last failure as an error to throw: FailureText and its cause.
  ECtlError Failure(const std::string &What) const;
  std::string Where() const;

private:
  TCtlOptions fOptions;
  std::unique_ptr<TRoomSession> fRoom;
  bool fVarsLoaded = false;
};
