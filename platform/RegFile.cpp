#include "platform/RegFile.h"

#include <QString>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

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

std::string TrimLeft(const std::string &s) {
  std::size_t b = s.find_first_not_of(" \t");
  return b == std::string::npos ? std::string() : s.substr(b);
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
  if (pos >= s.size()) return true; // an empty list is valid
  for (;;) {
    SkipSpaces(s, pos);
    int hi = pos < s.size() ? HexDigit(s[pos]) : -1;
    int lo = pos + 1 < s.size() ? HexDigit(s[pos + 1]) : -1;
    if (hi < 0) return false;
    if (lo < 0) { // a single digit byte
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
    if (pos >= s.size()) return true; // a trailing comma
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
  if (!line.empty() && line[0] == '@') pos = 1;
  else if (!ParseQuoted(line, pos, name)) return false;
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

} // namespace

TRegValue TRegValue::Text(const std::string &name, const std::string &utf8, std::uint32_t type) {
  return TRegValue{name, type, RegTextToData(utf8)};
}

TRegValue TRegValue::Dword(const std::string &name, std::uint32_t value) {
  return TRegValue{name, kRegDword,
                   {std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16), std::uint8_t(value >> 24)}};
}

TRegValue TRegValue::Binary(const std::string &name, const TRegBytes &data, std::uint32_t type) {
  return TRegValue{name, type, data};
}

TRegBytes RegTextToData(const std::string &utf8) {
  QString s = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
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
  QByteArray utf8 = QString::fromUtf16(units.data(), qsizetype(units.size())).toUtf8();
  return std::string(utf8.constData(), std::size_t(utf8.size()));
}

std::string RegFoldCase(const std::string &utf8) {
  bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return (unsigned char)c < 0x80; });
  if (ascii) {
    std::string out = utf8;
    for (char &c : out)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
  }
  QByteArray folded = QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).toCaseFolded().toUtf8();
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

TRegDocument TRegDocument::Parse(const std::string &fileBytes, const TBadLineLog &log) {
  TRegDocument doc;
  std::string text;
  if (fileBytes.size() >= 2 && (unsigned char)fileBytes[0] == 0xFF && (unsigned char)fileBytes[1] == 0xFE) {
    std::u16string units;
    for (std::size_t i = 2; i + 1 < fileBytes.size(); i += 2)
      units.push_back(char16_t((unsigned char)fileBytes[i] | ((unsigned char)fileBytes[i + 1] << 8)));
    QByteArray utf8 = QString::fromUtf16(units.data(), qsizetype(units.size())).toUtf8();
    text.assign(utf8.constData(), std::size_t(utf8.size()));
  } else if (fileBytes.size() >= 3 && fileBytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    doc.fBom = fileBytes.substr(0, 3);
    text = fileBytes.substr(3);
  } else {
    text = fileBytes;
  }
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    TLine line;
    if (nl == std::string::npos) {
      line.Text = text.substr(pos);
      pos = text.size();
    } else {
      line.Text = text.substr(pos, nl - pos);
      line.Eol = "\n";
      pos = nl + 1;
    }
    if (!line.Text.empty() && line.Text.back() == '\r') {
      line.Text.pop_back();
      line.Eol = "\r" + line.Eol;
    }
    doc.fLines.push_back(std::move(line));
  }
  doc.Index(log);
  return doc;
}

