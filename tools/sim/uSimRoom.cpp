/*
 * Runs the demo room as a small program over the controller's 64 KiB data memory. The room also
 * produces the allocation list that tells a client where each variable lives. TSimRoom reads and
 * writes little-endian values in the span it is handed. Reset writes the starting state, and each
 * Tick bumps the cycle counter, then updates lights, blinds, climate, presence, fan and door in
 * that order. Each step first reads what a client may have written, then writes the program's
 * reaction. Shadow fields remember the last values the room wrote, so a change made from outside
 * can be told apart from the room's own output.
 */
#include "tools/sim/uSimRoom.h"

#include "model/uGadgetVars.h"
#include "model/uSettingsTemplate.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

// Built once on first use, thread-safely as a function-local static. It pairs each of the
// GadgetRoleCount role names with the example variable the settings template gives for it.
const std::vector<TSimRoleBinding> &SimRoomRoles() {
  // The settings template names the demo room's variables as its examples.
  static const std::vector<TSimRoleBinding> roles = [] {
    std::vector<TSimRoleBinding> r;
    for (int i = 0; i < GadgetRoleCount; ++i) r.push_back({GadgetRoleNames[std::size_t(i)], SettingsRoleExample(i)});
    return r;
  }();
  return roles;
}

namespace {

// One row of the allocation list, printed in the field order used by SimRoomAllocationText.
struct TAlcLine {
  unsigned Address;
  int ArrayCount;
  int Offset;
  int Size;
  const char *Scope;
  const char *Typ;
  const char *Name;
  const char *Description;
};

// The demo program's variables. Scope and type words are written in mixed case
// and with uneven spacing on purpose: the panel's parser must take them all.
const TAlcLine DemoLines[] = {
    {0x0000, 1, 0, 2, "global", "const", "MaxSetpoint", "Highest setpoint, tenths of a degree"},
    {0x0100, 1, 0, 1, "global", "bit", "Light0", "Ceiling light, desk"},
    {0x0101, 1, 0, 1, "global", "bit", "Light1", "Ceiling light, door"},
    {0x0102, 1, 0, 1, "global", "bit", "Light2", "Wall washer"},
    {0x0103, 1, 0, 1, "global", "bit", "Light3", "Reading lamp"},
    {0x0110, 1, 0, 2, "global", "int", "Dimmer0", "Dimmer level 0..100"},
    {0x0112, 1, 0, 2, "global", "int", "Dimmer1", "Dimmer level 0..100"},
    {0x0114, 1, 0, 2, "global", "int", "Dimmer2", "Dimmer level 0..100"},
    {0x0116, 1, 0, 2, "global", "int", "Dimmer3", "Dimmer level 0..100"},
    {0x0120, 1, 0, 2, "global", "int", "Blind0Setpoint", "Blind position setpoint, 0 open .. 100 closed"},
    {0x0122, 1, 0, 2, "global", "int", "Blind1Setpoint", ""},
    {0x0124, 1, 0, 2, "global", "int", "Blind2Setpoint", ""},
    {0x0126, 1, 0, 2, "global", "int", "Blind3Setpoint", ""},
    {0x0130, 4, 0, 2, "global", "int", "BlindPos", "Actual blind positions, four of them"},
    {0x0140, 1, 0, 4, "global", "Real", "TempOutdoor", "Outdoor temperature, tenths of a degree"},
    {0x0144, 1, 0, 2, "global", "word", "Humidity", "Relative humidity, percent"},
    {0x0146, 1, 0, 2, "global", "int", "TempIndoor", "Room temperature, tenths of a degree"},
    {0x0148, 1, 0, 2, "global", "int", "TempSetpoint", "Thermostat setpoint, tenths of a degree"},
    {0x014A, 1, 0, 1, "global", "bit", "ThermostatOn", ""},
    {0x014C, 1, 0, 2, "global", "word", "IndicatorHvac", "0 idle, 1 heating, 2 cooling"},
    {0x014E, 1, 0, 1, "global", "bit", "IndicatorLock", "Door locked"},
    {0x014F, 1, 0, 1, "global", "bit", "IndicatorAuto", "Climate in automatic mode"},
    {0x0150, 1, 0, 1, "global", "bit", "IndicatorTimer", "Presence timer running"},
    {0x0154, 1, 0, 4, "global", "long", "PresencePreset", "Presence time, seconds"},
    {0x0158, 1, 0, 4, "global", "long", "PresenceTimer", "Presence time left, seconds"},
    {0x015C, 1, 0, 1, "global", "bit", "PresenceRequest", "Set by the panel, reset by the program"},
    {0x0160, 1, 0, 2, "global", "word", "FanSpeed", "Fan coil speed 0..3"},
    {0x0162, 1, 0, 2, "global", "word", "FanLimit", "Fan coil speed limit 0..3"},
    {0x0164, 1, 0, 1, "global", "bit", "FanMaxRequest", "Fan boost request"},
    {0x0165, 1, 0, 1, "global", "bit", "DoorOpenRequest", "Door opener request"},
    {0x0170, 1, 2, 2, "global", "word", "ValveOpening", "Heating valve, percent"},
    {0x0180, 1, 0, 4, "global", "timer", "FanBoostTime", "Fan boost time left, ms"},
    {0x0190, 8, 0, 1, "GLOBAL", "Bit", "SceneFlags", "Light scenes"},
    {0x0200, 1, 0, 4, "local", "long", "TickCount", "Program cycles"},
    {0x0204, 1, 0, 4, "local", "real", "IndoorFine", ""},
    {0x0010, 1, 0, 2, "reg", "word", "StatusReg", "Status register"},
    {0x0000, 1, 0, 0, "global", "void", "Reserved", ""},
};

}  // namespace

