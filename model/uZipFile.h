// uZipFile: TZipFile, a small in-memory reader and writer of zip archives.
// The controller keeps its allocation file as alc.zip; the panel loads it with
// LoadFromStream and extracts entry 0 with Uncompressed(0). Plain C++ and zlib.
//
// The reader has quirks that stored archives and controllers rely on, kept on
// purpose: the first local header is searched in steps of 4 bytes, one word that
// is no signature is passed over before the central directory, and the central
// directory's offsets are never used to find anything. Every entry is inflated
// whatever its CompressionMethod says, so stored (method 0) entries fail.
//
// Untrusted input:
// - A declared length larger than the bytes left in the stream reads what is
//   there; nothing is allocated because a header says so.
// - Extraction refuses an UncompressedSize above MaxUncompressedSize (64 MiB)
//   with EZipFileSizeError, and its buffer never outgrows what the data can give.
// - Central headers beyond the number of local entries are read past.
//
// Consistency of saved archives:
// - SetName refreshes the local FilenameLength and the central name, so a saved
//   archive stays consistent without a later store.
// - SaveToStream writes every field with its held length and writes those
//   lengths in the headers (they differ from the loaded header only for an entry
//   whose fields were cut short by the end of the loaded stream).
#pragma once

#include "model/uStreams.h"

#include <compare>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// A CRC mismatch on extraction: "CRC Error in \"<name>\".".
class EZipFileCRCError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Deflate data that zlib rejects (the decompressor's error), or a zlib failure
// while compressing. The message is zlib's own text.
class EZipDecompressionError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// An entry whose UncompressedSize is above TZipFile::MaxUncompressedSize, or data
// too large for the 32-bit fields of the format.
class EZipFileSizeError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// An MS-DOS date or time that is no valid date or time (for example all zero),
// or a date and time that the MS-DOS form cannot hold.
class EZipDateTimeError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// "Index out of range." is thrown as plain std::runtime_error.

// A local date and time as the MS-DOS form holds it: years 1980..2107, seconds
// in steps of two.
struct TZipDateTime {
  int Year = 1980;
  int Month = 1;   // 1..12
  int Day = 1;     // 1..31, within the month
  int Hour = 0;    // 0..23
  int Minute = 0;  // 0..59
  int Second = 0;  // 0..59; stored as Second / 2
  friend auto operator<=>(const TZipDateTime &, const TZipDateTime &) = default;
};

// MS-DOS time in the low 16 bits, date in the high 16 bits.
// DosToZipDateTime throws EZipDateTimeError for an invalid date or time.
// ZipDateTimeToDos throws EZipDateTimeError for an invalid value or a year
// outside 1980..2107; an odd Second is rounded down.
TZipDateTime DosToZipDateTime(std::uint32_t dosTimeDate);
std::uint32_t ZipDateTimeToDos(const TZipDateTime &value);
TZipDateTime ZipDateTimeNow();  // the current local time

// The 26 bytes shared by the local and the central header.
struct TCommonFileHeader {
  std::uint16_t VersionNeededToExtract = 0;
  std::uint16_t GeneralPurposeBitFlag = 0;
  std::uint16_t CompressionMethod = 0;
  std::uint32_t LastModFileTimeDate = 0;
  std::uint32_t Crc32 = 0;
  std::uint32_t CompressedSize = 0;
  std::uint32_t UncompressedSize = 0;
  std::uint16_t FilenameLength = 0;
  std::uint16_t ExtraFieldLength = 0;
  static constexpr std::size_t Size = 26;
};

// One entry. Names and extra fields are byte strings held in std::string.
struct TLocalFile {
  std::uint32_t LocalFileHeaderSignature = 0;
  TCommonFileHeader CommonFileHeader;
  std::string filename;
  std::string extrafield;
  TBytes CompressedData;
};

// One central directory entry.
struct TFileHeader {
  std::uint32_t CentralFileHeaderSignature = 0;
  std::uint16_t VersionMadeBy = 0;
  TCommonFileHeader CommonFileHeader;
  std::uint16_t FileCommentLength = 0;
  std::uint16_t DiskNumberStart = 0;
  std::uint16_t InternalFileAttributes = 0;
  std::uint32_t ExternalFileAttributes = 0;
  std::uint32_t RelativeOffsetOfLocalHeader = 0;
  std::string filename;
  std::string extrafield;
  std::string fileComment;
  static constexpr std::size_t FixedSize = 46;
};

struct TEndOfCentralDir {
  std::uint32_t EndOfCentralDirSignature = 0;
  std::uint16_t NumberOfThisDisk = 0;
  std::uint16_t NumberOfTheDiskWithTheStart = 0;
  std::uint16_t TotalNumberOfEntriesOnThisDisk = 0;
  std::uint16_t TotalNumberOfEntries = 0;
  std::uint32_t SizeOfTheCentralDirectory = 0;
  std::uint32_t OffsetOfStartOfCentralDirectory = 0;
  std::uint16_t ZipfileCommentLength = 0;
  static constexpr std::size_t Size = 22;
};

class TZipFile {
public:
  static constexpr std::uint32_t LocalFileHeaderSignature = 0x04034B50;
  static constexpr std::uint32_t CentralFileHeaderSignature = 0x02014B50;
  static constexpr std::uint32_t EndOfCentralDirSignature = 0x06054B50;
  static constexpr std::uint32_t MaxUncompressedSize = 64u * 1024u * 1024u;

  TZipFile() = default;

  // Reader.
  void LoadFromStream(TMemoryStream &ZipStream);
  void LoadFromFile(const std::string &FileName);
  int Count() const { return static_cast<int>(Files.size()); }
  TBytes Uncompressed(int Index) const;
  TBytes Data(int Index) const { return Uncompressed(Index); }
  std::string Name(int Index) const;
  TZipDateTime DateTime(int Index) const;

  // Writer.
  void SetUncompressed(int Index, const TBytes &Value);
  void SetData(int Index, const TBytes &Value) { SetUncompressed(Index, Value); }
  void SetName(int Index, const std::string &Value);
  void SetDateTime(int Index, const TZipDateTime &Value);
  void AddFileOld(const std::string &Name, std::uint32_t FAttribute);
  void AddStream(const std::string &Name, TMemoryStream &AStream);
  void AddFile(const std::string &Name);
  void AddFiles(const std::string &Pattern, bool Recurse);
  void SaveToStream(TMemoryStream &ZipStream);
  void SaveToFile(const std::string &FileName);

  // The records, open for tests and tools.
  std::vector<TLocalFile> Files;
  std::vector<TFileHeader> CentralDirectory;
  TEndOfCentralDir EndOfCentralDirectory;
  std::string ZipFileComment;

private:
  void CheckIndex(int Index) const;
  void MatchCentralDirectory();
};

// CRC-32 of the zip format over bytes (zlib's crc32).
std::uint32_t ZipCrc32(const std::uint8_t *data, std::size_t size);
