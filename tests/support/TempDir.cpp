/*
 * Creates a uniquely named folder under the system temporary directory with mkdtemp, and on
 * destruction removes it recursively, ignoring any error.
 */
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

TTempDir::TTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "duradez-test-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) throw std::runtime_error("Cannot create a temporary folder.");
  fPath = buffer.data();
}

TTempDir::~TTempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(fPath, ignored);
}