void TRegDocument::Index(const TBadLineLog &log) {
  fEntries.clear();
  std::string section;
  bool seenContent = false;
  for (std::size_t i = 0; i < fLines.size(); ++i) {
    TEntry e;
    e.First = e.Last = i;
    std::string t = Trim(fLines[i].Text);
    if (t.empty() || t[0] == ';') {
      e.Kind = ekOther;
    } else if (!seenContent && (t == kHeader5 || t == kHeader4)) {
      e.Kind = ekHeader;
    } else if (t[0] == '[') {
      e.StartsSection = true;
      std::string inner = t.back() == ']' ? t.substr(1, t.size() - 2) : std::string();
      std::string normal = RegNormalKeyPath(inner);
      if (inner.empty() || inner[0] == '-' || normal.empty()) {
        e.Kind = ekBad;
        section.clear();
      } else {
        e.Kind = ekSection;
        e.KeyDisplay = normal;
        section = RegFoldCase(normal);
      }
    } else if (t[0] == '"' || t[0] == '@') {
      std::string logical = TrimLeft(fLines[i].Text);
      if (IsHexValue(logical)) {
        // A hex list goes on while a line ends with a backslash. The lines are
        // appended in place: a list of many lines must cost linear time.
        TrimRightInPlace(logical);
        while (!logical.empty() && logical.back() == '\\' && e.Last + 1 < fLines.size()) {
          logical.pop_back();
          const std::string &next = fLines[++e.Last].Text;
          const std::size_t from = next.find_first_not_of(" \t");
          if (from != std::string::npos) logical.append(next, from, std::string::npos);
          TrimRightInPlace(logical);
        }
        if (!logical.empty() && logical.back() == '\\') logical.pop_back();
      }
      e.Kind = !section.empty() && ParseValueLine(Trim(logical), e.Value) ? ekValue : ekBad;
    } else {
      e.Kind = ekBad;
    }
    if (e.Kind != ekOther) seenContent = true;
    e.Key = section;
    if (e.Kind == ekBad && log) log(int(e.First) + 1, fLines[e.First].Text);
    i = e.Last;
    fEntries.push_back(std::move(e));
  }
}

std::string TRegDocument::Serialize() const {
  std::string out = fBom;
  for (const TLine &l : fLines) out += l.Text + l.Eol;
  return out;
}

bool TRegDocument::KeyExists(const std::string &keyPath) const {
  std::string key = RegFoldCase(RegNormalKeyPath(keyPath));
  if (key.find('\\') == std::string::npos) return !key.empty(); // a hive's root always exists
  for (const TEntry &e : fEntries)
    if (e.Kind == ekSection && (e.Key == key || IsUnder(e.Key, key))) return true;
  return false;
}

const TRegValue *TRegDocument::FindValue(const std::string &keyPath, const std::string &name) const {
  std::string key = RegFoldCase(RegNormalKeyPath(keyPath));
  std::string folded = RegFoldCase(name);
  for (auto it = fEntries.rbegin(); it != fEntries.rend(); ++it)
    if (it->Kind == ekValue && it->Key == key && RegFoldCase(it->Value.Name) == folded) return &it->Value;
  return nullptr;
}

std::vector<TRegValue> TRegDocument::Values(const std::string &keyPath) const {
  std::string key = RegFoldCase(RegNormalKeyPath(keyPath));
  std::vector<TRegValue> out;
  std::map<std::string, std::size_t> index;
  for (const TEntry &e : fEntries) {
    if (e.Kind != ekValue || e.Key != key) continue;
    std::string folded = RegFoldCase(e.Value.Name);
    auto found = index.find(folded);
    if (found == index.end()) {
      index[folded] = out.size();
      out.push_back(e.Value);
    } else { // a later line wins, the first spelling and place stay
      out[found->second].Type = e.Value.Type;
      out[found->second].Data = e.Value.Data;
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
    if (e.Kind != ekSection || !IsUnder(e.Key, key)) continue;
    std::string name = SplitPath(e.KeyDisplay)[depth];
    if (!folded.insert(RegFoldCase(name)).second) continue;
    out.push_back(name);
  }
  return out;
}

std::string TRegDocument::DefaultEol() const {
  for (const TLine &l : fLines)
    if (!l.Eol.empty()) return l.Eol;
  return "\n";
}

void TRegDocument::EnsureLastLineEnds() {
  if (!fLines.empty() && fLines.back().Eol.empty()) fLines.back().Eol = DefaultEol();
}

void TRegDocument::ReplaceLines(std::size_t first, std::size_t last, const std::vector<TLine> &lines) {
  fLines.erase(fLines.begin() + std::ptrdiff_t(first), fLines.begin() + std::ptrdiff_t(last) + 1);
  fLines.insert(fLines.begin() + std::ptrdiff_t(first), lines.begin(), lines.end());
  Index({});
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
      std::vector<std::string> have = SplitPath(e.KeyDisplay);
      if (have.size() <= i || RegFoldCase(have[i]) != RegFoldCase(name)) continue;
      if (i == 0 || e.Key.compare(0, prefix.size(), prefix) == 0) {
        name = have[i];
        break;
      }
    }
    if (i) out += '\\';
    out += name;
  }
  return out;
}

