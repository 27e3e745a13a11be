// Fuzz target: the group walk and both managers on top of it, over lists of
// records of any shape, from a library that honours the bounds of its lists
// or from one of the broken shapes a faulty library has. The value
// conversions of an item are ItemRecordFuzzer's: here the walk makes each
// item and asks only what the managers ask of it.
//
// Input: [flags u8] then records until the input ends (fuzz/RecordInput.h,
// with zero runs, so that a record can outgrow the program's buffer).
// Flags: bit 0 no narrow walk (only the managers' wide ones), bit 1 group 14
// absent, bit 2 reads fail from the third on, bit 3 writes fail, bit 4 also
// hand the records to group 3, bit 5 group lists claim 0xFFFFFFFF entries,
// bit 6 they also run past their buffer, bit 7 records end at their
// buffer's end.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "firmware/AcpiLibrary.h"
#include "firmware/BiosItemTraverser.h"
#include "firmware/FirmwareVocabulary.h"
#include "fuzz/QuietServices.h"
#include "fuzz/RecordInput.h"
#include "settings/CPURatioManager.h"
#include "settings/Poweritemmanager_common.h"
#include "tests/support/FakeAcpi.h"

namespace {

using namespace railmind;

template <class CharT>
void Walk(uint32_t group) {
  BasicBiosItemTraverser<CharT> walk;
  if (!walk.Open(group)) return;
  for (; !walk.IsEnd(); walk.Next()) {
    (void)walk.CurrentId();
    auto item = walk.CreateItem();
    (void)item->GetId();
    (void)item->GetAttributes();
    (void)item->GetIndex();
    (void)item->IsClassCode8();
    (void)item->GetIndexCount();
  }
  walk.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static fuzzing::QuietServices quiet;
  const uint8_t flags = data[0];
  size_t at = 1;
  const std::vector<testing::FakeRecord> records = fuzzing::ParseRecords(data, size, &at);

  testing::FakeAcpi acpi;
  acpi.SetJournal(false);
  acpi.AddGroup(kPowerItemGroup, records);
  if (flags & 0x10) acpi.AddGroup(kRatioGroup, records);
  if (flags & 0x02) acpi.FailGroup(kPowerItemGroup);
  if (flags & 0x04) acpi.FailGetItemFrom(3);
  acpi.FailSetItem((flags & 0x08) != 0);
  for (const uint32_t group : {kPowerItemGroup, kRatioGroup}) {
    if (flags & 0x20) acpi.BreakGroupList(group, testing::FakeAcpi::ListEnd::kNull);
    if (flags & 0x40) acpi.RunGroupListPastBuffer(group);
  }
  acpi.EndRecordsAtBufferEnd((flags & 0x80) != 0);
  testing::ScopedFakeAcpiBinding bound(acpi);

  // The power item manager walks with wide items; a walk of its own adds the
  // narrow ones.
  if ((flags & 0x01) == 0) Walk<char>(kPowerItemGroup);

  PowerItemManager power;
  Snapshot snapshot;
  snapshot.Items = power.Snapshot();
  power.Restore(snapshot);
  ResetBoardFactsForTesting();
  CPURatioManager ratio;
  ratio.Restore(ratio.Snapshot());
  for (uint32_t p = 0; p < ratio.GetCount() && p < 4; ++p) (void)ratio.ReadRatio(p);
  return 0;
}
