#include "platform/RegFile.h"

#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <string_view>

namespace {

const char kHeader5[] = "Windows Registry Editor Version 5.00";
const char kHeader4[] = "REGEDIT4";

std::string Trim(const std::string &s) {
  const char *ws = " \t";
  std::size_t b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  std::size_t e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

void TrimRightInPlace(std::string &s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
}

bool StartsWithNoCase(const std::string &s, std::size_t pos, const char *prefix) {
  for (std::size_t i = 0; prefix[i]; ++i) {
    if (pos + i >= s.size()) return false;
    char a = s[pos + i], b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void SkipSpaces(const std::string &s, std::size_t &pos) {
  while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
}

// A quoted name or text with \\ and \" escapes; pos is on the opening quote.
// A backslash before any other character is kept as it stands.
bool ParseQuoted(const std::string &s, std::size_t &pos, std::string &out) {
  if (pos >= s.size() || s[pos] != '"') return false;
  ++pos;
  out.clear();
  while (pos < s.size()) {
    char c = s[pos++];
    if (c == '"') return true;
    if (c == '\\' && pos < s.size() && (s[pos] == '\\' || s[pos] == '"')) c = s[pos++];
    out += c;
  }
  return false;
}

std::string Quote(const std::string &s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

bool ParseHexList(const std::string &s, std::size_t pos, TRegBytes &out) {
  out.clear();
  SkipSpaces(s, pos);
  if (pos >= s.size()) return true;  // an empty list is valid
  for (;;) {
    SkipSpaces(s, pos);
    int hi = pos < s.size() ? HexDigit(s[pos]) : -1;
    int lo = pos + 1 < s.size() ? HexDigit(s[pos + 1]) : -1;
    if (hi < 0) return false;
    if (lo < 0) {  // a single digit byte
      out.push_back(std::uint8_t(hi));
      pos += 1;
    } else {
      out.push_back(std::uint8_t(hi * 16 + lo));
      pos += 2;
    }
    SkipSpaces(s, pos);
    if (pos >= s.size()) return true;
    if (s[pos] != ',') return false;
    ++pos;
    SkipSpaces(s, pos);
    if (pos >= s.size()) return true;  // a trailing comma
  }
}

// Parses one logical value line (continuations already joined).
bool ParseValueLine(const std::string &s, TRegValue &v) {
  std::size_t pos = 0;
  if (s.empty()) return false;
  if (s[0] == '@') {
    v.Name.clear();
    pos = 1;
  } else if (!ParseQuoted(s, pos, v.Name)) {
    return false;
  }
  SkipSpaces(s, pos);
  if (pos >= s.size() || s[pos] != '=') return false;
  ++pos;
  SkipSpaces(s, pos);
  if (pos < s.size() && s[pos] == '"') {
    std::string text;
    if (!ParseQuoted(s, pos, text)) return false;
    SkipSpaces(s, pos);
    if (pos != s.size()) return false;
    v.Type = kRegSz;
    v.Data = RegTextToData(text);
    return true;
  }
  if (StartsWithNoCase(s, pos, "dword:")) {
    pos += 6;
    std::string digits = Trim(s.substr(pos));
    if (digits.empty() || digits.size() > 8) return false;
    std::uint32_t n = 0;
    for (char c : digits) {
      int d = HexDigit(c);
      if (d < 0) return false;
      n = n * 16 + std::uint32_t(d);
    }
    v = TRegValue::Dword(v.Name, n);
    return true;
  }
  if (StartsWithNoCase(s, pos, "hex")) {
    pos += 3;
    std::uint32_t type = kRegBinary;
    if (pos < s.size() && s[pos] == '(') {
      std::size_t close = s.find(')', pos);
      if (close == std::string::npos || close == pos + 1 || close - pos - 1 > 8) return false;
      type = 0;
      for (std::size_t i = pos + 1; i < close; ++i) {
        int d = HexDigit(s[i]);
        if (d < 0) return false;
        type = type * 16 + std::uint32_t(d);
      }
      pos = close + 1;
    }
    if (pos >= s.size() || s[pos] != ':') return false;
    v.Type = type;
    return ParseHexList(s, pos + 1, v.Data);
  }
  return false;
}

bool IsHexValue(const std::string &line) {
  std::size_t eq = std::string::npos;
  std::size_t pos = 0;
  std::string name;
  if (!line.empty() && line[0] == '@')
    pos = 1;
  else if (!ParseQuoted(line, pos, name))
    return false;
  SkipSpaces(line, pos);
  if (pos >= line.size() || line[pos] != '=') return false;
  eq = pos + 1;
  SkipSpaces(line, eq);
  return StartsWithNoCase(line, eq, "hex");
}

std::string RootAlias(const std::string &first) {
  std::string f = RegFoldCase(first);
  if (f == "hkcu") return "HKEY_CURRENT_USER";
  if (f == "hklm") return "HKEY_LOCAL_MACHINE";
  if (f == "hkcr") return "HKEY_CLASSES_ROOT";
  if (f == "hku") return "HKEY_USERS";
  return first;
}

std::vector<std::string> SplitPath(const std::string &path) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : path) {
    if (c == '\\') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

bool IsUnder(const std::string &foldedKey, const std::string &foldedParent) {
  return foldedKey.size() > foldedParent.size() + 1 && foldedKey.compare(0, foldedParent.size(), foldedParent) == 0 &&
         foldedKey[foldedParent.size()] == '\\';
}

// Qt's converters take a byte order mark at the start of a text for a mark and
// drop it. A name or a value is no file: a leading U+FEFF is part of it, and
// a name must fold the same alone as inside a key path.
QString FromUtf8(const std::string &utf8) {
  QStringDecoder decoder(QStringConverter::Utf8,
                         QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
  return decoder(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
}

QString FromUtf16(const std::u16string &units) {
  return QString(reinterpret_cast<const QChar *>(units.data()), qsizetype(units.size()));
}

}  // namespace

TRegValue TRegValue::Text(const std::string &name, const std::string &utf8, std::uint32_t type) {
  return TRegValue{name, type, RegTextToData(utf8)};
}

TRegValue TRegValue::Dword(const std::string &name, std::uint32_t value) {
  return TRegValue{
      name,
      kRegDword,
      {std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16), std::uint8_t(value >> 24)}};
}

TRegValue TRegValue::Binary(const std::string &name, const TRegBytes &data, std::uint32_t type) {
  return TRegValue{name, type, data};
}

TRegBytes RegTextToData(const std::string &utf8) {
  QString s = FromUtf8(utf8);
  TRegBytes out;
  out.reserve(std::size_t(s.size()) * 2 + 2);
  for (QChar c : s) {
    out.push_back(std::uint8_t(c.unicode() & 0xFF));
    out.push_back(std::uint8_t(c.unicode() >> 8));
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

std::string RegDataToText(const TRegBytes &data) {
  std::u16string units;
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    char16_t u = char16_t(data[i] | (data[i + 1] << 8));
    if (u == 0) break;
    units.push_back(u);
  }
  QByteArray utf8 = FromUtf16(units).toUtf8();
  return std::string(utf8.constData(), std::size_t(utf8.size()));
}

std::optional<std::uint32_t> RegDataToDword(const TRegBytes &data) {
  if (data.size() != 4) return std::nullopt;
  return data[0] | (data[1] << 8) | (data[2] << 16) | (std::uint32_t(data[3]) << 24);
}

std::string RegFoldCase(const std::string &utf8) {
  bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return (unsigned char)c < 0x80; });
  if (ascii) {
    std::string out = utf8;
    for (char &c : out)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
  }
  QByteArray folded = FromUtf8(utf8).toCaseFolded().toUtf8();
  return std::string(folded.constData(), std::size_t(folded.size()));
}

std::string RegNormalKeyPath(const std::string &path) {
  std::vector<std::string> parts = SplitPath(path);
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '\\';
    out += i == 0 ? RootAlias(parts[i]) : parts[i];
  }
  return out;
}

bool RegNameIsWritable(const std::string &name) {
  return name.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

namespace {

const std::uint32_t kMaxText = std::numeric_limits<std::uint32_t>::max();

// FNV-1a: a quick first test of a section's key or a value's name.
std::uint32_t Hash(const std::string &s) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : s) h = (h ^ c) * 16777619u;
  return h;
}

// One physical line: its text [Begin, End) and where the next line starts.
// LF, CRLF and a lone CR all end a line.
struct TLineSpan {
  std::size_t Begin, End, Next;
};

TLineSpan LineAt(std::string_view text, std::size_t pos) {
  std::size_t end = pos;
  while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
  std::size_t next = end;
  if (next < text.size()) next += text[next] == '\r' && next + 1 < text.size() && text[next + 1] == '\n' ? 2 : 1;
  return {pos, end, next};
}

std::string_view TrimView(std::string_view s) {
  std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// The key of a section line (trimmed, starting with "["), normalised; empty
// for a line that names none ("[]", "[-...]" which deletes a key, no "]").
std::string SectionLineKey(std::string_view t) {
  if (t.size() < 2 || t.back() != ']') return {};
  std::string inner(t.substr(1, t.size() - 2));
  if (inner.empty() || inner[0] == '-') return {};
  return RegNormalKeyPath(inner);
}

// A value's logical line, from its first line at pos: a hex list goes on into
// the next line while the text so far ends in a backslash, but never into a
// section line. The lines are appended in place, so a list of many lines costs
// linear time. Returns the position behind the last line taken and counts the
// lines in lines. logical keeps a backslash that no further line followed.
std::size_t JoinValueLines(std::string_view text, std::size_t pos, std::string &logical, int &lines) {
  TLineSpan line = LineAt(text, pos);
  lines = 1;
  logical.assign(TrimView(text.substr(line.Begin, line.End - line.Begin)));
  if (!IsHexValue(logical)) return line.Next;
  while (!logical.empty() && logical.back() == '\\' && line.Next < text.size()) {
    TLineSpan next = LineAt(text, line.Next);
    std::string_view t = TrimView(text.substr(next.Begin, next.End - next.Begin));
    if (!t.empty() && t[0] == '[') break;
    logical.pop_back();
    logical.append(t);
    TrimRightInPlace(logical);
    line = next;
    ++lines;
  }
  return line.Next;
}

// How many further lines a logical value line would still take in: one per
// backslash at its end (a blank line takes one and adds nothing).
std::size_t PendingContinuations(const std::string &logical) {
  std::size_t n = 0;
  for (auto it = logical.rbegin(); it != logical.rend() && (*it == '\\' || *it == ' ' || *it == '\t'); ++it)
    n += *it == '\\';
  return n;
}

bool ParseLogicalValue(std::string logical, TRegValue &v) {
  if (!logical.empty() && logical.back() == '\\') logical.pop_back();
  return ParseValueLine(Trim(logical), v);
}

// The line end that ends the text before pos; empty when none does.
std::string EolBefore(const std::string &text, std::size_t pos) {
  if (pos == 0) return {};
  if (text[pos - 1] == '\n') return pos >= 2 && text[pos - 2] == '\r' ? "\r\n" : "\n";
  if (text[pos - 1] == '\r') return "\r";
  return {};
}

bool KeyPathIsWritable(const std::string &normal) {
  return !normal.empty() && normal[0] != '-' && RegNameIsWritable(normal);
}

std::string FormatValue(const TRegValue &value, const std::string &eol) {
  std::string head = (value.Name.empty() ? std::string("@") : Quote(value.Name)) + "=";
  if (value.Type == kRegSz) {
    std::string text = RegDataToText(value.Data);
    bool plain = RegTextToData(text) == value.Data &&
                 std::none_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x20; });
    if (plain) return head + Quote(text) + eol;
  }
  if (const std::optional<std::uint32_t> n = value.Type == kRegDword ? RegDataToDword(value.Data) : std::nullopt) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "dword:%08x", *n);
    return head + buf + eol;
  }
  // Everything else, and texts that a quoted line cannot carry (line breaks,
  // control characters), as a hex list wrapped like the registry editor does.
  char buf[24];
  if (value.Type == kRegBinary)
    std::snprintf(buf, sizeof buf, "hex:");
  else
    std::snprintf(buf, sizeof buf, "hex(%x):", unsigned(value.Type));
  std::string out;
  std::string cur = head + buf;
  for (std::size_t i = 0; i < value.Data.size(); ++i) {
    char byte[4];
    std::snprintf(byte, sizeof byte, "%02x", unsigned(value.Data[i]));
    std::string token = std::string(byte) + (i + 1 < value.Data.size() ? "," : "");
    if (cur.size() + token.size() > 78) {
      out += cur + "\\" + eol;
      cur = "  ";
    }
    cur += token;
  }
  return out + cur + eol;
}

}  // namespace