std::vector<TRegDocument::TLine> TRegDocument::FormatValue(const TRegValue &value, const std::string &eol) const {
  std::string head = (value.Name.empty() ? std::string("@") : Quote(value.Name)) + "=";
  if (value.Type == kRegSz) {
    std::string text = RegDataToText(value.Data);
    bool plain = RegTextToData(text) == value.Data &&
                 std::none_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x20; });
    if (plain) return {TLine{head + Quote(text), eol}};
  }
  if (value.Type == kRegDword && value.Data.size() == 4) {
    char buf[16];
    std::uint32_t n = value.Data[0] | (value.Data[1] << 8) | (value.Data[2] << 16) | (std::uint32_t(value.Data[3]) << 24);
    std::snprintf(buf, sizeof buf, "dword:%08x", n);
    return {TLine{head + buf, eol}};
  }
  // Everything else, and texts that a quoted line cannot carry (line breaks,
  // control characters), as a hex list wrapped like the registry editor does.
  char buf[24];
  if (value.Type == kRegBinary) std::snprintf(buf, sizeof buf, "hex:");
  else std::snprintf(buf, sizeof buf, "hex(%x):", unsigned(value.Type));
  std::vector<TLine> lines;
  std::string cur = head + buf;
  for (std::size_t i = 0; i < value.Data.size(); ++i) {
    char byte[4];
    std::snprintf(byte, sizeof byte, "%02x", unsigned(value.Data[i]));
    std::string token = std::string(byte) + (i + 1 < value.Data.size() ? "," : "");
    if (cur.size() + token.size() > 78) {
      lines.push_back(TLine{cur + "\\", eol});
      cur = "  ";
    }
    cur += token;
  }
  lines.push_back(TLine{cur, eol});
  return lines;
}

void TRegDocument::SetValue(const std::string &keyPath, const TRegValue &value) {
  std::string normal = RegNormalKeyPath(keyPath);
  std::string key = RegFoldCase(normal);
  std::string folded = RegFoldCase(value.Name);
  // An existing value: replace the lines of the one that counts (the last).
  for (auto it = fEntries.rbegin(); it != fEntries.rend(); ++it) {
    if (it->Kind == ekValue && it->Key == key && RegFoldCase(it->Value.Name) == folded) {
      TRegValue kept = value;
      kept.Name = it->Value.Name;
      std::string eol = fLines[it->Last].Eol.empty() ? DefaultEol() : fLines[it->Last].Eol;
      std::vector<TLine> lines = FormatValue(kept, eol);
      if (fLines[it->Last].Eol.empty()) lines.back().Eol.clear();
      ReplaceLines(it->First, it->Last, lines);
      return;
    }
  }
  // A new value goes behind the last value of the key's last section.
  std::ptrdiff_t sectionAt = -1;
  for (std::size_t i = 0; i < fEntries.size(); ++i)
    if (fEntries[i].Kind == ekSection && fEntries[i].Key == key) sectionAt = std::ptrdiff_t(i);
  if (sectionAt < 0) {
    CreateKey(normal);
    for (std::size_t i = 0; i < fEntries.size(); ++i)
      if (fEntries[i].Kind == ekSection && fEntries[i].Key == key) sectionAt = std::ptrdiff_t(i);
  }
  std::size_t after = fEntries[std::size_t(sectionAt)].Last;
  for (std::size_t i = std::size_t(sectionAt) + 1; i < fEntries.size() && !fEntries[i].StartsSection; ++i)
    if (fEntries[i].Kind == ekValue) after = fEntries[i].Last;
  if (fLines[after].Eol.empty()) fLines[after].Eol = DefaultEol();
  std::vector<TLine> lines = FormatValue(value, DefaultEol());
  fLines.insert(fLines.begin() + std::ptrdiff_t(after) + 1, lines.begin(), lines.end());
  Index({});
}

