// The controller side of duradez-ctl: opening the link the way the panel does,
// reading the allocation out of the controller, and turning failures into
// sentences for the terminal. Errors are thrown as ECtlError with that sentence.
#pragma once

#include "link/uCommunication.h"
#include "model/uRuredVars.h"

#include <memory>
#include <stdexcept>
#include <string>

class ECtlError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct TCtlOptions {
  std::string IP;       // ADDR[:PORT]; empty: broadcast discovery
  std::int32_t NAD = 1000;
  std::string Password;
  std::string Adapter;  // empty: the adapter that reaches IP, else the default adapter
  // The panel opens its socket on the default adapter when none is configured;
  // a check of the panel's settings must do the same.
  bool EmptyAdapterIsDefault = false;
  // The panel reads the allocation up to three times before it gives up.
  int AlcAttempts = 1;
};

// The word the allocation file uses for a type or a scope ("word", "global").
std::string VarTypName(TRuredVarTyp ATyp);
std::string VarScopeName(TRuredVarScope AScope);

// Text to a value for a variable of that type; throws ECtlError when it is no number
// or does not fit (bit 0..255, word 0..65535, int -32768..32767, long 32-bit, real single).
Variant ParseValueFor(const std::string &Text, TRuredVarTyp ATyp, const std::string &Name);
// A value as the terminal shows it.
std::string FormatValue(const TRuredVar &AVar);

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
  TCommunicator &Comm() { return fComm; }
  const TKernelHeader &Kernel();
  // The controller's allocation, read once.
  TRuredVarList &Vars();
  // The number of files in the alc.zip that Vars() read (the panel takes exactly one).
  int AlcEntryCount() const { return fAlcEntryCount; }
  // A fresh copy of the variable for that reference (unknown names throw).
  std::unique_ptr<TRuredVar> CopyOf(const TVarRef &Ref);
  // The sentence for the link's last failure.
  std::string FailureText(const std::string &What) const;
  std::string Where() const;

private:
  TCtlOptions fOptions;
  TCommunicator fComm;
  std::unique_ptr<TKernelHeader> fKernel;
  std::unique_ptr<TRuredVarList> fVars;
  int fAlcEntryCount = 0;
};
