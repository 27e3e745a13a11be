// A small board that has one item of each kind, an unusable item, and the
// ratio item with a three-position selector.
#pragma once

namespace railmind::ovacpi::testing {

inline constexpr char kSmallBoard[] = R"({
  "name": "small test board",
  "groups": [
    {"number": 14, "items": [
      {"id": "0x0E020020", "name": "Core Voltage", "first": 1200, "step": 25, "count": 3,
       "extras": ["Auto"], "value": 1},
      {"id": "0x0E070028", "name": "Phase Control", "value": 1},
      {"id": "0x0E080022", "name": "Mode", "options": ["Auto", "Manual"], "value": 0},
      {"id": "0x0E00002D", "name": "Standby", "attributes": "0x40000000", "count": 4, "value": 2}
    ]},
    {"number": 3, "items": [
      {"id": "0x03000013", "name": "Ratio", "first": 8, "count": 40, "positions": [30, 31, 32], "value": 33},
      {"id": "0x030600F0", "name": "Selector", "count": 3, "value": 2}
    ]},
    {"number": 5, "items": []}
  ]
})";

inline constexpr unsigned kCoreVoltage = 0x0E020020u;
inline constexpr unsigned kPhaseControl = 0x0E070028u;
inline constexpr unsigned kMode = 0x0E080022u;
inline constexpr unsigned kStandby = 0x0E00002Du;
inline constexpr unsigned kRatio = 0x03000013u;
inline constexpr unsigned kSelector = 0x030600F0u;

}  // namespace railmind::ovacpi::testing
