// duradez-ctl check: the commissioning check of a room. Reads the panel's
// settings with the panel's own rules, reads the allocation out of the
// controller they name, binds the 28 roles as the panel does and reports each
// role, the nine captions, and one sentence per problem that says what to change.
#pragma once

#include <iosfwd>

// The settings come from the current user's hive (platform/Registry.h: the
// file DURADEZ_REGISTRY names, else ~/.config/duradez/user.reg).
// Writes the report to Out and the problems to Err; returns 0 when every role
// is configured, valid, bound to a variable the panel can read and the
// controller answered, 1 otherwise.
int RunCheck(std::ostream &Out, std::ostream &Err);
