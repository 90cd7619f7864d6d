// The registry export text format ("Windows Registry Editor Version 5.00"):
// parsing a hive file into keys and values, and editing it line by line so
// that everything the edit does not touch (comments, other keys, order, lines
// we cannot read, line ends) stays byte for byte as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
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
  std::string Name;  // UTF-8; empty for the default value "@"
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
// The number a DWORD's data holds (4 bytes little-endian); none for data of another size.
std::optional<std::uint32_t> RegDataToDword(const TRegBytes &data);

// Case-insensitive identity of a key or value name (names keep their case when written).
std::string RegFoldCase(const std::string &utf8);

// "HKEY_CURRENT_USER\\Software\\\\X\\" -> "HKEY_CURRENT_USER\\Software\\X":
// empty components dropped, the short root names HKCU/HKLM/HKCR/HKU spelled out.
std::string RegNormalKeyPath(const std::string &path);

// Whether a key or value name can stand in a hive file: a line break or a
// zero would end the line that carries it.
bool RegNameIsWritable(const std::string &name);

// A hive file in memory: its text as it was read, and an index of the lines
// that carry meaning (key sections and readable values), by byte range. Blank
// lines, comments and unreadable lines cost nothing beyond their bytes in the
// text, so a big file takes little more memory than its size; values are
// decoded when they are asked for.
//
// Lines end in LF, CRLF or a lone CR, in any mix. Lines that an edit adds end
// like the file's first line does (LF in a file without line ends).
class TRegDocument {
public:
  // lineNumber counts from 1; line is the text as found (UTF-8).
  using TBadLineLog = std::function<void(int lineNumber, const std::string &line)>;
  enum TEncoding : std::uint8_t { enUtf8, enUtf8Bom, enUtf16LeBom };

  // Reads UTF-8 with or without BOM and UTF-16LE with BOM. Texts up to 4 GiB.
  static TRegDocument Parse(std::string fileBytes, const TBadLineLog &log = {});
  // In the encoding the file was read in: UTF-16LE with its BOM (as the
  // registry editor exports it), or UTF-8 with or without a BOM as read.
  std::string Serialize() const;
  TEncoding Encoding() const { return fEncoding; }
  // No text at all: a file that is missing or empty (a byte order mark aside).
  bool Empty() const { return fText.empty(); }

  // Key paths are full: "HKEY_CURRENT_USER\\Software\\Vevidur\\Duradez".
  // A key exists when it has a section of its own or a section below it.
  bool KeyExists(const std::string &keyPath) const;
  // The value that counts: the last readable line of that name in the key's sections.
  std::optional<TRegValue> FindValue(const std::string &keyPath, const std::string &name) const;
  std::vector<TRegValue> Values(const std::string &keyPath) const;
  std::vector<std::string> SubKeyNames(const std::string &keyPath) const;

  // Edits change only the lines of what they touch; every other line stays
  // byte for byte. They refuse (false) a key path that cannot be written as a
  // section line (empty, starting with "-", or holding a line break or a zero)
  // and a value name that RegNameIsWritable refuses.
  bool SetValue(const std::string &keyPath, const TRegValue &value);
  bool DeleteValue(const std::string &keyPath, const std::string &name);
  bool CreateKey(const std::string &keyPath);
  bool DeleteKey(const std::string &keyPath);

  // Comment lines (each starting with ';') directly above the value, or at the
  // end of the key's last section when name is empty or no such value exists.
  void AddComment(const std::string &keyPath, const std::string &name, const std::vector<std::string> &lines);
  // Removes the comment lines in the key's sections that start with prefix: the
  // notes an earlier run of a tool left there. Returns how many went.
  int DeleteComments(const std::string &keyPath, const std::string &prefix);

private:
  enum TEntryKind : std::uint8_t {
    ekSection,    // a readable "[...]" line
    ekNoSection,  // an unreadable "[...]" line after a section: it ends that section
    ekValue       // a readable value in a section, with its continuation lines
  };
  // 16 bytes: a hive of many short lines must stay small.
  struct TEntry {
    std::uint32_t Begin = 0;  // the first byte of its first line
    std::uint32_t End = 0;    // behind the line end of its last line
    std::uint32_t Hash = 0;   // of the folded key (sections) or value name (values)
    TEntryKind Kind = ekSection;
  };

  void Index(const TBadLineLog &log);
  std::string DefaultEol() const;
  std::string SectionPath(const TEntry &e) const;  // the normalised key of a section
  TRegValue DecodeValue(const TEntry &e, std::size_t *pendingContinuations = nullptr) const;
  bool SectionIs(const TEntry &e, const std::string &foldedKey, std::uint32_t hash) const;
  // The index of the entry of the value that counts, or -1.
  std::ptrdiff_t FindEntry(const std::string &foldedKey, const std::string &foldedName) const;
  void AppendSection(const std::string &normalPath);
  // The index of the key's last section, made at the end when it has none;
  // -1 when no section line can name the key.
  std::ptrdiff_t KeySection(const std::string &normalPath);
  // Visits what follows a section's line up to the next section line: each
  // value with all its lines (isValue), and each other line, by byte range.
  void ForEachSectionPiece(std::size_t sectionAt,
                           const std::function<void(std::size_t begin, std::size_t next, bool isValue)> &visit) const;
  // How many blank lines text inserted at pos needs before it: one per
  // backslash that a hex list ending at pos would still take a line in for.
  std::size_t OpenContinuationsBefore(std::size_t pos) const;
  // Inserts whole lines at pos, the start of a line or the end of the text.
  void InsertLines(std::size_t pos, const std::string &lines);
  std::string DisplayKeyPath(const std::string &normalPath) const;

  TEncoding fEncoding = enUtf8;
  std::string fText;  // the file's text, UTF-8, without a BOM
  std::string fEol;   // the first line end in the text; empty when there is none
  std::deque<TEntry> fEntries;
};
