/*
 * Lists every value the settings key holds, each with a one-line comment, and renders a
 * registry-export text from that list. SettingsEntries builds the list once: fixed connection and
 * window entries, then one text entry per gadget role (from GadgetRoleNames, GadgetRoleMeanings
 * and RoleTexts), then one per caption (from SettingsCaptions and CaptionPlaces). SettingsFileText
 * walks the list in order, writing each comment plus what the Fill callback adds.
 * SettingsTemplateText calls it with a two-line header and no callback. RoleTexts and
 * CaptionPlaces are paired by index, so their order must follow the role and caption order.
 */
#include "model/uSettingsTemplate.h"

#include "model/uGadgetVars.h"

namespace {

// What a role's variable holds and the demo room's variable for it, in role order.
struct TRoleText {
  const char *Holds;
  const char *Example;
};
// Entry i describes role i, in parallel with GadgetRoleNames and GadgetRoleMeanings. Reordering
// the roles there needs the same reorder here, or a role's comment gets another role's range and
// example.
const std::array<TRoleText, GadgetRoleCount> RoleTexts = {{
    {"0 off, else on", "Light0"},
    {"0 off, else on", "Light1"},
    {"0 off, else on", "Light2"},
    {"0 off, else on", "Light3"},
    {"level 0 to 100", "Dimmer0"},
    {"level 0 to 100", "Dimmer1"},
    {"level 0 to 100", "Dimmer2"},
    {"level 0 to 100", "Dimmer3"},
    {"position 0 to 100", "Blind0Setpoint"},
    {"position 0 to 100", "Blind1Setpoint"},
    {"position 0 to 100", "Blind2Setpoint"},
    {"position 0 to 100", "Blind3Setpoint"},
    {"tenths of a degree Celsius", "TempOutdoor"},
    {"percent", "Humidity"},
    {"tenths of a degree Celsius, also shown in the tray", "TempIndoor"},
    {"tenths of a degree Celsius", "TempSetpoint"},
    {"0 off, else on", "ThermostatOn"},
    {"0 off, 1 heating, else cooling", "IndicatorHvac"},
    {"0 off, else on", "IndicatorLock"},
    {"0 off, else on", "IndicatorAuto"},
    {"0 off, else on", "IndicatorTimer"},
    {"seconds, set in the Settings dialog", "PresencePreset"},
    {"seconds left", "PresenceTimer"},
    {"the panel writes 1 while the pointer moves", "PresenceRequest"},
    {"0 to 3", "FanSpeed"},
    {"0 to 3", "FanLimit"},
    {"the panel writes 1", "FanMaxRequest"},
    {"the panel writes 1", "DoorOpenRequest"},
}};

// Index i goes with SettingsCaptions()[i]. For example, index 0 pairs "under the outdoor
// temperature" with OutdoorTemperatureCaption.
const std::array<const char *, SettingsCaptionCount> CaptionPlaces = {"under the outdoor temperature",
                                                                      "under the humidity",
                                                                      "under the indoor temperature",
                                                                      "under the setpoint",
                                                                      "under the lights",
                                                                      "under the blinds",
                                                                      "over the presence timer",
                                                                      "over the fan coil",
                                                                      "under the door opener"};

}  // namespace

const std::array<TSettingsCaption, SettingsCaptionCount> &SettingsCaptions() {
  // This order is both the order of the caption entries in the file and the index that
  // CaptionPlaces follows.
  static const std::array<TSettingsCaption, SettingsCaptionCount> captions = {
      {{"OutdoorTemperatureCaption", true, "outdoor"},
       {"RelativeHumidityCaption", true, "humidity"},
       {"IndoorTemperatureCaption", true, "indoor"},
       {"ThermostatSetpointCaption", true, "setpoint"},
       {"LightsCaption", false, "lights"},
       {"BlindsCaption", false, "blinds"},
       {"PresenceTimerCaption", false, "presence"},
       {"FanCoilCaption", false, "fan coil"},
       {"DoorOpenCaption", false, "open"}}};
  return captions;
}

// at() throws std::out_of_range for a role outside 0 to GadgetRoleCount-1. A negative role becomes
// a huge index after the cast, so it throws too.
const char *SettingsRoleExample(int Role) { return RoleTexts.at(static_cast<std::size_t>(Role)).Example; }

