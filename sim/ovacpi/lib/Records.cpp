/*
 * Flattens board data into element lists through an ElementListWriter. Readers find fields by
 * position, so the order of the Add calls is the record format.
 */
#include "sim/ovacpi/lib/Records.h"

#include "sim/ovacpi/lib/ElementList.h"

namespace railmind::ovacpi {

std::vector<uint8_t> BuildGroupList(const BoardGroup& group) {
  ElementListWriter writer;
  for (size_t i = 0; i < group.Items.size(); ++i) {
    // An empty group still gives a valid list, with header and end marker only.
    writer.AddEntry(EntryData{group.Number, static_cast<uint32_t>(i), group.Items[i].Id});
  }
  return writer.Finish();
}

std::vector<uint8_t> BuildItemRecord(const BoardItem& item, uint32_t index) {
  ElementListWriter writer;
  writer.AddU32(item.Id);
  writer.AddText(item.Name);
  writer.AddU32(item.Attributes);
  // A fixed index on the item overrides the caller's.
  writer.AddU32(item.FixedIndex.value_or(index));
  switch (item.Kind) {
    case ItemKind::kNumber:
      writer.AddU32(item.BaseWord);
      writer.AddU32(item.StepWord);
      writer.AddU32(item.NumericCount);
      // The count is left out along with the strings: a number record has 7 elements without
      // extras and 10 with two.
      if (!item.Extras.empty()) {
        writer.AddU32(static_cast<uint32_t>(item.Extras.size()));
        for (const auto& extra : item.Extras) writer.AddText(extra);
      }
      break;
    case ItemKind::kString:
      writer.AddU32(static_cast<uint32_t>(item.Options.size()));
      for (const auto& option : item.Options) writer.AddText(option);
      break;
    case ItemKind::kBoolean:
      break;
  }
  return writer.Finish();
}

}  // namespace railmind::ovacpi