bool TRegDocument::DeleteValue(const std::string &keyPath, const std::string &name) {
  std::string key = RegFoldCase(RegNormalKeyPath(keyPath));
  std::string folded = RegFoldCase(name);
  bool any = false;
  for (auto it = fEntries.rbegin(); it != fEntries.rend(); ++it) {
    if (it->Kind == ekValue && it->Key == key && RegFoldCase(it->Value.Name) == folded) {
      fLines.erase(fLines.begin() + std::ptrdiff_t(it->First), fLines.begin() + std::ptrdiff_t(it->Last) + 1);
      any = true;
    }
  }
  if (any) Index({});
  return any;
}

void TRegDocument::CreateKey(const std::string &keyPath) {
  std::string normal = RegNormalKeyPath(keyPath);
  if (KeyExists(normal)) return;
  std::string eol = DefaultEol();
  if (fLines.empty()) {
    fLines.push_back(TLine{kHeader5, eol});
  } else {
    EnsureLastLineEnds();
  }
  if (!Trim(fLines.back().Text).empty()) fLines.push_back(TLine{"", eol});
  fLines.push_back(TLine{"[" + DisplayKeyPath(normal) + "]", eol});
  Index({});
}

bool TRegDocument::DeleteKey(const std::string &keyPath) {
  std::string key = RegFoldCase(RegNormalKeyPath(keyPath));
  bool any = false;
  for (std::size_t i = fEntries.size(); i-- > 0;) {
    const TEntry &e = fEntries[i];
    if (e.Kind != ekSection || (e.Key != key && !IsUnder(e.Key, key))) continue;
    std::size_t end = fLines.size();
    for (std::size_t j = i + 1; j < fEntries.size(); ++j)
      if (fEntries[j].StartsSection) {
        end = fEntries[j].First;
        break;
      }
    fLines.erase(fLines.begin() + std::ptrdiff_t(e.First), fLines.begin() + std::ptrdiff_t(end));
    any = true;
  }
  if (any) Index({});
  return any;
}

void TRegDocument::AddComment(const std::string &keyPath, const std::string &name, const std::vector<std::string> &lines) {
  if (lines.empty()) return;
  std::string normal = RegNormalKeyPath(keyPath);
  std::string key = RegFoldCase(normal);
  std::string eol = DefaultEol();
  std::vector<TLine> added;
  for (const std::string &l : lines) added.push_back(TLine{l, eol});
  if (!name.empty()) {
    std::string folded = RegFoldCase(name);
    for (auto it = fEntries.rbegin(); it != fEntries.rend(); ++it)
      if (it->Kind == ekValue && it->Key == key && RegFoldCase(it->Value.Name) == folded) {
        fLines.insert(fLines.begin() + std::ptrdiff_t(it->First), added.begin(), added.end());
        Index({});
        return;
      }
  }
  CreateKey(normal);
  // Behind the last line of the key's last section that is not blank.
  std::ptrdiff_t sectionAt = -1;
  for (std::size_t i = 0; i < fEntries.size(); ++i)
    if (fEntries[i].Kind == ekSection && fEntries[i].Key == key) sectionAt = std::ptrdiff_t(i);
  std::size_t after = fEntries[std::size_t(sectionAt)].Last;
  for (std::size_t i = std::size_t(sectionAt) + 1; i < fEntries.size() && !fEntries[i].StartsSection; ++i)
    if (!Trim(fLines[fEntries[i].Last].Text).empty()) after = fEntries[i].Last;
  if (fLines[after].Eol.empty()) fLines[after].Eol = eol;
  fLines.insert(fLines.begin() + std::ptrdiff_t(after) + 1, added.begin(), added.end());
  Index({});
}

int TRegDocument::DeleteComments(const std::string &keyPath, const std::string &prefix) {
  std::string key = RegFoldCase(RegNormalKeyPath(keyPath));
  int removed = 0;
  for (auto it = fEntries.rbegin(); it != fEntries.rend(); ++it) {
    if (it->Kind != ekOther || it->Key != key) continue;
    std::string t = TrimLeft(fLines[it->First].Text);
    if (t.empty() || t[0] != ';' || t.compare(0, prefix.size(), prefix) != 0) continue;
    fLines.erase(fLines.begin() + std::ptrdiff_t(it->First));
    ++removed;
  }
  if (removed) Index({});
  return removed;
}
