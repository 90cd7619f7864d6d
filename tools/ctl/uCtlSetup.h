// duradez-ctl setup: from a controller to a checked settings file. Connects,
// reads the variables, proposes a variable for each of the 28 roles, writes a
// complete settings file (or updates an existing one, keeping what it holds
// besides the roles) and runs the check on it.
#pragma once

#include "tools/ctl/uCtlSession.h"

#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

struct TSetupOptions {
  TCtlOptions Connection;
  // Given on the command line: these win over the values of an existing file,
  // which otherwise are what setup connects with.
  bool IPGiven = false, NADGiven = false, PasswordGiven = false, AdapterGiven = false;
  std::string UserName;  // --user; empty: the file's, else the login's full name
  std::string Output;    // empty: the current user's settings file
  // The user's own file is written only after a yes: --yes, or one typed on the
  // terminal. Without a terminal and without --yes setup writes nothing.
  bool Yes = false;                // --yes
  bool Terminal = false;           // standard input is a terminal to ask on
  std::vector<std::string> Binds;  // ROLE=VARIABLE
};

// Setup writes the NAD that answered, but pins no address or adapter it was not
// told: RuredStaticIP only with --ip, EthernetAdapterID only with --adapter or
// when the controller answered on another adapter than the default one (and
// then says so); a value the file already has, empty or not, stays.
//
// Returns 2 for a usage error (a --bind that names no role or no variable),
// 1 when the controller cannot be read, nothing was written or the check
// finds problems, 0 when the written settings bind every role.
int RunSetup(const TSetupOptions &Options, std::istream &In, std::ostream &Out, std::ostream &Err);