// Lines end in CR LF. After the row with index 17 (TempSetpoint), a blank line and a ';' line are
// inserted in the middle of the list.
std::string SimRoomAllocationText(std::uint16_t Model) {
  std::string text = "Allocation list of the Duradez demo room\r\n";
  text += ";CPU Rured-2 model " + std::to_string(Model) + " demo room\r\n";
  text += ";Addr  Seg  Count  Offs  Size  Scope   Type    Name             Description\r\n";
  char line[256];
  int index = 0;
  for (const TAlcLine &l : DemoLines) {
    // Alternate between narrow and wide spacing and lower and upper hex digits.
    const char *hexFormat = (index % 3 == 2) ? "%04x" : "%04X";
    int n = std::snprintf(line, sizeof line, hexFormat, l.Address);
    const char *gap = (index % 2) ? "   " : " ";
    // The segment column is always 0. The same gap separates every column of one row.
    n += std::snprintf(line + n, sizeof line - n, "%s0%s%d%s%d%s%d%s%s%s%s%s%s", gap, gap, l.ArrayCount, gap, l.Offset,
                       gap, l.Size, gap, l.Scope, gap, l.Typ, gap, l.Name);
    // The description follows after two spaces, and only when it is not empty.
    if (*l.Description) std::snprintf(line + n, sizeof line - n, "  %s", l.Description);
    text += line;
    text += "\r\n";
    if (index == 17) text += "\r\n;Addr climate\r\n";
    ++index;
  }
  return text;
}

TSimRoom::TSimRoom(std::span<std::uint8_t> DataMemory) : fData(DataMemory) {}

// Bytes are read little-endian. Only width 2 is sign-extended: a 16-bit FF FF reads as -1, but a
// single FF byte reads as 255.
std::int32_t TSimRoom::Get(std::uint16_t Address, int Width) const {
  std::uint32_t raw = 0;
  for (int i = 0; i < Width; ++i) raw |= std::uint32_t(fData[std::size_t(Address) + i]) << (8 * i);
  // Words are signed here (the room's 16-bit values are ints or small words).
  return Width == 2 ? std::int16_t(raw) : std::int32_t(raw);
}