TRegDocument TRegDocument::Parse(std::string fileBytes, const TBadLineLog &log) {
  TRegDocument doc;
  if (fileBytes.size() >= 2 && (unsigned char)fileBytes[0] == 0xFF && (unsigned char)fileBytes[1] == 0xFE) {
    doc.fEncoding = enUtf16LeBom;
    std::u16string units;
    units.reserve(fileBytes.size() / 2);
    for (std::size_t i = 2; i + 1 < fileBytes.size(); i += 2)
      units.push_back(char16_t((unsigned char)fileBytes[i] | ((unsigned char)fileBytes[i + 1] << 8)));
    std::string().swap(fileBytes);
    QByteArray utf8 = FromUtf16(units).toUtf8();
    std::u16string().swap(units);
    doc.fText.assign(utf8.constData(), std::size_t(utf8.size()));
  } else if (fileBytes.size() >= 3 && fileBytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    doc.fEncoding = enUtf8Bom;
    fileBytes.erase(0, 3);
    doc.fText = std::move(fileBytes);
  } else {
    doc.fText = std::move(fileBytes);
  }
  if (doc.fText.size() > kMaxText) throw std::length_error("The settings text is too large");
  doc.Index(log);
  return doc;
}

void TRegDocument::Index(const TBadLineLog &log) {
  fEntries.clear();
  fEol.clear();
  const std::string_view text(fText);
  bool inSection = false;  // the lines so far belong to a readable section
  bool seenContent = false;
  int lineNumber = 1;
  std::string logical;
  for (std::size_t pos = 0; pos < text.size();) {
    const TLineSpan line = LineAt(text, pos);
    if (fEol.empty() && line.End < line.Next)
      fEol = line.Next - line.End == 2 ? "\r\n" : text[line.End] == '\r' ? "\r" : "\n";
    const std::string_view t = TrimView(text.substr(line.Begin, line.End - line.Begin));
    std::size_t next = line.Next;
    int lines = 1;
    bool bad = false;
    if (t.empty() || t[0] == ';') {
      // blank lines and comments are only kept in the text
    } else if (!seenContent && (t == kHeader5 || t == kHeader4)) {
      seenContent = true;
    } else if (t[0] == '[') {
      seenContent = true;
      const std::string key = SectionLineKey(t);
      if (!key.empty()) {
        fEntries.push_back(TEntry{std::uint32_t(pos), std::uint32_t(next), Hash(RegFoldCase(key)), ekSection});
        inSection = true;
      } else {
        bad = true;
        if (inSection) fEntries.push_back(TEntry{std::uint32_t(pos), std::uint32_t(next), 0, ekNoSection});
        inSection = false;
      }
    } else if (t[0] == '"' || t[0] == '@') {
      seenContent = true;
      next = JoinValueLines(text, pos, logical, lines);
      TRegValue v;
      if (inSection && ParseLogicalValue(logical, v))
        fEntries.push_back(TEntry{std::uint32_t(pos), std::uint32_t(next), Hash(RegFoldCase(v.Name)), ekValue});
      else
        bad = true;
    } else {
      seenContent = true;
      bad = true;
    }
    if (bad && log) log(lineNumber, std::string(text.substr(line.Begin, line.End - line.Begin)));
    lineNumber += lines;
    pos = next;
  }
}

