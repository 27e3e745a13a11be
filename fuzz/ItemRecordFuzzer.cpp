// Fuzz target: the item record loader and the group walk, and both managers
// on top of them, over records of any shape, from a library that honours the
// bounds of its lists or from one of the broken shapes a faulty library has.
//
// Input: [flags u8] then records until the input ends, each
//   [element count u8] { [type u8][length u8][data] } * count
// (a record cut short by the end of the input keeps its whole elements).
// Flags: bit 0 wide items, bit 1 group 14 absent, bit 2 reads fail from the
// third on, bit 3 writes fail, bit 4 also hand the records to group 3, bit 5
// group lists claim 0xFFFFFFFF entries, bit 6 they also run past their
// buffer, bit 7 records end at their buffer's end.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "firmware/AcpiLibrary.h"
#include "firmware/BiosItemTraverser.h"
#include "firmware/FirmwareVocabulary.h"
#include "fuzz/ElementListAcpi.h"
#include "fuzz/QuietServices.h"
#include "settings/CPURatioManager.h"
#include "settings/Poweritemmanager_common.h"

namespace {

using namespace railmind;

std::vector<lean::Record> ParseRecords(const uint8_t* data, size_t size, size_t* at) {
  std::vector<lean::Record> records;
  while (*at < size) {
    const uint8_t count = data[(*at)++];
    lean::Record record;
    for (uint8_t i = 0; i < count && *at + 2 <= size; ++i) {
      lean::Element element;
      element.Type = data[*at];
      const size_t length = data[*at + 1];
      *at += 2;
      if (*at + length > size) break;
      element.Data.assign(data + *at, data + *at + length);
      *at += length;
      record.push_back(std::move(element));
    }
    records.push_back(std::move(record));
  }
  return records;
}

template <class CharT>
void Walk(uint32_t group) {
  BasicBiosItemTraverser<CharT> walk;
  if (!walk.Open(group)) return;
  for (; !walk.IsEnd(); walk.Next()) {
    (void)walk.CurrentId();
    auto item = walk.CreateItem();
    (void)item->GetId();
    (void)item->GetName();
    (void)item->GetAttributes();
    (void)item->GetIndex();
    (void)item->IsClassCode8();
    const uint32_t count = item->GetIndexCount();
    // A few indexes at both ends and one beyond.
    for (uint32_t index : {0u, 1u, count > 0 ? count - 1 : 0u, count, 0xFFFFFFFFu}) {
      (void)item->IndexToString(index);
      int32_t numerator = 0, denominator = 0;
      (void)item->IndexToRational(index, &numerator, &denominator);
      (void)item->IndexToValue(index);
    }
  }
  walk.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static fuzzing::QuietServices quiet;
  const uint8_t flags = data[0];
  size_t at = 1;
  const std::vector<lean::Record> records = ParseRecords(data, size, &at);

  lean::ElementListAcpi acpi;
  acpi.AddGroup(kPowerItemGroup, records);
  if (flags & 0x10) acpi.AddGroup(kRatioGroup, records);
  if (flags & 0x02) acpi.FailGroup(kPowerItemGroup);
  if (flags & 0x04) acpi.FailGetItemFrom(3);
  acpi.FailSetItem((flags & 0x08) != 0);
  acpi.OverstateGroupCounts((flags & 0x20) != 0);
  acpi.RunGroupListsPastBuffer((flags & 0x40) != 0);
  acpi.EndRecordsAtBufferEnd((flags & 0x80) != 0);
  acpi.SetRatioPositions(0, {});
  ScopedAcpiApi bound(lean::ElementListAcpi::Api());

  if (flags & 0x01) {
    Walk<wchar_t>(kPowerItemGroup);
  } else {
    Walk<char>(kPowerItemGroup);
  }

  PowerItemManager power;
  power.Snapshot();
  power.Restore();
  ResetBoardFactsForTesting();
  CPURatioManager ratio;
  ratio.Snapshot();
  ratio.Restore();
  for (uint32_t p = 0; p < ratio.GetCount() && p < 4; ++p) (void)ratio.ReadRatio(p);
  return 0;
}
