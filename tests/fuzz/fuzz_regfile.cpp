// libFuzzer target for the settings file parser (TRegDocument): any bytes read
// as a hive file, then one edit, written and read again.
//
// Invariants: a file serialises back byte for byte, in UTF-8 and in UTF-16
// of either byte order, whatever it holds (unpaired surrogates, an odd last
// byte); FindValue agrees with Values; an edit changes exactly what it says: a
// written value reads back, every other value of every probed key reads as
// before, and notes (comment lines) change no value at all; and the edited
// document, which indexed again only around the edit, reads like its text
// read afresh. The last byte of the input picks the edit, so the corpus files
// stay plain hive files.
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
  Check(doc.Serialize() == bytes);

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
  Check(edited.Values(key) == reread.Values(key));
  Check(edited.SubKeyNames(key) == reread.SubKeyNames(key));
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
  // A second edit, here a value of two lines: the edited document must place
  // it as its text read afresh does.
  TRegDocument afresh = reread;
  const std::string nextKey = kKeys[(selector / 84) % 4];
  edited.SetValue(nextKey, ValueToWrite(2, "x"));
  afresh.SetValue(nextKey, ValueToWrite(2, "x"));
  Check(edited.Serialize() == afresh.Serialize());
  if (edit < 3) {
    Check(reread.KeyExists(key));
    const std::optional<TRegValue> found = reread.FindValue(key, name);
    Check(found && found->Type == value.Type && found->Data == value.Data);
  }
  return 0;
}