std::string TRegDocument::Serialize() const {
  if (fEncoding == enUtf8Bom) return "\xEF\xBB\xBF" + fText;
  if (fEncoding == enUtf8) return fText;
  // Back unit for unit as read: the text came from UTF-16, and what edits add
  // is UTF-8. Only what UTF-8 cannot carry is lost: an unpaired surrogate
  // (read as U+FFFD) and an odd last byte.
  const QString units = FromUtf8(fText);
  std::string out = "\xFF\xFE";
  out.reserve(2 + std::size_t(units.size()) * 2);
  for (const QChar c : units) {
    out += char(c.unicode() & 0xFF);
    out += char(c.unicode() >> 8);
  }
  return out;
}

std::string TRegDocument::DefaultEol() const { return fEol.empty() ? "\n" : fEol; }

std::string TRegDocument::SectionPath(const TEntry &e) const {
  const TLineSpan line = LineAt(fText, e.Begin);
  return SectionLineKey(TrimView(std::string_view(fText).substr(line.Begin, line.End - line.Begin)));
}

TRegValue TRegDocument::DecodeValue(const TEntry &e, std::size_t *pendingContinuations) const {
  std::string logical;
  int lines = 0;
  JoinValueLines(std::string_view(fText).substr(0, e.End), e.Begin, logical, lines);
  if (pendingContinuations) *pendingContinuations = PendingContinuations(logical);
  TRegValue v;
  ParseLogicalValue(std::move(logical), v);
  return v;
}

