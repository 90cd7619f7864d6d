// The panel's pictures as they are embedded in the program (Qt resource
// system, resources/duradez.qrc). The table below is the one list of names,
// paths and sizes that the art generator, the panel and the artwork test share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Registers the embedded pictures. The resources live in a static library, so
// the program (and every test) calls this once before it loads a picture;
// calling it again is harmless.
void InitDuradezResources();

// Background of the panel, of its labels and of the error overlays.
inline constexpr uint32_t kPanelBlue = 0x00375E;

// What a picture's pixels must look like; the artwork test checks it.
enum TArtKind : uint8_t {
  akOpaque,       // every pixel fully opaque
  akLineArt,      // white line art on transparency, clearly visible
  akFaint,        // the same kind of line art at about a tenth: alpha <= kFaintAlphaMax
  akTransparent,  // every pixel fully transparent
  akButtonLook,   // one of the four looks of an image button
  akButtonMask,   // an image button's hit mask: outside = colour of the bottom-left pixel
  akIcon,         // the application icon
};

inline constexpr int kFaintAlphaMax = 26;

struct TArtwork {
  std::string_view Name;  // resource name, e.g. "LIGHT" or "THERMO_UP_HOVER"
  std::string_view Path;  // Qt resource path, e.g. ":/panel/LIGHT.png"
  int Width;
  int Height;
  TArtKind Kind;
};

// Mask colours: pixels of kMaskOutside are outside the button's shape, all
// others (kMaskInside) inside. Outside is also the colour of the bottom-left
// pixel, which the image button takes as its reference.
inline constexpr uint32_t kMaskOutside = 0xFFFFFF;
inline constexpr uint32_t kMaskInside = 0x808080;

// The image buttons' looks, in the order of their file name suffixes.
enum TButtonLook : uint8_t { blNormal, blHover, blPressed, blDisabled, blMask };

#define DURADEZ_PANEL_ART(name, w, h, kind) \
  TArtwork { name, ":/panel/" name ".png", w, h, kind }
#define DURADEZ_BUTTON_ART(name, w, h)                                                              \
  TArtwork{name "_NORMAL", ":/buttons/" name "_NORMAL.png", w, h, akButtonLook},                    \
      TArtwork{name "_HOVER", ":/buttons/" name "_HOVER.png", w, h, akButtonLook},                  \
      TArtwork{name "_PRESSED", ":/buttons/" name "_PRESSED.png", w, h, akButtonLook},              \
      TArtwork{name "_DISABLED", ":/buttons/" name "_DISABLED.png", w, h, akButtonLook}, TArtwork { \
    name "_MASK", ":/buttons/" name "_MASK.png", w, h, akButtonMask                                 \
  }
