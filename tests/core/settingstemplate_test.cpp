// The settings template: every value the panel reads, each under one comment
// line that says what it is, its type and an example, and no value set.
#include "model/uGadgetVars.h"
#include "model/uSettingsTemplate.h"

#include <gtest/gtest.h>

#include <sstream>

TEST(SettingsTemplate, EveryValueHasOneCommentLineAndNoneIsSet) {
  const std::string text = SettingsTemplateText();
  EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\n", 0), 0u);
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Vevidur\\Duradez]\n"), std::string::npos);
  // Eight entries, one per gadget role, and nine more. Each has a "; Name: " comment line, a type
  // tag of (string or (dword, an example after "e.g. " and no line break.
  EXPECT_EQ(SettingsEntries().size(), 8u + GadgetRoleCount + 9u);
  for (const TSettingsEntry &e : SettingsEntries()) {
    SCOPED_TRACE(e.Name);
    EXPECT_NE(text.find("\n; " + e.Name + ": "), std::string::npos);
    EXPECT_NE(e.Comment.find(e.Kind == skText ? "(string" : "(dword"), std::string::npos) << e.Comment;
    EXPECT_NE(e.Comment.find("e.g. "), std::string::npos) << e.Comment;
    EXPECT_EQ(e.Comment.find('\n'), std::string::npos);
  }
  std::istringstream lines(text);
  // No line starts with a quote, so the template sets no value.
  for (std::string line; std::getline(lines, line);) EXPECT_NE(line.rfind("\"", 0), 0u) << line;
}

TEST(SettingsTemplate, AFillAddsNotesAndEmptyValueLinesInPlace) {
  const std::string text = SettingsFileText({"; head"}, [](const TSettingsEntry &e) {
    TSettingsFill fill;
    // Only these two entries get a note line and an empty value line.
    if (e.Name == "RuredNad" || e.Name == "FanSpeedVar") fill = {{"; note"}, true};
    return fill;
  });
  EXPECT_NE(text.find("\n; head\n\n[HKEY"), std::string::npos);
  EXPECT_NE(text.find("; RuredNad: the controller's Rizar network address (NAD); the panel connects only with it "
                      "(dword, signed, e.g. dword:000003e8 for 1000)\n; note\n\"RuredNad\"=dword:00000000\n"),
            std::string::npos)
      << text;
  // A text entry's empty value is an empty string, where the dword entry above gets
  // dword:00000000, and its note follows its comment.
  EXPECT_NE(text.find("e.g. \"FanSpeed\")\n; note\n\"FanSpeedVar\"=\"\"\n"), std::string::npos) << text;
}