bool TRegDocument::SectionIs(const TEntry &e, const std::string &foldedKey, std::uint32_t hash) const {
  return e.Kind == ekSection && e.Hash == hash && RegFoldCase(SectionPath(e)) == foldedKey;
}

bool TRegDocument::KeyExists(const std::string &keyPath) const {
  std::string key = RegFoldCase(RegNormalKeyPath(keyPath));
  if (key.find('\\') == std::string::npos) return !key.empty();  // a hive's root always exists
  for (const TEntry &e : fEntries) {
    if (e.Kind != ekSection) continue;
    std::string have = RegFoldCase(SectionPath(e));
    if (have == key || IsUnder(have, key)) return true;
  }
  return false;
}

std::ptrdiff_t TRegDocument::FindEntry(const std::string &foldedKey, const std::string &foldedName) const {
  const std::uint32_t keyHash = Hash(foldedKey), nameHash = Hash(foldedName);
  std::ptrdiff_t found = -1;
  bool inKey = false;
  for (std::size_t i = 0; i < fEntries.size(); ++i) {
    const TEntry &e = fEntries[i];
    if (e.Kind != ekValue)
      inKey = SectionIs(e, foldedKey, keyHash);
    else if (inKey && e.Hash == nameHash && RegFoldCase(DecodeValue(e).Name) == foldedName)
      found = std::ptrdiff_t(i);
  }
  return found;
}