// Only the low Width bytes of Value are written, e.g. Set(a, 2, -1) stores FF FF.
void TSimRoom::Set(std::uint16_t Address, int Width, std::int32_t Value) {
  auto raw = std::uint32_t(Value);
  for (int i = 0; i < Width; ++i) fData[std::size_t(Address) + i] = std::uint8_t(raw >> (8 * i));
}

// The four stored bytes are reinterpreted as an IEEE single-precision float.
float TSimRoom::GetReal(std::uint16_t Address) const { return std::bit_cast<float>(std::uint32_t(Get(Address, 4))); }

void TSimRoom::SetReal(std::uint16_t Address, float Value) {
  Set(Address, 4, std::int32_t(std::bit_cast<std::uint32_t>(Value)));
}

// The blind positions equal their setpoints, so the blinds start still. The shadow fields match
// what is written, so the first Tick sees no outside change.
void TSimRoom::Reset() {
  using namespace simroom;
  fTicks = 0;
  const std::int32_t lights[4] = {1, 0, 0, 0};
  const std::int32_t dimmers[4] = {80, 0, 40, 0};
  const std::int32_t blinds[4] = {0, 25, 50, 100};
  for (int i = 0; i < 4; ++i) {
    Set(Light0 + i, 1, lights[i]);
    Set(Dimmer0 + 2 * i, 2, dimmers[i]);
    Set(BlindSetpoint0 + 2 * i, 2, blinds[i]);
    Set(BlindPos + 2 * i, 2, blinds[i]);
    fLightWas[i] = lights[i];
    fDimmerWas[i] = dimmers[i];
  }
  fOutdoorOffset = 0;
  fOutdoorShown = 123.0f;
  SetReal(TempOutdoor, fOutdoorShown);
  fHumidityOffset = 0;
  fHumidityShown = 45;
  Set(Humidity, 2, fHumidityShown);
  fIndoor = 205;
  fIndoorShown = 205;
  Set(TempIndoor, 2, fIndoorShown);
  // 0x0204 is IndoorFine in the allocation list; it holds the unrounded room temperature as a
  // real.
  SetReal(0x0204, float(fIndoor));
  Set(TempSetpoint, 2, 215);
  Set(ThermostatOn, 1, 1);
  Set(IndicatorHvac, 2, 1);
  Set(IndicatorLock, 1, 1);
  Set(IndicatorAuto, 1, 1);
  Set(IndicatorTimer, 1, 0);
  Set(PresencePreset, 4, 600);
  Set(PresenceTimer, 4, 0);
  Set(PresenceRequest, 1, 0);
  Set(FanSpeed, 2, 1);
  Set(FanLimit, 2, 3);
  Set(FanMaxRequest, 1, 0);
  Set(DoorOpenRequest, 1, 0);
  Set(ValveOpening, 2, 0);
  Set(FanBoostTime, 4, 0);
  Set(SceneFlags, 1, 1);
  Set(TickCount, 4, 0);
  // 0x0010 is StatusReg in the allocation list.
  Set(0x0010, 2, 0x0001);
  fBoostTicks = 0;
  fDoorTicks = 0;
  fPresenceSubTicks = 0;
  fFanSubTicks = 0;
}

// The order matters. TickFan reads the fIndoor that TickClimate just updated, while TickClimate's
// IndicatorAuto sees the boost count from the previous tick.
void TSimRoom::Tick() {
  ++fTicks;
  Set(simroom::TickCount, 4, std::int32_t(fTicks));
  TickLights();
  TickBlinds();
  TickClimate();
  TickPresence();
  TickFan();
  TickDoor();
}

