// uSimRoom: the demo room that lives behind the simulated controller.
//
// The room is the controller's "program": its variables sit in the 64 KiB data
// memory at fixed addresses, its allocation text describes them, and a tick of
// 100 ms moves the room (temperatures, blinds, presence timer, fan, door) the
// way a real room program would. Everything a client writes through the memory
// commands is seen by the next tick.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The panel role (its settings value name) and the demo variable that serves it.
struct TSimRoleBinding {
  const char *RoleValue;
  const char *VarName;
};

// The 28 roles in the panel's order.
const std::vector<TSimRoleBinding> &SimRoomRoles();

// The demo room's allocation text (CR LF line ends): every role's variable as a
// global line, plus local, register, constant, timer, real and array lines.
std::string SimRoomAllocationText(std::uint16_t Model);

// Data memory addresses of the demo room's variables.
namespace simroom {
constexpr std::uint16_t Light0 = 0x0100;           // bit x4
constexpr std::uint16_t Dimmer0 = 0x0110;          // int x4, 0..100
constexpr std::uint16_t BlindSetpoint0 = 0x0120;   // int x4, 0..100
constexpr std::uint16_t BlindPos = 0x0130;         // int array[4], 0..100
constexpr std::uint16_t TempOutdoor = 0x0140;      // real, tenths of a degree
constexpr std::uint16_t Humidity = 0x0144;         // word, percent
constexpr std::uint16_t TempIndoor = 0x0146;       // int, tenths
constexpr std::uint16_t TempSetpoint = 0x0148;     // int, tenths
constexpr std::uint16_t ThermostatOn = 0x014A;     // bit
constexpr std::uint16_t IndicatorHvac = 0x014C;    // word: 0 idle, 1 heating, 2 cooling
constexpr std::uint16_t IndicatorLock = 0x014E;    // bit
constexpr std::uint16_t IndicatorAuto = 0x014F;    // bit
constexpr std::uint16_t IndicatorTimer = 0x0150;   // bit
constexpr std::uint16_t PresencePreset = 0x0154;   // long, seconds
constexpr std::uint16_t PresenceTimer = 0x0158;    // long, seconds
constexpr std::uint16_t PresenceRequest = 0x015C;  // bit
constexpr std::uint16_t FanSpeed = 0x0160;         // word 0..3
constexpr std::uint16_t FanLimit = 0x0162;         // word 0..3
constexpr std::uint16_t FanMaxRequest = 0x0164;    // bit
constexpr std::uint16_t DoorOpenRequest = 0x0165;  // bit
constexpr std::uint16_t ValveBase = 0x0170;        // word, offset 2: lives at 0x0172
constexpr std::uint16_t ValveOpening = 0x0172;
constexpr std::uint16_t FanBoostTime = 0x0180;  // timer (4 bytes), milliseconds left
constexpr std::uint16_t SceneFlags = 0x0190;    // bit array[8]
constexpr std::uint16_t TickCount = 0x0200;     // local long

constexpr int TicksPerSecond = 10;
constexpr int DoorOpenTicks = 10;   // the door request is reset after a second
constexpr int FanBoostTicks = 300;  // a boost lasts 30 s
}  // namespace simroom

class TSimRoom {
public:
  explicit TSimRoom(std::span<std::uint8_t> DataMemory);

  // Writes the room's start values into data memory and forgets its history.
  void Reset();
  // One step of 100 ms.
  void Tick();
  std::uint64_t Ticks() const { return fTicks; }

private:
  void TickLights();
  void TickBlinds();
  void TickClimate();
  void TickPresence();
  void TickFan();
  void TickDoor();

  std::int32_t Get(std::uint16_t Address, int Width) const;
  void Set(std::uint16_t Address, int Width, std::int32_t Value);
  float GetReal(std::uint16_t Address) const;
  void SetReal(std::uint16_t Address, float Value);

  std::span<std::uint8_t> fData;
  std::uint64_t fTicks = 0;
  std::int32_t fLightWas[4] = {};
  std::int32_t fDimmerWas[4] = {};
  double fIndoor = 0;  // tenths, finer than the variable
  std::int32_t fIndoorShown = 0;
  double fOutdoorOffset = 0;  // a write to the outdoor value shifts the weather
  float fOutdoorShown = 0;
  double fHumidityOffset = 0;
  std::int32_t fHumidityShown = 0;
  int fBoostTicks = 0;
  int fDoorTicks = 0;
  int fPresenceSubTicks = 0;
  int fFanSubTicks = 0;
};
