#include "model/uZipFile.h"

#include <zlib.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace {

// ---- Little-endian fields --------------------------------------------------

std::uint16_t Get16(const std::uint8_t *p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::uint32_t Get32(const std::uint8_t *p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void Put16(TBytes &out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(TBytes &out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void PutString(TBytes &out, const std::string &s) { out.insert(out.end(), s.begin(), s.end()); }

// A byte string as a field with a 16-bit length can hold it.
std::string Clip16(const std::string &s) { return s.size() > 0xFFFF ? s.substr(0, 0xFFFF) : s; }

TCommonFileHeader ParseCommon(const std::uint8_t *p) {
  TCommonFileHeader h;
  h.VersionNeededToExtract = Get16(p + 0);
  h.GeneralPurposeBitFlag = Get16(p + 2);
  h.CompressionMethod = Get16(p + 4);
  h.LastModFileTimeDate = Get32(p + 6);
  h.Crc32 = Get32(p + 10);
  h.CompressedSize = Get32(p + 14);
  h.UncompressedSize = Get32(p + 18);
  h.FilenameLength = Get16(p + 22);
  h.ExtraFieldLength = Get16(p + 24);
  return h;
}

void PutCommon(TBytes &out, const TCommonFileHeader &h) {
  Put16(out, h.VersionNeededToExtract);
  Put16(out, h.GeneralPurposeBitFlag);
  Put16(out, h.CompressionMethod);
  Put32(out, h.LastModFileTimeDate);
  Put32(out, h.Crc32);
  Put32(out, h.CompressedSize);
  Put32(out, h.UncompressedSize);
  Put16(out, h.FilenameLength);
  Put16(out, h.ExtraFieldLength);
}

// ---- Reading from the stream -----------------------------------------------
// A declared length never decides an allocation: at most the bytes that are left
// are taken, so a field cut short by the end of the stream is shorter than its
// header says.

// Reads a fixed record of n bytes; bytes that are not there stay zero.
template <std::size_t N>
void ReadFixed(TMemoryStream &s, std::uint8_t (&buf)[N]) {
  std::fill(std::begin(buf), std::end(buf), std::uint8_t{0});
  s.Read(buf, N);
}

std::string ReadString(TMemoryStream &s, std::size_t declared) {
  std::string out(std::min(declared, s.Remaining()), '\0');
  if (!out.empty()) s.Read(out.data(), out.size());
  return out;
}

TBytes ReadBytes(TMemoryStream &s, std::size_t declared) {
  TBytes out(std::min(declared, s.Remaining()));
  if (!out.empty()) s.Read(out.data(), out.size());
  return out;
}

// The next 32-bit word; fewer than 4 bytes left give 0, which is no signature.
std::uint32_t ReadWord(TMemoryStream &s) {
  std::uint8_t b[4];
  if (s.Read(b, 4) < 4) return 0;
  return Get32(b);
}

// Whether the stream, just behind an end record's signature, holds the rest of
// that record and its comment and ends there, as the end of a real archive does.
bool EndRecordEndsTheStream(const TMemoryStream &s) {
  const std::size_t rest = TEndOfCentralDir::Size - 4;
  return s.Remaining() >= rest && Get16(s.Bytes().data() + s.Position() + rest - 2) == s.Remaining() - rest;
}

// ---- Dates -----------------------------------------------------------------

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

bool ValidDate(int y, int m, int d) { return m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m); }
bool ValidTime(int h, int mi, int s) { return h >= 0 && h < 24 && mi >= 0 && mi < 60 && s >= 0 && s < 60; }

// ---- Errors ----------------------------------------------------------------

std::string ZlibMessage(const z_stream &zs, int code) {
  if (zs.msg) return zs.msg;
  return zError(code);
}

struct TInflater {
  z_stream zs{};
  bool open = false;
  ~TInflater() {
    if (open) inflateEnd(&zs);
  }
};

// ---- Wildcards and file gathering (AddFiles) -----------------------------------

// '*' any run of characters, '?' one character; "*.*" matches every name, as in
// the Windows file search. Names are compared byte for byte.
bool WildcardMatch(const std::string &pattern, const std::string &name) {
  const std::string p = pattern == "*.*" ? std::string("*") : pattern;
  std::size_t pi = 0, ni = 0, starP = std::string::npos, starN = 0;
  while (ni < name.size()) {
    if (pi < p.size() && (p[pi] == '?' || p[pi] == name[ni])) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == '*') {
      starP = pi++;
      starN = ni;
    } else if (starP != std::string::npos) {
      pi = starP + 1;
      ni = ++starN;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

namespace fs = std::filesystem;

// Names in one folder, sorted so that the order does not depend on the file system.
std::vector<fs::directory_entry> ListFolder(const std::string &dir) {
  std::vector<fs::directory_entry> entries;
  std::error_code ec;
  fs::directory_iterator it(dir.empty() ? fs::path(".") : fs::path(dir), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) entries.push_back(*it);
  std::sort(entries.begin(), entries.end(), [](const fs::directory_entry &a, const fs::directory_entry &b) {
    return a.path().filename().string() < b.path().filename().string();
  });
  return entries;
}

// Every matching entry of one folder that is no directory, hidden files included.
void GatherFiles(const std::string &dir, const std::string &mask, std::vector<std::string> &out) {
  for (const auto &e : ListFolder(dir)) {
    const std::string name = e.path().filename().string();
    std::error_code ec;
    if (e.is_directory(ec)) continue;
    if (WildcardMatch(mask, name)) out.push_back(dir + name);
  }
}

// Every subfolder, depth first, each before its own subfolders. Links to
// folders are not followed, so a loop of links cannot recurse for ever.
void GatherFolders(const std::string &dir, std::vector<std::string> &out) {
  for (const auto &e : ListFolder(dir)) {
    std::error_code ec;
    if (!e.is_directory(ec) || e.is_symlink(ec)) continue;
    const std::string sub = dir + e.path().filename().string() + "/";
    out.push_back(sub);
    GatherFolders(sub, out);
  }
}

void CheckLength16(const std::string &s, const char *what) {
  if (s.size() > 0xFFFF) throw EZipFileSizeError(std::string("Zip entry ") + what + " longer than 65535 bytes.");
}

}  // namespace

// ---- Free functions ----------------------------------------------------------

std::uint32_t ZipCrc32(const std::uint8_t *data, std::size_t size) {
  uLong crc = crc32(0L, Z_NULL, 0);
  while (size > 0) {
    const uInt chunk = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
    crc = crc32(crc, data, chunk);
    data += chunk;
    size -= chunk;
  }
  return static_cast<std::uint32_t>(crc);
}

TZipDateTime DosToZipDateTime(std::uint32_t dosTimeDate) {
  const std::uint32_t t = dosTimeDate & 0xFFFF;
  const std::uint32_t d = dosTimeDate >> 16;
  TZipDateTime r;
  r.Year = static_cast<int>(d >> 9) + 1980;
  r.Month = static_cast<int>((d >> 5) & 0x0F);
  r.Day = static_cast<int>(d & 0x1F);
  r.Hour = static_cast<int>(t >> 11);
  r.Minute = static_cast<int>((t >> 5) & 0x3F);
  r.Second = static_cast<int>(t & 0x1F) * 2;
  if (!ValidDate(r.Year, r.Month, r.Day)) throw EZipDateTimeError("Invalid argument to date encode.");
  if (!ValidTime(r.Hour, r.Minute, r.Second)) throw EZipDateTimeError("Invalid argument to time encode.");
  return r;
}

std::uint32_t ZipDateTimeToDos(const TZipDateTime &v) {
  if (v.Year < 1980 || v.Year > 2107 || !ValidDate(v.Year, v.Month, v.Day))
    throw EZipDateTimeError("Invalid argument to date encode.");
  if (!ValidTime(v.Hour, v.Minute, v.Second)) throw EZipDateTimeError("Invalid argument to time encode.");
  const std::uint32_t date = (static_cast<std::uint32_t>(v.Year - 1980) << 9) |
                             (static_cast<std::uint32_t>(v.Month) << 5) | static_cast<std::uint32_t>(v.Day);
  const std::uint32_t time = (static_cast<std::uint32_t>(v.Hour) << 11) | (static_cast<std::uint32_t>(v.Minute) << 5) |
                             static_cast<std::uint32_t>(v.Second / 2);
  return (date << 16) | time;
}

TZipDateTime ZipDateTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  TZipDateTime r;
  r.Year = tm.tm_year + 1900;
  r.Month = tm.tm_mon + 1;
  r.Day = tm.tm_mday;
  r.Hour = tm.tm_hour;
  r.Minute = tm.tm_min;
  r.Second = std::min(tm.tm_sec, 59);  // a leap second counts as 59
  return r;
}

// ---- Reader ------------------------------------------------------------------

void TZipFile::CheckIndex(int Index) const {
  if (Index < 0 || Index >= Count()) throw std::runtime_error("Index out of range.");
}

void TZipFile::MatchCentralDirectory() {
  // One central entry per local entry, same index; the fields are public, so a
  // caller may have broken that. A missing central entry is an empty slot, as
  // after loading an archive with fewer central headers than local entries.
  if (CentralDirectory.size() != Files.size()) CentralDirectory.resize(Files.size());
}

void TZipFile::LoadFromStream(TMemoryStream &ZipStream) {
  Files.clear();
  CentralDirectory.clear();
  EndOfCentralDirectory = TEndOfCentralDir{};
  ZipFileComment.clear();

  // From the start, in steps of 4 bytes, up to the first local header, or up
  // to the end record of an archive without entries: reading on through its
  // comment would lose the comment, and find an entry in it where it holds a
  // local header signature.
  ZipStream.Seek(0);
  std::uint32_t word = 0;
  do {
    if (ZipStream.Remaining() < 4) {
      word = 0;
      break;
    }
    word = ReadWord(ZipStream);
  } while (word != LocalFileHeaderSignature &&
           !(word == EndOfCentralDirSignature && EndRecordEndsTheStream(ZipStream)));
  const bool noEntries = word == EndOfCentralDirSignature;

  // Local entries, one after the other.
  while (word == LocalFileHeaderSignature) {
    Files.emplace_back();
    CentralDirectory.emplace_back();
    TLocalFile &f = Files.back();
    f.LocalFileHeaderSignature = word;
    std::uint8_t common[TCommonFileHeader::Size];
    ReadFixed(ZipStream, common);
    f.CommonFileHeader = ParseCommon(common);
    f.filename = ReadString(ZipStream, f.CommonFileHeader.FilenameLength);
    f.extrafield = ReadString(ZipStream, f.CommonFileHeader.ExtraFieldLength);
    f.CompressedData = ReadBytes(ZipStream, f.CommonFileHeader.CompressedSize);
    word = ReadWord(ZipStream);
  }

  // Central directory; the word after the last local entry is passed over when it is
  // no signature. Headers beyond the local entries are read and dropped. An
  // archive without entries has none: the current word is its end record.
  std::size_t central = 0;
  while (!noEntries) {
    if (word == CentralFileHeaderSignature) {
      TFileHeader h;
      h.CentralFileHeaderSignature = word;
      std::uint8_t fixed[TFileHeader::FixedSize - 4];
      ReadFixed(ZipStream, fixed);
      h.VersionMadeBy = Get16(fixed + 0);
      h.CommonFileHeader = ParseCommon(fixed + 2);
      h.FileCommentLength = Get16(fixed + 28);
      h.DiskNumberStart = Get16(fixed + 30);
      h.InternalFileAttributes = Get16(fixed + 32);
      h.ExternalFileAttributes = Get32(fixed + 34);
      h.RelativeOffsetOfLocalHeader = Get32(fixed + 38);
      h.filename = ReadString(ZipStream, h.CommonFileHeader.FilenameLength);
      h.extrafield = ReadString(ZipStream, h.CommonFileHeader.ExtraFieldLength);
      h.fileComment = ReadString(ZipStream, h.FileCommentLength);
      if (central < CentralDirectory.size()) CentralDirectory[central] = std::move(h);
      ++central;
    }
    word = ReadWord(ZipStream);
    if (word != CentralFileHeaderSignature) break;
  }

  // End record, when there is one.
  if (word == EndOfCentralDirSignature) {
    TEndOfCentralDir &e = EndOfCentralDirectory;
    e.EndOfCentralDirSignature = word;
    std::uint8_t fixed[TEndOfCentralDir::Size - 4];
    ReadFixed(ZipStream, fixed);
    e.NumberOfThisDisk = Get16(fixed + 0);
    e.NumberOfTheDiskWithTheStart = Get16(fixed + 2);
    e.TotalNumberOfEntriesOnThisDisk = Get16(fixed + 4);
    e.TotalNumberOfEntries = Get16(fixed + 6);
    e.SizeOfTheCentralDirectory = Get32(fixed + 8);
    e.OffsetOfStartOfCentralDirectory = Get32(fixed + 12);
    e.ZipfileCommentLength = Get16(fixed + 16);
    ZipFileComment = ReadString(ZipStream, e.ZipfileCommentLength);
  }
}

void TZipFile::LoadFromFile(const std::string &FileName) {
  TMemoryStream s;
  s.LoadFromFile(FileName);
  LoadFromStream(s);
}

std::string TZipFile::Name(int Index) const {
  CheckIndex(Index);
  return Files[static_cast<std::size_t>(Index)].filename;
}

TZipDateTime TZipFile::DateTime(int Index) const {
  CheckIndex(Index);
  return DosToZipDateTime(Files[static_cast<std::size_t>(Index)].CommonFileHeader.LastModFileTimeDate);
}

TBytes TZipFile::Uncompressed(int Index) const {
  CheckIndex(Index);
  const TLocalFile &f = Files[static_cast<std::size_t>(Index)];
  const std::uint32_t size = f.CommonFileHeader.UncompressedSize;
  if (size > MaxUncompressedSize)
    throw EZipFileSizeError("Zip entry \"" + f.filename + "\" is too large to extract (" + std::to_string(size) +
                            " bytes; the limit is " + std::to_string(MaxUncompressedSize) + ").");

  TBytes result;
  if (size > 0) {
    // The raw deflate data behind a zlib header; the Adler-32 trailer is never
    // reached because inflating stops once `size` bytes have come out. Deflate
    // expands at most about 1032 to 1, so the buffer starts at the smaller of
    // `size` and what the data can give, and grows only if more comes out: a
    // lying size costs no memory.
    static constexpr std::uint8_t zlibHeader[2] = {0x78, 0x9C};
    TInflater inf;
    if (inflateInit(&inf.zs) != Z_OK) throw EZipDecompressionError(ZlibMessage(inf.zs, Z_MEM_ERROR));
    inf.open = true;
    inf.zs.next_in = const_cast<Bytef *>(zlibHeader);
    inf.zs.avail_in = sizeof zlibHeader;
    bool dataFed = false;
    std::size_t produced = 0;
    const std::size_t plausible = f.CompressedData.size() * 1032 + 1024;
    result.resize(std::min<std::size_t>(size, plausible));
    while (produced < size) {
      if (produced == result.size()) result.resize(std::min<std::size_t>(size, result.size() * 2));
      if (inf.zs.avail_in == 0) {
        if (dataFed || f.CompressedData.empty()) break;  // input exhausted
        inf.zs.next_in = const_cast<Bytef *>(f.CompressedData.data());
        inf.zs.avail_in = static_cast<uInt>(f.CompressedData.size());
        dataFed = true;
      }
      inf.zs.next_out = result.data() + produced;
      inf.zs.avail_out = static_cast<uInt>(result.size() - produced);
      const int rc = inflate(&inf.zs, Z_NO_FLUSH);
      produced = result.size() - inf.zs.avail_out;
      if (rc == Z_STREAM_END || rc == Z_BUF_ERROR) break;
      if (rc != Z_OK) throw EZipDecompressionError(ZlibMessage(inf.zs, rc));
    }
    if (produced < size) result.clear();  // fewer bytes: the result is empty
  }

  if (ZipCrc32(result.data(), result.size()) != f.CommonFileHeader.Crc32)
    throw EZipFileCRCError("CRC Error in \"" + f.filename + "\".");
  return result;
}

// ---- Writer ------------------------------------------------------------------

void TZipFile::SetUncompressed(int Index, const TBytes &Value) {
  CheckIndex(Index);
  if (Value.size() > 0xFFFFFFFFu) throw EZipFileSizeError("Zip entry data larger than 4 GiB.");
  MatchCentralDirectory();
  TLocalFile &f = Files[static_cast<std::size_t>(Index)];
  TFileHeader &c = CentralDirectory[static_cast<std::size_t>(Index)];

  uLongf zlen = compressBound(static_cast<uLong>(Value.size()));
  TBytes z(zlen);
  const int rc = compress2(z.data(), &zlen, Value.data(), static_cast<uLong>(Value.size()), Z_DEFAULT_COMPRESSION);
  if (rc != Z_OK || zlen < 6) throw std::runtime_error(std::string("Zlib compression failed: ") + zError(rc));

  f.LocalFileHeaderSignature = LocalFileHeaderSignature;
  f.CompressedData.assign(z.begin() + 2, z.begin() + static_cast<std::ptrdiff_t>(zlen) - 4);
  TCommonFileHeader &h = f.CommonFileHeader;
  h.VersionNeededToExtract = 20;
  h.GeneralPurposeBitFlag = 0;
  h.CompressionMethod = 8;
  h.LastModFileTimeDate = ZipDateTimeToDos(ZipDateTimeNow());
  h.Crc32 = ZipCrc32(Value.data(), Value.size());
  h.CompressedSize = static_cast<std::uint32_t>(f.CompressedData.size());
  h.UncompressedSize = static_cast<std::uint32_t>(Value.size());
  h.FilenameLength = static_cast<std::uint16_t>(f.filename.size());
  h.ExtraFieldLength = static_cast<std::uint16_t>(f.extrafield.size());

  c.CentralFileHeaderSignature = CentralFileHeaderSignature;
  c.VersionMadeBy = 20;
  c.CommonFileHeader = h;
  c.FileCommentLength = 0;
  c.DiskNumberStart = 0;
  c.InternalFileAttributes = 0;
  c.RelativeOffsetOfLocalHeader = 0;
  c.filename = f.filename;
  c.extrafield = f.extrafield;
  c.fileComment.clear();
}

void TZipFile::SetName(int Index, const std::string &Value) {
  CheckIndex(Index);
  CheckLength16(Value, "name");
  MatchCentralDirectory();
  // The local length and the central copy of the name follow the name, so that
  // a save is consistent without a later store.
  TLocalFile &f = Files[static_cast<std::size_t>(Index)];
  TFileHeader &c = CentralDirectory[static_cast<std::size_t>(Index)];
  f.filename = Value;
  f.CommonFileHeader.FilenameLength = static_cast<std::uint16_t>(Value.size());
  c.filename = Value;
  c.CommonFileHeader.FilenameLength = static_cast<std::uint16_t>(Value.size());
}

void TZipFile::SetDateTime(int Index, const TZipDateTime &Value) {
  CheckIndex(Index);
  Files[static_cast<std::size_t>(Index)].CommonFileHeader.LastModFileTimeDate = ZipDateTimeToDos(Value);
}

void TZipFile::AddFileOld(const std::string &Name, std::uint32_t FAttribute) {
  CheckLength16(Name, "name");
  TLocalFile f;
  f.LocalFileHeaderSignature = LocalFileHeaderSignature;
  f.CommonFileHeader.VersionNeededToExtract = 20;
  f.CommonFileHeader.GeneralPurposeBitFlag = 0;
  f.CommonFileHeader.CompressionMethod = 8;
  f.CommonFileHeader.LastModFileTimeDate = ZipDateTimeToDos(ZipDateTimeNow());
  f.CommonFileHeader.FilenameLength = static_cast<std::uint16_t>(Name.size());
  f.filename = Name;

  TFileHeader c;
  c.CentralFileHeaderSignature = CentralFileHeaderSignature;
  c.VersionMadeBy = 20;
  c.CommonFileHeader = f.CommonFileHeader;
  c.ExternalFileAttributes = FAttribute;
  c.filename = Name;

  MatchCentralDirectory();
  Files.push_back(std::move(f));
  CentralDirectory.push_back(std::move(c));
}

void TZipFile::AddStream(const std::string &Name, TMemoryStream &AStream) {
  TBytes bytes = AStream.Bytes();
  AStream.Seek(AStream.Size());
  AddFileOld(Name, 0);
  SetUncompressed(Count() - 1, bytes);
}

void TZipFile::AddFile(const std::string &Name) {
  TMemoryStream s;
  s.LoadFromFile(Name);  // opened for reading only
  AddStream(Name, s);
}

void TZipFile::AddFiles(const std::string &Pattern, bool Recurse) {
  const std::size_t slash = Pattern.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : Pattern.substr(0, slash + 1);
  const std::string mask = slash == std::string::npos ? Pattern : Pattern.substr(slash + 1);

  std::vector<std::string> paths;
  GatherFiles(dir, mask, paths);
  if (Recurse) {
    std::vector<std::string> folders;
    GatherFolders(dir, folders);
    for (const auto &folder : folders) GatherFiles(folder, mask, paths);
  }
  for (const auto &p : paths) AddFile(p);
}

void TZipFile::SaveToStream(TMemoryStream &ZipStream) {
  // Every field is written with its held length, and the headers carry those
  // lengths, so what follows a header is always what the header says.
  MatchCentralDirectory();
  TBytes out;
  const std::size_t base = ZipStream.Position();

  // Local entries.
  for (std::size_t i = 0; i < Files.size(); ++i) {
    const TLocalFile &f = Files[i];
    const std::string name = Clip16(f.filename), extra = Clip16(f.extrafield);
    CentralDirectory[i].RelativeOffsetOfLocalHeader = static_cast<std::uint32_t>(base + out.size());
    Put32(out, f.LocalFileHeaderSignature);
    if (f.LocalFileHeaderSignature != LocalFileHeaderSignature) continue;
    TCommonFileHeader h = f.CommonFileHeader;
    h.FilenameLength = static_cast<std::uint16_t>(name.size());
    h.ExtraFieldLength = static_cast<std::uint16_t>(extra.size());
    h.CompressedSize = static_cast<std::uint32_t>(f.CompressedData.size());
    PutCommon(out, h);
    PutString(out, name);
    PutString(out, extra);
    out.insert(out.end(), f.CompressedData.begin(), f.CompressedData.end());
  }

  // Central directory.
  const std::size_t centralStart = out.size();
  for (const TFileHeader &c : CentralDirectory) {
    const std::string name = Clip16(c.filename), extra = Clip16(c.extrafield), comment = Clip16(c.fileComment);
    TCommonFileHeader h = c.CommonFileHeader;
    h.FilenameLength = static_cast<std::uint16_t>(name.size());
    h.ExtraFieldLength = static_cast<std::uint16_t>(extra.size());
    Put32(out, c.CentralFileHeaderSignature);
    Put16(out, c.VersionMadeBy);
    PutCommon(out, h);
    Put16(out, static_cast<std::uint16_t>(comment.size()));
    Put16(out, c.DiskNumberStart);
    Put16(out, c.InternalFileAttributes);
    Put32(out, c.ExternalFileAttributes);
    Put32(out, c.RelativeOffsetOfLocalHeader);
    PutString(out, name);
    PutString(out, extra);
    PutString(out, comment);
  }

  // End record and comment.
  TEndOfCentralDir &e = EndOfCentralDirectory;
  e.EndOfCentralDirSignature = EndOfCentralDirSignature;
  e.NumberOfThisDisk = 0;
  e.NumberOfTheDiskWithTheStart = 0;
  e.TotalNumberOfEntriesOnThisDisk = static_cast<std::uint16_t>(Count());
  e.TotalNumberOfEntries = static_cast<std::uint16_t>(Count());
  e.SizeOfTheCentralDirectory = static_cast<std::uint32_t>(out.size() - centralStart);
  e.OffsetOfStartOfCentralDirectory = static_cast<std::uint32_t>(base + centralStart);
  const std::string comment = Clip16(ZipFileComment);
  e.ZipfileCommentLength = static_cast<std::uint16_t>(comment.size());
  Put32(out, e.EndOfCentralDirSignature);
  Put16(out, e.NumberOfThisDisk);
  Put16(out, e.NumberOfTheDiskWithTheStart);
  Put16(out, e.TotalNumberOfEntriesOnThisDisk);
  Put16(out, e.TotalNumberOfEntries);
  Put32(out, e.SizeOfTheCentralDirectory);
  Put32(out, e.OffsetOfStartOfCentralDirectory);
  Put16(out, e.ZipfileCommentLength);
  PutString(out, comment);

  ZipStream.Write(out);
}

void TZipFile::SaveToFile(const std::string &FileName) {
  TMemoryStream s;
  SaveToStream(s);
  s.SaveToFile(FileName);
}