#define DURADEZ_ICON_ART(size) \
  TArtwork { "DURADEZ_" #size, ":/icons/duradez-" #size ".png", size, size, akIcon }

inline constexpr TArtwork kArtwork[] = {
    // Backgrounds: every composition starts from BLIND, NOVARS is drawn over it.
    DURADEZ_PANEL_ART("BLIND", 610, 370, akOpaque),
    DURADEZ_PANEL_ART("NOVARS", 610, 370, akOpaque),
    // Lights, at (20 + 60N, 287).
    DURADEZ_PANEL_ART("LIGHT", 50, 50, akLineArt),
    DURADEZ_PANEL_ART("LIGHTOFF", 50, 50, akFaint),
    // Slider grooves, at (27 + 60N, 102) and (267 + 60N, 102).
    DURADEZ_PANEL_ART("SLIDER_ACTIVE", 38, 149, akLineArt),
    DURADEZ_PANEL_ART("SLIDER_EMPTY", 38, 149, akFaint),
    // HVAC indicator at (517, 11).
    DURADEZ_PANEL_ART("FANOFF", 30, 30, akFaint),
    DURADEZ_PANEL_ART("FANHEAT", 30, 30, akLineArt),
    DURADEZ_PANEL_ART("FANCOOL", 30, 30, akLineArt),
    // Lock (555, 11), automatic (517, 49) and timer (555, 49) indicators.
    DURADEZ_PANEL_ART("ONINDICATORLOCK", 30, 30, akLineArt),
    DURADEZ_PANEL_ART("OFFINDICATORLOCK", 30, 30, akFaint),
    DURADEZ_PANEL_ART("ONINDICATORAUTO", 30, 30, akLineArt),
    DURADEZ_PANEL_ART("OFFINDICATORAUTO", 30, 30, akFaint),
    DURADEZ_PANEL_ART("ONINDICATORTIMER", 30, 30, akLineArt),
    DURADEZ_PANEL_ART("OFFINDICATORTIMER", 30, 30, akFaint),
    // Presence, at (520, 98).
    DURADEZ_PANEL_ART("PRESENCE", 60, 45, akLineArt),
    DURADEZ_PANEL_ART("NOPRESENCE", 60, 45, akFaint),
    // Fan coil, all at (510, 197): base, speed over it, limit marks over that.
    DURADEZ_PANEL_ART("FAN_EMPTY", 80, 30, akFaint),
    DURADEZ_PANEL_ART("FAN_ACTIVE", 80, 30, akLineArt),
    DURADEZ_PANEL_ART("FAN_SPEED_0", 80, 30, akTransparent),
    DURADEZ_PANEL_ART("FAN_SPEED_1", 80, 30, akLineArt),
    DURADEZ_PANEL_ART("FAN_SPEED_2", 80, 30, akLineArt),
    DURADEZ_PANEL_ART("FAN_SPEED_3", 80, 30, akLineArt),
    DURADEZ_PANEL_ART("FAN_LIMIT_0", 80, 30, akTransparent),
    DURADEZ_PANEL_ART("FAN_LIMIT_1", 80, 30, akLineArt),
    DURADEZ_PANEL_ART("FAN_LIMIT_2", 80, 30, akLineArt),
    DURADEZ_PANEL_ART("FAN_LIMIT_3", 80, 30, akLineArt),
    // Replaces a value reading while its role is in error.
    DURADEZ_PANEL_ART("ERROR_OVERLAY", 93, 30, akOpaque),

    // Image buttons: thermostat at (446, 13 / 35 / 57), blinds at
    // (265 + 60N, 291 / 313), fan limit (510, 233), fan max (552, 233), door (531, 292).
    DURADEZ_BUTTON_ART("THERMO_UP", 40, 20),
    DURADEZ_BUTTON_ART("THERMO_ONOFF", 40, 20),
    DURADEZ_BUTTON_ART("THERMO_DOWN", 40, 20),
    DURADEZ_BUTTON_ART("BLIND_UP", 40, 20),
    DURADEZ_BUTTON_ART("BLIND_DOWN", 40, 20),
    DURADEZ_BUTTON_ART("FAN_LIMIT", 40, 20),
    DURADEZ_BUTTON_ART("FAN_MAX", 40, 20),
    DURADEZ_BUTTON_ART("OPEN_DOOR", 40, 40),

    DURADEZ_ICON_ART(16),
    DURADEZ_ICON_ART(32),
    DURADEZ_ICON_ART(48),
    DURADEZ_ICON_ART(64),
    DURADEZ_ICON_ART(128),
    DURADEZ_ICON_ART(256),
};

#undef DURADEZ_PANEL_ART
#undef DURADEZ_BUTTON_ART
#undef DURADEZ_ICON_ART

// The table entry of a resource name, or nullptr.
constexpr const TArtwork *FindArtwork(std::string_view name) {
  for (const TArtwork &art : kArtwork)
    if (art.Name == name) return &art;
  return nullptr;
}

// Whether a picture also comes drawn at twice its size for high-density
// screens, as "<path>@2x.png" beside it (Qt's convention). Masks serve hit
// testing in the 1x coordinates, and the icon comes in its own sizes.
constexpr bool HasDoubleSizeArt(const TArtwork &art) { return art.Kind != akButtonMask && art.Kind != akIcon; }

// The path of a picture's double-size twin: ":/panel/LIGHT.png" -> ":/panel/LIGHT@2x.png".
inline std::string DoubleSizeArtPath(std::string_view path) {
  constexpr std::string_view kExtension = ".png";
  if (path.ends_with(kExtension)) path.remove_suffix(kExtension.size());
  return std::string(path) + "@2x" + std::string(kExtension);
}

// The resource path of one look of an image button, e.g.
// ButtonArtPath("BLIND_UP", blHover) == ":/buttons/BLIND_UP_HOVER.png".
// Returns an empty view for an unknown button.
constexpr std::string_view ButtonArtPath(std::string_view button, TButtonLook look) {
  constexpr std::string_view kSuffixes[] = {"_NORMAL", "_HOVER", "_PRESSED", "_DISABLED", "_MASK"};
  for (const TArtwork &art : kArtwork) {
    if (art.Kind != akButtonLook && art.Kind != akButtonMask) continue;
    if (art.Name.size() == button.size() + kSuffixes[look].size() && art.Name.starts_with(button) &&
        art.Name.ends_with(kSuffixes[look]))
      return art.Path;
  }
  return {};
}
