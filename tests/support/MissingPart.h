// A test that needs a program or a platform part which is not installed (Xvfb,
// xdotool, mutter, Qt's Wayland platform, ...) or does not come up (mutter
// headless) skips, saying which, on a developer's machine that may have only
// some of the desktop stack. Where DURADEZ_REQUIRE_PARTS is set (scripts/test
// sets it, after scripts/deps installed them all) the test fails instead,
// naming the part and why: there a missing or broken one is a broken
// installation, not a reason to test less.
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

// The same for a part that is installed but did not come up, or cannot be used
// as this test needs it: AReason says what happened.
inline void PartDown(const std::string &APart, const std::string &AReason) {
  if (PartsRequired()) {
    GTEST_FAIL() << APart << " did not come up, and DURADEZ_REQUIRE_PARTS requires it: " << AReason;
  }
  GTEST_SKIP() << APart << " did not come up: " << AReason;
}
