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
// Without out the text is only checked. Plain runs are taken whole: a value of
// megabytes costs a copy, not a step per character.
bool ParseQuoted(const std::string &s, std::size_t &pos, std::string *out) {
  if (pos >= s.size() || s[pos] != '"') return false;
  ++pos;
  if (out) out->clear();
  const char *const begin = s.data(), *const end = begin + s.size();
  while (pos < s.size()) {
    const char *stop = begin + pos;
    while (stop < end && *stop != '"' && *stop != '\\') ++stop;
    if (out) out->append(begin + pos, stop);
    pos = std::size_t(stop - begin);
    if (pos >= s.size()) break;
    char c = s[pos++];
    if (c == '"') return true;
    if (pos < s.size() && (s[pos] == '\\' || s[pos] == '"')) c = s[pos++];
    if (out) *out += c;
  }
  return false;
}

bool ParseQuoted(const std::string &s, std::size_t &pos, std::string &out) { return ParseQuoted(s, pos, &out); }

std::string Quote(const std::string &s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// out may be null: the list is only checked.
bool ParseHexList(const std::string &s, std::size_t pos, TRegBytes *out) {
  if (out) out->clear();
  SkipSpaces(s, pos);
  if (pos >= s.size()) return true;  // an empty list is valid
  for (;;) {
    SkipSpaces(s, pos);
    int hi = pos < s.size() ? HexDigit(s[pos]) : -1;
    int lo = pos + 1 < s.size() ? HexDigit(s[pos + 1]) : -1;
    if (hi < 0) return false;
    if (lo < 0) {  // a single digit byte
      if (out) out->push_back(std::uint8_t(hi));
      pos += 1;
    } else {
      if (out) out->push_back(std::uint8_t(hi * 16 + lo));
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

// Parses one logical value line (continuations already joined). Without
// wantData only the name and the type are taken and the data is only checked:
// what indexing a file needs, without converting a big value it never reads.
bool ParseValueLine(const std::string &s, TRegValue &v, bool wantData) {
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
    if (!ParseQuoted(s, pos, wantData ? &text : nullptr)) return false;
    SkipSpaces(s, pos);
    if (pos != s.size()) return false;
    v.Type = kRegSz;
    if (wantData) v.Data = RegTextToData(text);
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
    return ParseHexList(s, pos + 1, wantData ? &v.Data : nullptr);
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

// A UTF-16 file is held as UTF-8 text so that one parser serves every file.
// The conversion must give every unit back as it was, for lines we do not own
// stay byte for byte: an unpaired surrogate, which UTF-8 has no code for, is
// held in the three bytes its number would take (as WTF-8 does), and comes
// back as the same unit.
void AppendCodePoint(std::string &out, std::uint32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

std::string Utf16ToText(std::string_view bytes, bool bigEndian) {
  const std::size_t count = bytes.size() / 2;
  const auto unit = [&](std::size_t i) {
    const unsigned a = (unsigned char)bytes[2 * i], b = (unsigned char)bytes[2 * i + 1];
    return bigEndian ? (a << 8 | b) : (b << 8 | a);
  };
  std::string text;
  text.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t u = unit(i);
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < count && unit(i + 1) >= 0xDC00 && unit(i + 1) < 0xE000) {
      AppendCodePoint(text, 0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
      ++i;
    } else {
      AppendCodePoint(text, u);
    }
  }
  return text;
}

// The inverse of Utf16ToText. What an edit adds is UTF-8 from the program; a
// byte that is no part of a code there becomes U+FFFD.
std::string TextToUtf16(std::string_view text, bool bigEndian) {
  std::string out;
  out.reserve(text.size() * 2);
  const auto put = [&](std::uint32_t u) {
    out += char(bigEndian ? u >> 8 : u & 0xFF);
    out += char(bigEndian ? u & 0xFF : u >> 8);
  };
  const auto cont = [&](std::size_t i) { return i < text.size() && ((unsigned char)text[i] & 0xC0) == 0x80; };
  for (std::size_t i = 0; i < text.size();) {
    const unsigned c = (unsigned char)text[i];
    const unsigned c1 = i + 1 < text.size() ? (unsigned char)text[i + 1] : 0;
    if (c < 0x80) {
      put(c);
      i += 1;
    } else if (c >= 0xC2 && c < 0xE0 && cont(i + 1)) {
      put((c & 0x1F) << 6 | (c1 & 0x3F));
      i += 2;
    } else if (c >= 0xE0 && c < 0xF0 && cont(i + 1) && cont(i + 2) && (c != 0xE0 || c1 >= 0xA0)) {
      put((c & 0x0F) << 12 | (c1 & 0x3F) << 6 | ((unsigned char)text[i + 2] & 0x3F));
      i += 3;
    } else if (c >= 0xF0 && c < 0xF5 && cont(i + 1) && cont(i + 2) && cont(i + 3) && (c != 0xF0 || c1 >= 0x90) &&
               (c != 0xF4 || c1 < 0x90)) {
      const std::uint32_t cp = (c & 0x07) << 18 | (c1 & 0x3F) << 12 | ((unsigned char)text[i + 2] & 0x3F) << 6 |
                               ((unsigned char)text[i + 3] & 0x3F);
      put(0xD800 + ((cp - 0x10000) >> 10));
      put(0xDC00 + ((cp - 0x10000) & 0x3FF));
      i += 4;
    } else {
      put(0xFFFD);
      i += 1;
    }
  }
  return out;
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
  const char *p = text.data() + pos, *const last = text.data() + text.size();
  while (p < last && *p != '\n' && *p != '\r') ++p;
  std::size_t end = std::size_t(p - text.data());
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

bool ParseLogicalValue(std::string logical, TRegValue &v, bool wantData = true) {
  if (!logical.empty() && logical.back() == '\\') logical.pop_back();
  return ParseValueLine(Trim(logical), v, wantData);
}

// The first line end of the text; empty when there is none.
std::string FirstEol(std::string_view text) {
  const std::size_t at = text.find_first_of("\r\n");
  if (at == std::string_view::npos) return {};
  if (text[at] == '\n') return "\n";
  return at + 1 < text.size() && text[at + 1] == '\n' ? "\r\n" : "\r";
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
  const auto startsWith = [&](const char *bom, std::size_t n) { return fileBytes.compare(0, n, bom, n) == 0; };
  if (startsWith("\xFF\xFE", 2) || startsWith("\xFE\xFF", 2)) {
    const bool bigEndian = fileBytes[0] == '\xFE';
    doc.fEncoding = bigEndian ? enUtf16BeBom : enUtf16LeBom;
    const std::string_view units = std::string_view(fileBytes).substr(2);
    // A last byte that makes no whole unit stays the file's last byte.
    if (units.size() % 2) doc.fTail = units.substr(units.size() - 1);
    doc.fText = Utf16ToText(units, bigEndian);
  } else if (startsWith("\xEF\xBB\xBF", 3)) {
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
  fEol = FirstEol(fText);
  Scan(0, false, fEntries, {}, log);
}

std::size_t TRegDocument::Scan(std::size_t pos, bool inSection, std::deque<TEntry> &entries,
                               const std::function<bool(std::size_t pos, bool inSection)> &stop,
                               const TBadLineLog &log) const {
  const std::string_view text(fText);
  // Only the first readable header line is one; a later one is a line we cannot read.
  bool seenContent = pos > 0;
  int lineNumber = 1;
  std::string logical;
  while (pos < text.size()) {
    if (stop && stop(pos, inSection)) break;
    const TLineSpan line = LineAt(text, pos);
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
        entries.push_back(TEntry{std::uint32_t(pos), std::uint32_t(next), Hash(RegFoldCase(key)), ekSection});
        inSection = true;
      } else {
        bad = true;
        if (inSection) entries.push_back(TEntry{std::uint32_t(pos), std::uint32_t(next), 0, ekNoSection});
        inSection = false;
      }
    } else if (t[0] == '"' || t[0] == '@') {
      seenContent = true;
      next = JoinValueLines(text, pos, logical, lines);
      TRegValue v;
      if (inSection && ParseLogicalValue(logical, v, false))
        entries.push_back(TEntry{std::uint32_t(pos), std::uint32_t(next), Hash(RegFoldCase(v.Name)), ekValue});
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
  return pos;
}

bool TRegDocument::MayGrow(const TEntry &e) const {
  // A last line without its line end takes in what is written behind it, and
  // a lone CR followed by an LF now reads as one line end.
  const char last = fText[e.End - 1];
  if (last != '\n' && last != '\r') return true;
  if (last == '\r' && e.End < fText.size() && fText[e.End] == '\n') return true;
  // A hex list whose last line ends in a backslash goes on into the next line.
  if (e.Kind != ekValue) return false;
  const TLineSpan line = LineAt(fText, [&] {
    std::size_t begin = e.End - EolBefore(fText, e.End).size();
    while (begin > e.Begin && fText[begin - 1] != '\n' && fText[begin - 1] != '\r') --begin;
    return begin;
  }());
  const std::string_view t = TrimView(std::string_view(fText).substr(line.Begin, line.End - line.Begin));
  return !t.empty() && t.back() == '\\';
}

std::string TRegDocument::ValueName(const TEntry &e) const {
  const TLineSpan line = LineAt(fText, e.Begin);
  const std::string first(TrimView(std::string_view(fText).substr(line.Begin, line.End - line.Begin)));
  std::string name;
  std::size_t pos = 0;
  if (first.empty() || first[0] == '@' || !ParseQuoted(first, pos, name)) return {};
  return name;
}

void TRegDocument::Erase(std::size_t begin, std::size_t end) {
  fText.erase(begin, end - begin);
  Reindex(begin, end, begin);
}

void TRegDocument::Reindex(std::size_t begin, std::size_t oldEnd, std::size_t newEnd) {
  fEol = FirstEol(fText);
  const std::int64_t delta = std::int64_t(newEnd) - std::int64_t(oldEnd);
  // The entries that start before the edit stand, but for the last one when
  // the edit begins inside it or may continue it: reading starts again there.
  std::size_t first = std::size_t(
      std::partition_point(fEntries.begin(), fEntries.end(), [&](const TEntry &e) { return e.Begin < begin; }) -
      fEntries.begin());
  std::size_t from = 0;
  if (first > 0) {
    const TEntry &last = fEntries[first - 1];
    if (last.End < begin || (last.End == begin && !MayGrow(last)))
      from = last.End;
    else
      from = fEntries[--first].Begin;
  }
  const bool inSection = first > 0 && fEntries[first - 1].Kind != ekNoSection;
  // Reading ends at the first entry behind the edit that reads as it did: one
  // that starts where a line is read, in the same state. All behind it only moves.
  std::size_t behind = first;
  while (behind < fEntries.size() && fEntries[behind].Begin < oldEnd) ++behind;
  std::deque<TEntry> fresh;
  Scan(from, inSection, fresh, [&](std::size_t pos, bool nowInSection) {
    if (pos < newEnd) return false;
    while (behind < fEntries.size() && std::int64_t(fEntries[behind].Begin) + delta < std::int64_t(pos)) ++behind;
    return behind < fEntries.size() && std::int64_t(fEntries[behind].Begin) + delta == std::int64_t(pos) &&
           (fEntries[behind].Kind == ekSection || nowInSection);
  });
  for (std::size_t i = behind; i < fEntries.size(); ++i) {
    fEntries[i].Begin = std::uint32_t(std::int64_t(fEntries[i].Begin) + delta);
    fEntries[i].End = std::uint32_t(std::int64_t(fEntries[i].End) + delta);
  }
  fEntries.erase(fEntries.begin() + std::ptrdiff_t(first), fEntries.begin() + std::ptrdiff_t(behind));
  fEntries.insert(fEntries.begin() + std::ptrdiff_t(first), fresh.begin(), fresh.end());
}

std::string TRegDocument::Serialize() const {
  switch (fEncoding) {
    case enUtf8: return fText;
    case enUtf8Bom: return "\xEF\xBB\xBF" + fText;
    case enUtf16LeBom: return "\xFF\xFE" + TextToUtf16(fText, false) + fTail;
    case enUtf16BeBom: return "\xFE\xFF" + TextToUtf16(fText, true) + fTail;
  }
  return fText;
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
    else if (inKey && e.Hash == nameHash && RegFoldCase(ValueName(e)) == foldedName)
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
  const std::size_t oldSize = fText.size();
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
  Reindex(oldSize, oldSize, fText.size());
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
    kept.Name = ValueName(e);
    const std::string ownEol = EolBefore(fText, e.End);
    std::string lines = FormatValue(kept, ownEol.empty() ? DefaultEol() : ownEol);
    if (ownEol.empty()) lines.resize(lines.size() - DefaultEol().size());
    fText.replace(e.Begin, e.End - e.Begin, lines);
    Reindex(e.Begin, e.End, e.Begin + lines.size());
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
  Reindex(pos, pos, pos + prefix.size() + lines.size());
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
    else if (inKey && e.Hash == nameHash && RegFoldCase(ValueName(e)) == folded)
      doomed.push_back(e);
  }
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) Erase(it->Begin, it->End);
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
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) Erase(it->first, it->second);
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
      const std::size_t pos = fEntries[std::size_t(at)].Begin;
      fText.insert(pos, text);
      Reindex(pos, pos, pos + text.size());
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
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) Erase(it->first, it->second);
  return int(doomed.size());
}