std::optional<TRegValue> TRegDocument::FindValue(const std::string &keyPath, const std::string &name) const {
  std::ptrdiff_t at = FindEntry(RegFoldCase(RegNormalKeyPath(keyPath)), RegFoldCase(name));
  if (at < 0) return std::nullopt;
  return DecodeValue(fEntries[std::size_t(at)]);
}

std::vector<TRegValue> TRegDocument::Values(const std::string &keyPath) const {
  std::string key = RegFoldCase(RegNormalKeyPath(keyPath));
  const std::uint32_t keyHash = Hash(key);
  std::vector<TRegValue> out;
  std::map<std::string, std::size_t> index;
  bool inKey = false;
  for (const TEntry &e : fEntries) {
    if (e.Kind != ekValue) {
      inKey = SectionIs(e, key, keyHash);
      continue;
    }
    if (!inKey) continue;
    TRegValue v = DecodeValue(e);
    std::string folded = RegFoldCase(v.Name);
    auto found = index.find(folded);
    if (found == index.end()) {
      index[folded] = out.size();
      out.push_back(std::move(v));
    } else {  // a later line wins, the first spelling and place stay
      out[found->second].Type = v.Type;
      out[found->second].Data = std::move(v.Data);
    }
  }
  return out;
}

std::vector<std::string> TRegDocument::SubKeyNames(const std::string &keyPath) const {
  std::string normal = RegNormalKeyPath(keyPath);
  std::string key = RegFoldCase(normal);
  std::size_t depth = SplitPath(normal).size();
  std::vector<std::string> out;
  std::set<std::string> folded;  // a key with many subkeys must not cost quadratic time
  for (const TEntry &e : fEntries) {
    if (e.Kind != ekSection) continue;
    std::string path = SectionPath(e);
    if (!IsUnder(RegFoldCase(path), key)) continue;
    std::string name = SplitPath(path)[depth];
    if (folded.insert(RegFoldCase(name)).second) out.push_back(name);
  }
  return out;
}

