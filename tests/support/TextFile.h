// Whole files for tests that write settings and read back what a program wrote,
// byte for byte (no line-end translation); an absent file reads as empty.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

inline std::string ReadTextFile(const std::string &Path) {
  std::ifstream in(Path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteTextFile(const std::string &Path, const std::string &Text) {
  std::ofstream(Path, std::ios::binary | std::ios::trunc) << Text;
}

inline bool Contains(const std::string &Text, const std::string &Part) { return Text.find(Part) != std::string::npos; }
