// A temporary folder that is removed with everything in it when the object goes.
#pragma once

#include <string>

class TTempDir {
public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir &) = delete;
  TTempDir &operator=(const TTempDir &) = delete;

  const std::string &Path() const { return fPath; }
  std::string File(const std::string &name) const { return fPath + "/" + name; }

private:
  std::string fPath;
};
