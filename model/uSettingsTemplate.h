// uSettingsTemplate: every value the panel reads from its settings key, with a
// one-line comment each (what it is, its type, an example), and the settings
// file text built from them: the template a new settings file starts from, and
// the frame that duradez-ctl setup fills. Plain C++ (no Qt).
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The settings key, as a registry export file names it.
inline constexpr const char *SettingsKeyPath = "HKEY_CURRENT_USER\\Software\\Vevidur\\Duradez";
// The same key below HKEY_CURRENT_USER, as TRegistry opens it: "\Software\Vevidur\Duradez".
inline constexpr const char *SettingsSubKey = SettingsKeyPath + std::string_view("HKEY_CURRENT_USER").size();
static_assert(std::string_view(SettingsSubKey).starts_with("\\Software\\"));

enum TSettingsKind { skText, skDword };

struct TSettingsEntry {
  std::string Name;
  TSettingsKind Kind = skText;
  std::string Comment;  // one line, without the leading "; "
};

// Connection and user values, window values, the 28 roles, the nine captions: in file order.
const std::vector<TSettingsEntry> &SettingsEntries();

// The variable a role's comment gives as its example, by role index: the demo
// room's variable for that role (duradez-sim serves them).
const char *SettingsRoleExample(int Role);

struct TSettingsCaption {
  const char *Name;
  bool Markup;           // a markup label (takes the markup tags); else plain text
  const char *Designed;  // the text the panel was designed with
};
constexpr std::size_t SettingsCaptionCount = 9;
const std::array<TSettingsCaption, SettingsCaptionCount> &SettingsCaptions();

// What the file holds for one entry besides its comment.
struct TSettingsFill {
  // Further comment lines under the entry's comment, each starting with ';'.
  std::vector<std::string> Notes;
  // A value line stands in the file: "Name"="" for a text, "Name"=dword:00000000 for
  // a number. The caller sets the real value with the registry document, which
  // writes it in the file's own notation.
  bool HasValue = false;
};

// A settings file: the export header, Header (comment lines, each starting with ';'),
// the key, then for every entry its comment and what Fill gives. Lines end with "\n".
std::string SettingsFileText(const std::vector<std::string> &Header,
                             const std::function<TSettingsFill(const TSettingsEntry &)> &Fill);

// Every entry's comment and no value: what a missing settings file is first written as.
std::string SettingsTemplateText();
