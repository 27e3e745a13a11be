// The lists the library hands out: a group's entry list and an item record.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/ovacpi/lib/Board.h"

namespace railmind::ovacpi {

// One entry element per item of the group, in board order.
std::vector<uint8_t> BuildGroupList(const BoardGroup& group);

// The item record: id, name, attribute word, index, then by kind
//   number:  base word, step word, numeric value count, and when the item has
//            extra strings their count and the strings;
//   boolean: nothing more;
//   string:  option count and the options.
std::vector<uint8_t> BuildItemRecord(const BoardItem& item, uint32_t index);

}  // namespace railmind::ovacpi
