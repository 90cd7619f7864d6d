// A test that needs a program or a platform part which is not installed (Xvfb,
// xdotool, mutter, Qt's Wayland platform, ...) skips, saying which, on a
// developer's machine that may have only some of the desktop stack. Where
// DURADEZ_REQUIRE_PARTS is set (scripts/test sets it, after scripts/deps
// installed them all) the test fails instead, naming the part: there a
// missing one is a broken installation, not a reason to test less.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

inline bool PartsRequired() {
  const char *value = std::getenv("DURADEZ_REQUIRE_PARTS");
  return value && *value && std::string(value) != "0";
}

// Called from SetUp or a test's body as "return MissingPart(...);": the test
// ends there, skipped or failed.
inline void MissingPart(const std::string &APart) {
  if (PartsRequired()) {
    GTEST_FAIL() << APart << " is not installed, and DURADEZ_REQUIRE_PARTS requires it";
  }
  GTEST_SKIP() << APart << " is not installed";
}
