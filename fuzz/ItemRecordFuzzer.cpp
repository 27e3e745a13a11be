// Fuzz target: one item record of any shape, loaded as an item of both text
// widths, and every question asked of it, the value conversions of a few
// indexes at both ends and beyond among them. The record lies in a buffer of
// exactly its size, so an element whose data ends the record ends the buffer.
//
// Input: [flags u8] then one record (fuzz/RecordInput.h). Flags bits 0-1: the
// item class, 0 by the id's type code as the group walk picks it, 1 number,
// 2 boolean, 3 string. Bytes after the record are ignored.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "firmware/AcpiLibrary.h"
#include "firmware/BiosItem.h"
#include "firmware/FirmwareVocabulary.h"
#include "fuzz/QuietServices.h"
#include "fuzz/RecordInput.h"
#include "tests/support/FakeAcpi.h"

namespace {

using namespace railmind;

template <class CharT>
std::unique_ptr<BasicBiosItem<CharT>> MakeItem(ItemKind kind) {
  switch (kind) {
    case ItemKind::kString:
      return std::make_unique<BasicBiosStringItem<CharT>>();
    case ItemKind::kBoolean:
      return std::make_unique<BasicBiosBooleanItem<CharT>>();
    case ItemKind::kNumber:
      break;
  }
  return std::make_unique<BasicBiosNumberItem<CharT>>();
}

template <class CharT>
void Exercise(ItemKind kind, const std::vector<uint8_t>& record) {
  const std::unique_ptr<BasicBiosItem<CharT>> item = MakeItem<CharT>(kind);
  (void)item->LoadRecord(record.data(), static_cast<uint32_t>(record.size()));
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

ItemKind KindOf(uint8_t flags, const testing::FakeRecord& elements) {
  switch (flags & 3) {
    case 1:
      return ItemKind::kNumber;
    case 2:
      return ItemKind::kBoolean;
    case 3:
      return ItemKind::kString;
    default:
      break;
  }
  return KindOfId(testing::IdOf(elements));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static fuzzing::QuietServices quiet;
  // One library per run: what it learns of the lists it is shown dies with
  // the run, so that the run frees all it allocated (else libFuzzer looks for
  // a leak after every run).
  testing::FakeAcpi acpi;
  acpi.SetJournal(false);
  testing::ScopedFakeAcpiBinding bound(acpi);
  size_t at = 1;
  const testing::FakeRecord elements = fuzzing::ParseRecord(data, size, &at, nullptr);
  const std::vector<uint8_t> record = testing::EncodeElements(elements);
  const ItemKind kind = KindOf(data[0], elements);
  Exercise<char>(kind, record);
  Exercise<wchar_t>(kind, record);
  return 0;
}
