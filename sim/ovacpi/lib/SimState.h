// The changeable side of the simulated board: current values, the ratio
// positions, injected faults and read counters. Kept in "ovacpi-state.json"
// so that another process (the ovacpi-sim tool) can change the board between
// two calls of the library.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/ovacpi/lib/Board.h"

namespace railmind::ovacpi {

enum class FaultKind {
  kRead,    // AcpiGetItem fails for the item
  kWrite,   // AcpiSetItem fails for the item, nothing is stored
  kRecord,  // AcpiCallMethod fails for the item's entries
  kAbsent,  // AcpiGGrp fails for the group (groups only)
  kKeep,    // AcpiSetItem succeeds, but the item then holds another value (items only)
  kRevert,  // some time after a write the item drops back to another value (items only)
};

const char* FaultKindName(FaultKind kind);
bool ParseFaultKind(const std::string& name, FaultKind* kind);

struct Fault {
  FaultKind Kind = FaultKind::kRead;
  bool OnGroup = false;  // Target is a group number rather than an item id
  uint32_t Target = 0;
  uint32_t From = 1;    // reads only: the first failing read of each item, counted from 1
  uint32_t Result = 0;  // what the failing call returns; bit 0 is always clear
  uint32_t Kept = 0;    // keep only: the value the item holds after any write
  // revert only: `Kept` is the value the item drops back to, DelayMs after a
  // write; after the first write only, or after every write (Always).
  uint32_t DelayMs = 0;
  bool Always = false;
  uint64_t DueAtMs = 0;  // wall-clock ms when the pending drop happens; 0: none pending
  bool Spent = false;    // a once-only drop has happened
};

struct SimState {
  std::map<uint32_t, uint32_t> Values;   // item id -> current value; for the ratio item the active ratio
  std::vector<uint32_t> RatioPositions;  // ratio value of each selector position
  std::vector<Fault> Faults;
  std::map<uint32_t, uint32_t> Reads;  // reads so far of items under a counted read fault
};

// The board's defaults, no faults.
SimState DefaultState(const Board& board);
// Every value set back to the board's defaults; faults and counters stay.
void ResetValues(const Board& board, SimState* state);
// Every value moved to another valid value (the next one, wrapping), so that
// a board that lost its settings can be told from one that kept them.
void ScrambleValues(const Board& board, SimState* state);

std::string StateToJson(const SimState& state);
// Values missing from the text take the board's defaults; values of items
// the board does not have are dropped. A value out of range is an error.
bool ParseState(const std::string& text, const Board& board, SimState* state, std::string* error);

// The fault of `kind` that applies to item `id`: its own first, else one of a
// group that holds it.
const Fault* FindItemFault(const Board& board, const SimState& state, FaultKind kind, uint32_t id);
const Fault* FindGroupFault(const SimState& state, FaultKind kind, uint32_t group);

// Milliseconds of the wall clock: the tool and the library share it.
uint64_t SimNowMs();
// A write of `id` went through: a revert fault on it arms its drop.
// True when the state changed.
bool ArmRevert(SimState* state, uint32_t id, uint64_t nowMs);
// Every drop that is due by `nowMs` happens. True when the state changed.
bool ApplyDueReverts(const Board& board, SimState* state, uint64_t nowMs);

// The selector's value, or 0 on a board without a selector.
uint32_t SelectedPosition(const Board& board, const SimState& state);

// The value AcpiGetItem gives for `item`. The ratio item reads the selected
// position, or the active ratio under selector 255; false when the selector
// stands on no position.
bool ReadItemValue(const Board& board, const SimState& state, const BoardItem& item, uint32_t* value);
// Stores `value` as AcpiSetItem does: checked against the item's range; the
// ratio item writes the selected position, or the active ratio under 255.
bool WriteItemValue(const Board& board, SimState* state, const BoardItem& item, uint32_t value, std::string* error);
// Writes one ratio position directly (255: the active ratio), selector untouched.
bool WriteRatioPosition(const Board& board, SimState* state, uint32_t position, uint32_t value, std::string* error);

}  // namespace railmind::ovacpi