// A light switched on at level 0 comes on fully; a dimmer pulled to 0 switches
// its light off, and a dimmer raised from 0 switches it on.
void TSimRoom::TickLights() {
  using namespace simroom;
  for (int i = 0; i < 4; ++i) {
    std::int32_t on = Get(Light0 + i, 1);
    std::int32_t level = std::clamp(Get(Dimmer0 + 2 * i, 2), 0, 100);
    // Only on the tick the light turns on. Example: Light0 written to 1 while Dimmer0 is 0 gives
    // level 100.
    if (on != 0 && fLightWas[i] == 0 && level == 0) level = 100;
    // A dimmer change is compared with the last level the room wrote. Raising it from 0 to 40 with
    // the light off turns the light on; writing 0 turns it off.
    if (level != fDimmerWas[i]) {
      if (level == 0)
        on = 0;
      else if (fDimmerWas[i] == 0 && on == 0)
        on = 1;
    }
    // Any nonzero byte written from outside is normalised to 1.
    if (on != 0) on = 1;
    Set(Light0 + i, 1, on);
    Set(Dimmer0 + 2 * i, 2, level);
    fLightWas[i] = on;
    fDimmerWas[i] = level;
  }
}

// The motors move one percent a tick (ten a second) toward the setpoint.
void TSimRoom::TickBlinds() {
  using namespace simroom;
  for (int i = 0; i < 4; ++i) {
    // Only the setpoint is clamped. From 25 to a setpoint of 50, the blind takes 25 ticks.
    std::int32_t target = std::clamp(Get(BlindSetpoint0 + 2 * i, 2), 0, 100);
    std::int32_t pos = Get(BlindPos + 2 * i, 2);
    if (pos < target)
      ++pos;
    else if (pos > target)
      --pos;
    Set(BlindPos + 2 * i, 2, pos);
  }
}

// Outdoor temperature and humidity follow slow waves; the room follows the
// setpoint while the thermostat is on and the outdoor temperature otherwise.
// A value written from outside is taken as the new state of the sensor.
void TSimRoom::TickClimate() {
  using namespace simroom;
  // Ticks are converted to seconds for the periods of the waves.
  const double t = double(fTicks) / TicksPerSecond;
  const double pi2 = 2 * std::numbers::pi;

  float outdoorNow = GetReal(TempOutdoor);
  // An outside write shifts the offset by its difference, so the wave continues around the written
  // value. Example: shown 123.0, written 150.0, the offset grows by 27. NaN and infinities are
  // ignored.
  if (outdoorNow != fOutdoorShown && std::isfinite(outdoorNow)) fOutdoorOffset += double(outdoorNow - fOutdoorShown);
  double outdoor = 123.0 + fOutdoorOffset + 25.0 * std::sin(pi2 * t / 600.0) + 4.0 * std::sin(pi2 * t / 47.0);
  // Rounded to one decimal of the stored unit before it is shown and compared on the next tick.
  fOutdoorShown = float(std::round(outdoor * 10.0) / 10.0);
  SetReal(TempOutdoor, fOutdoorShown);

  std::int32_t humidityNow = Get(Humidity, 2);
  if (humidityNow != fHumidityShown) fHumidityOffset += humidityNow - fHumidityShown;
  double humidity = 45.0 + fHumidityOffset + 8.0 * std::sin(pi2 * t / 300.0 + 1.0);
  // The humidity is held within 0..100.
  fHumidityShown = std::clamp(std::int32_t(std::lround(humidity)), 0, 100);
  Set(Humidity, 2, fHumidityShown);

  std::int32_t indoorNow = Get(TempIndoor, 2);
  // Unlike the outdoor values, a written room temperature replaces the state outright.
  if (indoorNow != fIndoorShown) fIndoor = indoorNow;
  const bool thermostat = Get(ThermostatOn, 1) != 0;
  const double setpoint = Get(TempSetpoint, 2);
  const double diff = setpoint - fIndoor;
  std::int32_t hvac = 0;
  if (thermostat) {
    fIndoor += std::clamp(diff, -0.2, 0.2);  // two tenths of a degree a tick
    // The demand is shown once the gap exceeds one unit: 1 means the room is below the setpoint, 2
    // means above.
    if (diff > 1.0)
      hvac = 1;
    else if (diff < -1.0)
      hvac = 2;
  } else {
    // With the thermostat off, the room drifts 0.05 % of the gap toward the outdoor value each
    // tick.
    fIndoor += (outdoor - fIndoor) * 0.0005;
  }
  fIndoorShown = std::int32_t(std::lround(fIndoor));
  Set(TempIndoor, 2, fIndoorShown);
  SetReal(0x0204, float(fIndoor));
  Set(IndicatorHvac, 2, hvac);
  // The valve opens only while heating, by five percent per unit of gap, e.g. a gap of 10 gives
  // 50.
  Set(ValveOpening, 2, hvac == 1 ? std::clamp(std::int32_t(diff * 5), 0, 100) : 0);
  // Automatic mode is shown as off while a fan boost runs.
  Set(IndicatorAuto, 1, thermostat && fBoostTicks == 0 ? 1 : 0);
}