const std::vector<TSettingsEntry> &SettingsEntries() {
  // The immediately invoked lambda fills the static once, on the first call; later calls return
  // the same vector.
  static const std::vector<TSettingsEntry> entries = [] {
    std::vector<TSettingsEntry> e = {
        {"UserName", skText,
         "UserName: the user's name, shown in the window title; the panel connects only with it "
         "(string, e.g. \"Ann Example\")"},
        {"RuredNad", skDword,
         "RuredNad: the controller's Rizar network address (NAD); the panel connects only with "
         "it (dword, signed, e.g. dword:000003e8 for 1000)"},
        {"RizarPassword", skText,
         "RizarPassword: the controller's Rizar password; none when not set "
         "(string, e.g. \"room-4711\")"},
        {"RuredStaticIP", skText,
         "RuredStaticIP: the controller's address, ADDR or ADDR:PORT (port 8442 when not "
         "given); found by broadcast when not set (string, e.g. \"192.168.1.50\")"},
        {"EthernetAdapterID", skText,
         "EthernetAdapterID: the network adapter, as duradez-ctl adapters lists it; the "
         "default adapter when not set (string, e.g. \"eth0\")"},
        {"AlwaysOnTop", skDword, "AlwaysOnTop: keep the window above the others, 0 or 1 (dword, e.g. dword:00000000)"},
        {"Left", skDword,
         "Left: the window's left edge in pixels; the desktop places the window when not set "
         "(dword, signed, e.g. dword:00000064 for 100)"},
        {"Top", skDword, "Top: the window's top edge in pixels (dword, signed, e.g. dword:00000064 for 100)"},
    };
    for (int i = 0; i < GadgetRoleCount; ++i) {
      const auto index = static_cast<std::size_t>(i);
      // For role 0 the comment reads "<name>: the variable for <meaning>, 0 off, else on (string,
      // a variable name, e.g. "Light0")".
      e.push_back({GadgetRoleNames[index], skText,
                   std::string(GadgetRoleNames[index]) + ": the variable for " + GadgetRoleMeanings[index] + ", " +
                       RoleTexts[index].Holds + " (string, a variable name, e.g. \"" + RoleTexts[index].Example +
                       "\")"});
    }
    for (std::size_t i = 0; i < SettingsCaptions().size(); ++i) {
      const TSettingsCaption &c = SettingsCaptions()[i];
      // For index 0 this gives "OutdoorTemperatureCaption: the caption under the outdoor
      // temperature, markup; empty when not set (string, e.g. "outdoor")".
      e.push_back({c.Name, skText,
                   std::string(c.Name) + ": the caption " + CaptionPlaces[i] +
                       (c.Markup ? ", markup" : ", plain text") + "; empty when not set (string, e.g. \"" + c.Designed +
                       "\")"});
    }
    return e;
  }();
  return entries;
}

std::string SettingsFileText(const std::vector<std::string> &Header,
                             const std::function<TSettingsFill(const TSettingsEntry &)> &Fill) {
  // The registry editor's export header must open the file; the blank line separates it from what
  // follows.
  std::string text = "Windows Registry Editor Version 5.00\n\n";
  for (const std::string &line : Header) text += line + "\n";
  // The blank line after the header comments is written only when there are header lines, so an
  // empty Header leaves a single blank line before the key.
  if (!Header.empty()) text += "\n";
  text += "[" + std::string(SettingsKeyPath) + "]\n";
  for (const TSettingsEntry &e : SettingsEntries()) {
    // An empty Fill gives every entry the default: no notes and no value line, so the entry
    // appears as its comment alone.
    const TSettingsFill fill = Fill ? Fill(e) : TSettingsFill{};
    text += "; " + e.Comment + "\n";
    for (const std::string &note : fill.Notes) text += note + "\n";
    // Only a placeholder value is written, e.g. "AlwaysOnTop"=dword:00000000 or "UserName"="", for
    // the caller to overwrite through the registry document.
    if (fill.HasValue) text += "\"" + e.Name + "\"=" + (e.Kind == skText ? "\"\"" : "dword:00000000") + "\n";
  }
  return text;
}

// The empty braces pass an empty std::function, so every entry gets comments only and no value
// lines.
std::string SettingsTemplateText() {
  return SettingsFileText(
      {"; The settings of the Duradez room panel. Set a value by writing it under its comment,",
       "; for example \"UserName\"=\"Ann Example\"; the README's configuration reference has more."},
      {});
}
