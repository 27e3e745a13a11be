// What one reading of the board found: at start, at a suspend, when the
// display turned off. A snapshot is a value: the managers fill it and
// forget it, and a restore writes exactly what its snapshot read, nothing
// older. An entry a reading could not read is not written back.
//
// Whether CPU ratio takes part is decided once, when the snapshot is read,
// and travels in it: a restore writes the ratio only when its snapshot read
// it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "settings/RatioPart.h"

namespace railmind {

// What a reading of one power entry came to.
struct ItemRead {
  uint32_t Id = 0;
  bool Read = false;   // the library gave a value
  uint32_t Value = 0;  // the value read, when Read
  std::wstring Text;   // the board's text of Value (ItemValueText); empty: none
};

// What a reading of one ratio position came to.
struct PositionRead {
  bool Read = false;
  uint32_t Value = 0;
};

struct RatioSnapshot {
  // Whether CPU ratio took part in this reading, and why not.
  RatioPart Part;
  // Per position, index = position; empty when it did not take part.
  std::vector<PositionRead> Positions;
};

struct Snapshot {
  // One read per power entry, in the power item manager's order (early,
  // mode, late entries).
  std::vector<ItemRead> Items;
  RatioSnapshot Ratio;

  // The read of entry `index` with item id `id`; nullptr when this reading
  // has no such entry or did not read it.
  const ItemRead* ReadOf(size_t index, uint32_t id) const;
  // The one step by which a write of Railmind's own after this reading (the
  // settle check's re-apply) changes it: entry `id` now holds `value`, as a
  // read would find it. Entries this reading did not read stay unread.
  void NoteOwnWrite(uint32_t id, uint32_t value, const std::wstring& text);
};

}  // namespace railmind