// A request (re)starts the timer at the preset; the program resets the request.
void TSimRoom::TickPresence() {
  using namespace simroom;
  std::int32_t timer = Get(PresenceTimer, 4);
  if (Get(PresenceRequest, 1) != 0) {
    // A negative preset starts the timer at 0.
    timer = std::max(Get(PresencePreset, 4), 0);
    Set(PresenceRequest, 1, 0);
    fPresenceSubTicks = 0;
  } else if (timer > 0 && ++fPresenceSubTicks >= TicksPerSecond) {
    fPresenceSubTicks = 0;
    --timer;
  }
  // A negative value written from outside is clamped to 0.
  if (timer < 0) timer = 0;
  Set(PresenceTimer, 4, timer);
  Set(IndicatorTimer, 1, timer > 0 ? 1 : 0);
}

// The fan follows the climate demand within the limit, one step a second;
// a boost request runs it at full speed for a while.
void TSimRoom::TickFan() {
  using namespace simroom;
  if (Get(FanMaxRequest, 1) != 0) {
    // The request is consumed at once; FanBoostTime then shows the remaining boost in
    // milliseconds.
    fBoostTicks = FanBoostTicks;
    Set(FanMaxRequest, 1, 0);
  } else if (fBoostTicks > 0) {
    --fBoostTicks;
  }
  Set(FanBoostTime, 4, fBoostTicks * (1000 / TicksPerSecond));

  const std::int32_t limit = std::clamp(Get(FanLimit, 2), 0, 3);
  std::int32_t target = 0;
  if (fBoostTicks > 0) {
    target = 3;
  } else {
    if (Get(ThermostatOn, 1) != 0) {
      const double gap = std::abs(Get(TempSetpoint, 2) - fIndoor);
      // Thresholds are in stored units of the setpoint gap, e.g. a gap of 15 asks for speed 2.
      target = gap > 20 ? 3 : gap > 10 ? 2 : gap > 2 ? 1 : 0;
    }
    target = std::min(target, limit);
  }
  std::int32_t speed = std::clamp(Get(FanSpeed, 2), 0, 3);
  if (speed > limit && fBoostTicks == 0) speed = limit;  // a lowered limit takes effect at once
  // fBoostTicks equals FanBoostTicks only on the tick the request was taken, so a boost jumps to
  // full speed at once instead of waiting for the next one-second step.
  if (++fFanSubTicks >= TicksPerSecond || fBoostTicks == FanBoostTicks) {
    fFanSubTicks = 0;
    if (fBoostTicks == FanBoostTicks)
      speed = 3;
    else if (speed < target)
      ++speed;
    else if (speed > target)
      --speed;
  }
  Set(FanSpeed, 2, speed);
}

// The opener is energised for a second, then the request is reset and the
// door locks again.
void TSimRoom::TickDoor() {
  using namespace simroom;
  // While the opener runs, the request is not read again; it is cleared only when the count
  // reaches zero.
  if (fDoorTicks > 0) {
    if (--fDoorTicks == 0) {
      Set(DoorOpenRequest, 1, 0);
      Set(IndicatorLock, 1, 1);
    }
  } else if (Get(DoorOpenRequest, 1) != 0) {
    fDoorTicks = DoorOpenTicks;
    Set(IndicatorLock, 1, 0);
  }
}