std::string TRegDocument::DisplayKeyPath(const std::string &normalPath) const {
  // Components that exist already keep the spelling they have in the file.
  std::vector<std::string> parts = SplitPath(normalPath);
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::string name = parts[i];
    std::string prefix = RegFoldCase(out);
    for (const TEntry &e : fEntries) {
      if (e.Kind != ekSection) continue;
      std::string path = SectionPath(e);
      std::vector<std::string> have = SplitPath(path);
      if (have.size() <= i || RegFoldCase(have[i]) != RegFoldCase(name)) continue;
      if (i == 0 || RegFoldCase(path).compare(0, prefix.size(), prefix) == 0) {
        name = have[i];
        break;
      }
    }
    if (i) out += '\\';
    out += name;
  }
  return out;
}

void TRegDocument::AppendSection(const std::string &normalPath) {
  const std::string section = "[" + DisplayKeyPath(normalPath) + "]";
  const std::string eol = DefaultEol();
  if (fText.empty())
    fText = kHeader5 + eol;
  else if (EolBefore(fText, fText.size()).empty())
    fText += eol;
  // A blank line before the section, unless the last line is blank already or
  // ends in a backslash: a hex list would take the blank line in, where the
  // section line ends it as the end of the file did. The blank line repeats
  // the line end before it: a lone CR and an LF after it would read as one.
  const std::string last = EolBefore(fText, fText.size());
  const std::size_t lastEnd = fText.size() - last.size();
  std::size_t lastBegin = lastEnd;
  while (lastBegin > 0 && fText[lastBegin - 1] != '\n' && fText[lastBegin - 1] != '\r') --lastBegin;
  const std::string_view lastLine = TrimView(std::string_view(fText).substr(lastBegin, lastEnd - lastBegin));
  if (!lastLine.empty() && lastLine.back() != '\\') fText += last;
  fText += section + eol;
  Index({});
}

bool TRegDocument::SetValue(const std::string &keyPath, const TRegValue &value) {
  const std::string normal = RegNormalKeyPath(keyPath);
  if (!KeyPathIsWritable(normal) || !RegNameIsWritable(value.Name)) return false;
  const std::string key = RegFoldCase(normal);
  // An existing value: replace the lines of the one that counts, keeping its
  // spelling and its line end.
  if (std::ptrdiff_t at = FindEntry(key, RegFoldCase(value.Name)); at >= 0) {
    const TEntry e = fEntries[std::size_t(at)];
    TRegValue kept = value;
    kept.Name = DecodeValue(e).Name;
    const std::string ownEol = EolBefore(fText, e.End);
    std::string lines = FormatValue(kept, ownEol.empty() ? DefaultEol() : ownEol);
    if (ownEol.empty()) lines.resize(lines.size() - DefaultEol().size());
    fText.replace(e.Begin, e.End - e.Begin, lines);
    Index({});
    return true;
  }
  // A new value goes behind the last value of the key's last section.
  const std::ptrdiff_t sectionAt = KeySection(normal);
  if (sectionAt < 0) return false;
  std::size_t lastValue = std::size_t(sectionAt);
  for (std::size_t i = lastValue + 1; i < fEntries.size() && fEntries[i].Kind == ekValue; ++i) lastValue = i;
  InsertLines(fEntries[lastValue].End, FormatValue(value, DefaultEol()));
  return true;
}

