// The words the board's firmware speaks through the ACPI access library: the
// fields of an item id, the type codes, the attribute bits, the item groups
// and items Railmind looks for, the write modes and the two result rules. Every
// value here is fixed by the firmware; the program, the simulated library and
// the tools take them from this one place.
//
// Header only and without dependencies, so that the simulated library and the
// tools can use it without linking the program.
#pragma once

#include <cstdint>

namespace railmind {

// ---- Item id: bits 0-15 item number, 16-19 type code, 20-23 class code ----

// What callers look an item up by.
constexpr uint32_t ItemNumber(uint32_t id) { return id & 0xFFFFu; }
// Which kind of item record the id has (below), and for number items whether
// the value is scaled further (see TypeAdjustment).
constexpr uint32_t TypeCode(uint32_t id) { return (id >> 16) & 0xFu; }
// Carried by the item model, not interpreted by Railmind.
constexpr uint32_t ClassCode(uint32_t id) { return (id >> 20) & 0xFu; }

// Type codes that name a record layout; every other code is a number item.
inline constexpr uint32_t kTypeCodeBoolean = 7;
inline constexpr uint32_t kTypeCodeString = 8;

// The three record layouts an item can have.
enum class ItemKind { kNumber, kBoolean, kString };

constexpr ItemKind KindOfId(uint32_t id) {
  switch (TypeCode(id)) {
    case kTypeCodeBoolean:
      return ItemKind::kBoolean;
    case kTypeCodeString:
      return ItemKind::kString;
    default:
      return ItemKind::kNumber;
  }
}

// ---- Attribute word (element 2 of an item record) ----

// Bit 30: the firmware asks that the item be left alone. Railmind neither
// keeps nor writes such an item.
inline constexpr uint32_t kAttributeLeaveAlone = 0x40000000u;

constexpr bool LeaveAlone(uint32_t attributes) { return (attributes & kAttributeLeaveAlone) != 0; }

// ---- Groups and items ----

// The power-control items: voltage regulator and frequency settings.
inline constexpr uint32_t kPowerItemGroup = 14;
// The CPU ratio item and its position selector.
inline constexpr uint32_t kRatioGroup = 3;
// The ratio item of group 3, read and written once per selected position.
inline constexpr uint32_t kRatioItemNumber = 19;
// The ratio selector of group 3: written with a position before each access
// to the ratio item.
inline constexpr uint32_t kRatioSelectorId = 0x030600F0u;
// Selector value that stands for the active ratio rather than a position; a
// restore ends by writing the last position's value under it.
inline constexpr uint32_t kActiveRatioSelector = 255;

// ---- Writes (the mode argument of AcpiSetItem) and results ----

// A plain setting of a value: how the ratio selector is written.
inline constexpr uint32_t kWriteModeSet = 1;
// A recorded value written back on resume.
inline constexpr uint32_t kWriteModeRestore = 2;

// The library answers in two ways. A read (AcpiGetItem) and a plain setting
// (AcpiSetItem with kWriteModeSet) report success in bit 0 of the result.
inline constexpr uint32_t kResultSucceeded = 1u;

constexpr bool CallSucceeded(uint32_t result) { return (result & kResultSucceeded) != 0; }

// A write-back (AcpiSetItem with kWriteModeRestore) reports success as any
// nonzero result: only 0 means the value was not taken.
constexpr bool RestoreWriteTaken(uint32_t result) { return result != 0; }

}  // namespace railmind
