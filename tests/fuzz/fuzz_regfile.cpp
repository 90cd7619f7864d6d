// libFuzzer target for the settings file parser (TRegDocument): any bytes read
// as a hive file, then one edit, written and read again.
//
// Invariants: a file serialises back byte for byte, in UTF-8 and in UTF-16LE
// (where UTF-8 can carry its units; otherwise it reads back as it was written);
// FindValue agrees with Values; and an edit changes exactly what it says: a
// written value reads back, every other value of every probed key reads as
// before, and notes (comment lines) change no value at all. The last byte of
// the input picks the edit, so the corpus files stay plain hive files.
#include "platform/RegFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// The keys whose values are compared: the panel's key, a parent of it, a
// root, and a key written with the short root name.
const char *const kKeys[] = {"HKEY_CURRENT_USER\\Software\\Vevidur\\Duradez", "HKEY_CURRENT_USER\\Software",
                             "HKEY_CURRENT_USER", "HKCU\\A"};
const char *const kNames[] = {"Left", "", "x"};

// Whole UTF-16LE units after the BOM, every surrogate in a pair: what the
// document keeps unit for unit.
bool IsWellFormedUtf16Le(const std::string &bytes) {
  if (bytes.size() % 2) return false;
  const auto unit = [&](std::size_t i) { return unsigned((unsigned char)bytes[i] | (unsigned char)bytes[i + 1] << 8); };
  for (std::size_t i = 2; i < bytes.size(); i += 2) {
    if (unit(i) >= 0xDC00 && unit(i) < 0xE000) return false;
    if (unit(i) >= 0xD800 && unit(i) < 0xDC00) {
      i += 2;
      if (i >= bytes.size() || unit(i) < 0xDC00 || unit(i) >= 0xE000) return false;
    }
  }
  return true;
}

bool SameKeyOrBelow(const std::string &key, const std::string &parent) {
  const std::string k = RegFoldCase(RegNormalKeyPath(key)), p = RegFoldCase(RegNormalKeyPath(parent));
  return k == p || (k.size() > p.size() && k.compare(0, p.size(), p) == 0 && k[p.size()] == '\\');
}

bool SameKey(const std::string &a, const std::string &b) {
  return RegFoldCase(RegNormalKeyPath(a)) == RegFoldCase(RegNormalKeyPath(b));
}

// Values as they read after setting value, following Values' rules: a name
// already there keeps its first spelling and place and takes the new data.
std::vector<TRegValue> WithValue(std::vector<TRegValue> values, const TRegValue &value) {
  for (TRegValue &v : values)
    if (RegFoldCase(v.Name) == RegFoldCase(value.Name)) {
      v.Type = value.Type;
      v.Data = value.Data;
      return values;
    }
  values.push_back(value);
  return values;
}

std::vector<TRegValue> WithoutValue(std::vector<TRegValue> values, const std::string &name) {
  std::erase_if(values, [&](const TRegValue &v) { return RegFoldCase(v.Name) == RegFoldCase(name); });
  return values;
}

TRegValue ValueToWrite(unsigned kind, const std::string &name) {
  switch (kind % 3) {
    case 0: return TRegValue::Text(name, "a \"quoted\" C:\\path");
    case 1: return TRegValue::Dword(name, 0x80000001u);
    default: return TRegValue::Binary(name, TRegBytes(40, 0xA5));  // two lines, continued
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string bytes(reinterpret_cast<const char *>(data), size);
  TRegDocument doc = TRegDocument::Parse(bytes);
  const std::string written = doc.Serialize();
  if (doc.Encoding() != TRegDocument::enUtf16LeBom || IsWellFormedUtf16Le(bytes)) {
    Check(written == bytes);
  } else {
    Check(written.compare(0, 2, "\xFF\xFE") == 0);
    doc = TRegDocument::Parse(written);
    Check(doc.Serialize() == written);
  }

  std::vector<std::vector<TRegValue>> before;
  for (const char *key : kKeys) {
    before.push_back(doc.Values(key));
    for (const TRegValue &v : before.back()) {
      const std::optional<TRegValue> found = doc.FindValue(key, v.Name);
      Check(found && found->Type == v.Type && found->Data == v.Data);
    }
  }

  const unsigned selector = size ? data[size - 1] : 0;
  const std::string key = kKeys[selector % 4];
  const std::string name = kNames[(selector / 4) % 3];
  // 0-2 write a value, 3 deletes it, 4 deletes the key, 5 adds a note, 6 removes notes
  const unsigned edit = (selector / 12) % 7;
  TRegDocument edited = doc;
  TRegValue value = ValueToWrite(edit, name);
  if (edit < 3)
    Check(edited.SetValue(key, value));
  else if (edit == 3)
    edited.DeleteValue(key, name);
  else if (edit == 4)
    edited.DeleteKey(key);
  else if (edit == 5)
    edited.AddComment(key, name, {"; note: one", "; note: two"});
  else
    edited.DeleteComments(key, "; note:");

  const TRegDocument reread = TRegDocument::Parse(edited.Serialize());
  for (std::size_t i = 0; i < std::size(kKeys); ++i) {
    std::vector<TRegValue> expected = before[i];
    if (SameKey(kKeys[i], key)) {
      if (edit < 3)
        expected = WithValue(expected, value);
      else if (edit == 3)
        expected = WithoutValue(expected, name);
    }
    if (edit == 4 && SameKeyOrBelow(kKeys[i], key)) expected.clear();
    Check(reread.Values(kKeys[i]) == expected);
  }
  if (edit < 3) {
    Check(reread.KeyExists(key));
    const std::optional<TRegValue> found = reread.FindValue(key, name);
    Check(found && found->Type == value.Type && found->Data == value.Data);
  }
  return 0;
}