std::ptrdiff_t TRegDocument::KeySection(const std::string &normalPath) {
  const std::string key = RegFoldCase(normalPath);
  const std::uint32_t keyHash = Hash(key);
  auto last = [&] {
    std::ptrdiff_t at = -1;
    for (std::size_t i = 0; i < fEntries.size(); ++i)
      if (SectionIs(fEntries[i], key, keyHash)) at = std::ptrdiff_t(i);
    return at;
  };
  std::ptrdiff_t at = last();
  if (at < 0) {
    // A root, or a key that exists only through its subkeys, has none yet.
    AppendSection(normalPath);
    at = last();  // -1 when the section line did not read back as this key
  }
  return at;
}

void TRegDocument::ForEachSectionPiece(std::size_t sectionAt,
                                       const std::function<void(std::size_t, std::size_t, bool)> &visit) const {
  std::size_t j = sectionAt + 1;
  const std::size_t limit = [&] {
    for (std::size_t i = j; i < fEntries.size(); ++i)
      if (fEntries[i].Kind != ekValue) return std::size_t(fEntries[i].Begin);
    return fText.size();
  }();
  for (std::size_t pos = fEntries[sectionAt].End; pos < limit;) {
    if (j < fEntries.size() && fEntries[j].Kind == ekValue && fEntries[j].Begin == pos) {
      visit(pos, fEntries[j].End, true);
      pos = fEntries[j].End;
      ++j;
      continue;
    }
    const TLineSpan line = LineAt(fText, pos);
    visit(pos, line.Next, false);
    pos = line.Next;
  }
}

std::size_t TRegDocument::OpenContinuationsBefore(std::size_t pos) const {
  const std::size_t end = pos - EolBefore(fText, pos).size();
  std::size_t begin = end;
  while (begin > 0 && fText[begin - 1] != '\n' && fText[begin - 1] != '\r') --begin;
  const std::string_view last = TrimView(std::string_view(fText).substr(begin, end - begin));
  if (last.empty() || last.back() != '\\') return 0;
  // The last line of a value: its whole logical line decides.
  auto value = std::partition_point(fEntries.begin(), fEntries.end(), [&](const TEntry &e) { return e.End < pos; });
  std::size_t pending = 0;
  if (value != fEntries.end() && value->End == pos && value->Kind == ekValue)
    DecodeValue(*value, &pending);
  else
    pending = PendingContinuations(std::string(last));
  return pending;
}

void TRegDocument::InsertLines(std::size_t pos, const std::string &lines) {
  std::string prefix;
  if (pos > 0 && EolBefore(fText, pos).empty()) prefix = DefaultEol();  // the file's last line had no line end
  // Blank lines close a hex list left open before pos. They repeat the line
  // end before them: a lone CR and an LF behind it would read as one.
  const std::string closing = prefix.empty() ? EolBefore(fText, pos) : prefix;
  for (std::size_t n = OpenContinuationsBefore(pos); n > 0; --n) prefix += closing;
  fText.insert(pos, prefix + lines);
  Index({});
}

bool TRegDocument::DeleteValue(const std::string &keyPath, const std::string &name) {
  const std::string key = RegFoldCase(RegNormalKeyPath(keyPath));
  const std::uint32_t keyHash = Hash(key);
  const std::string folded = RegFoldCase(name);
  const std::uint32_t nameHash = Hash(folded);
  std::vector<TEntry> doomed;
  bool inKey = false;
  for (const TEntry &e : fEntries) {
    if (e.Kind != ekValue)
      inKey = SectionIs(e, key, keyHash);
    else if (inKey && e.Hash == nameHash && RegFoldCase(DecodeValue(e).Name) == folded)
      doomed.push_back(e);
  }
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) fText.erase(it->Begin, it->End - it->Begin);
  if (!doomed.empty()) Index({});
  return !doomed.empty();
}

