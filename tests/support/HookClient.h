// Talks to a running panel's test hook (DURADEZ_TEST_HOOK, app/TestHook.h)
// from a test that started the panel as a process.
#pragma once

#include <string>

// One command line to the hook at ASocketPath; the answer line without its
// end, or "" when nothing listens, or nothing answers within 30 s (a hang).
std::string AskHook(const std::string &ASocketPath, const std::string &ACommand);
