// Waiting in a test for what comes "soon" but at no fixed time (a process's
// effect, a file, a log line): the condition is checked again and again. The
// patience is there only against a hang; a slow or loaded machine never runs
// out of it.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

inline constexpr std::chrono::milliseconds kWaitPatience{30000};

// Checks ACondition every AStep until it holds (true) or APatience has passed
// (false).
inline bool WaitUntil(const std::function<bool()> &ACondition, std::chrono::milliseconds APatience = kWaitPatience,
                      std::chrono::milliseconds AStep = std::chrono::milliseconds(50)) {
  const auto giveUp = std::chrono::steady_clock::now() + APatience;
  while (!ACondition()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(AStep);
  }
  return true;
}