bool TRegDocument::CreateKey(const std::string &keyPath) {
  const std::string normal = RegNormalKeyPath(keyPath);
  if (!KeyPathIsWritable(normal)) return false;
  if (!KeyExists(normal)) AppendSection(normal);
  return true;
}

bool TRegDocument::DeleteKey(const std::string &keyPath) {
  const std::string key = RegFoldCase(RegNormalKeyPath(keyPath));
  // Each section of the key or below it, up to the next section line.
  std::vector<std::pair<std::size_t, std::size_t>> doomed;
  for (std::size_t i = 0; i < fEntries.size(); ++i) {
    const TEntry &e = fEntries[i];
    if (e.Kind != ekSection) continue;
    const std::string have = RegFoldCase(SectionPath(e));
    if (have != key && !IsUnder(have, key)) continue;
    std::size_t end = fText.size();
    for (std::size_t j = i + 1; j < fEntries.size(); ++j)
      if (fEntries[j].Kind != ekValue) {
        end = fEntries[j].Begin;
        break;
      }
    doomed.emplace_back(e.Begin, end);
  }
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) fText.erase(it->first, it->second - it->first);
  if (!doomed.empty()) Index({});
  return !doomed.empty();
}

void TRegDocument::AddComment(const std::string &keyPath, const std::string &name,
                              const std::vector<std::string> &lines) {
  const std::string normal = RegNormalKeyPath(keyPath);
  if (lines.empty() || !KeyPathIsWritable(normal)) return;
  std::string text;
  for (const std::string &l : lines) {
    if (!RegNameIsWritable(l)) return;  // a line break would make more lines than asked for
    text += l + DefaultEol();
  }
  if (!name.empty())
    if (std::ptrdiff_t at = FindEntry(RegFoldCase(normal), RegFoldCase(name)); at >= 0) {
      fText.insert(fEntries[std::size_t(at)].Begin, text);
      Index({});
      return;
    }
  const std::ptrdiff_t sectionAt = KeySection(normal);
  if (sectionAt < 0) return;
  // Behind the last line of the key's last section that is not blank.
  std::size_t after = fEntries[std::size_t(sectionAt)].End;
  ForEachSectionPiece(std::size_t(sectionAt), [&](std::size_t begin, std::size_t next, bool isValue) {
    const TLineSpan line = LineAt(fText, begin);
    if (isValue || !TrimView(std::string_view(fText).substr(line.Begin, line.End - line.Begin)).empty()) after = next;
  });
  InsertLines(after, text);
}

int TRegDocument::DeleteComments(const std::string &keyPath, const std::string &prefix) {
  const std::string key = RegFoldCase(RegNormalKeyPath(keyPath));
  const std::uint32_t keyHash = Hash(key);
  std::vector<std::pair<std::size_t, std::size_t>> doomed;
  for (std::size_t i = 0; i < fEntries.size(); ++i) {
    if (!SectionIs(fEntries[i], key, keyHash)) continue;
    ForEachSectionPiece(i, [&](std::size_t begin, std::size_t next, bool isValue) {
      if (isValue) return;
      const TLineSpan line = LineAt(fText, begin);
      std::string_view t = std::string_view(fText).substr(line.Begin, line.End - line.Begin);
      t.remove_prefix(std::min(t.find_first_not_of(" \t"), t.size()));
      if (!t.empty() && t[0] == ';' && t.substr(0, prefix.size()) == prefix) doomed.emplace_back(begin, next);
    });
  }
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) fText.erase(it->first, it->second - it->first);
  if (!doomed.empty()) Index({});
  return int(doomed.size());
}
