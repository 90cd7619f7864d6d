// The registry export text format ("Windows Registry Editor Version 5.00"):
// parsing a hive file into keys and values, and editing it line by line so
// that everything the edit does not touch (comments, other keys, order, lines
// we cannot read) stays byte for byte as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using TRegBytes = std::vector<std::uint8_t>;

// Value types as the registry numbers them; a "hex(N):" line keeps any other N.
constexpr std::uint32_t kRegNone = 0;
constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegExpandSz = 2;
constexpr std::uint32_t kRegBinary = 3;
constexpr std::uint32_t kRegDword = 4;

// One value as the registry holds it: texts are UTF-16LE with a terminating
// zero, a DWORD is 4 bytes little-endian.
struct TRegValue {
  std::string Name; // UTF-8; empty for the default value "@"
  std::uint32_t Type = kRegNone;
  TRegBytes Data;
  bool operator==(const TRegValue &) const = default;

  static TRegValue Text(const std::string &name, const std::string &utf8, std::uint32_t type = kRegSz);
  static TRegValue Dword(const std::string &name, std::uint32_t value);
  static TRegValue Binary(const std::string &name, const TRegBytes &data, std::uint32_t type = kRegBinary);
};

// UTF-8 <-> the registry's UTF-16LE text data. Decoding stops at the first zero.
TRegBytes RegTextToData(const std::string &utf8);
std::string RegDataToText(const TRegBytes &data);

// Case-insensitive identity of a key or value name (names keep their case when written).
std::string RegFoldCase(const std::string &utf8);

// "HKEY_CURRENT_USER\\Software\\\\X\\" -> "HKEY_CURRENT_USER\\Software\\X":
// empty components dropped, the short root names HKCU/HKLM/HKCR/HKU spelled out.
std::string RegNormalKeyPath(const std::string &path);

class TRegDocument {
public:
  // lineNumber counts from 1; line is the text as found (UTF-8).
  using TBadLineLog = std::function<void(int lineNumber, const std::string &line)>;

  // Reads UTF-8 with or without BOM and UTF-16LE with BOM.
  static TRegDocument Parse(const std::string &fileBytes, const TBadLineLog &log = {});
  // UTF-8; a UTF-8 BOM read from the file is kept.
  std::string Serialize() const;

  // Key paths are full: "HKEY_CURRENT_USER\\Software\\Vevidur\\Duradez".
  bool KeyExists(const std::string &keyPath) const;
  const TRegValue *FindValue(const std::string &keyPath, const std::string &name) const;
  std::vector<TRegValue> Values(const std::string &keyPath) const;
  std::vector<std::string> SubKeyNames(const std::string &keyPath) const;

  // Edits change only the lines of what they touch.
  void SetValue(const std::string &keyPath, const TRegValue &value);
  bool DeleteValue(const std::string &keyPath, const std::string &name);
  void CreateKey(const std::string &keyPath);
  bool DeleteKey(const std::string &keyPath);

  // Comment lines (each starting with ';') directly above the value, or at the
  // end of the key's last section when name is empty or no such value exists.
  void AddComment(const std::string &keyPath, const std::string &name, const std::vector<std::string> &lines);
  // Removes the comment lines in the key's sections that start with prefix: the
  // notes an earlier run of a tool left there. Returns how many went.
  int DeleteComments(const std::string &keyPath, const std::string &prefix);

private:
  struct TLine {
    std::string Text;
    std::string Eol;
  };
  enum TEntryKind { ekHeader, ekSection, ekValue, ekOther, ekBad };
  struct TEntry {
    TEntryKind Kind = ekOther;
    std::size_t First = 0, Last = 0; // line range, inclusive
    bool StartsSection = false;      // a "[...]" line, readable or not
    std::string Key;                 // folded full key of the section it belongs to ("" = none)
    std::string KeyDisplay;          // the section's path as written (sections only)
    TRegValue Value;                 // values only
  };

  void Index(const TBadLineLog &log);
  std::string DefaultEol() const;
  void EnsureLastLineEnds();
  void ReplaceLines(std::size_t first, std::size_t last, const std::vector<TLine> &lines);
  std::string DisplayKeyPath(const std::string &normalPath) const;
  std::vector<TLine> FormatValue(const TRegValue &value, const std::string &eol) const;

  std::string fBom;
  std::vector<TLine> fLines;
  std::vector<TEntry> fEntries;
};
