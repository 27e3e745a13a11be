// The in-memory library's element functions read only inside lists it knows,
// whatever handle they are given (under AddressSanitizer, in the asan and
// fuzz presets, a read outside them fails the test), and still read byte
// copies and rewritten buffers as the lists they now hold. The fuzz targets
// rely on this to blame only the program for a bad read.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "firmware/AcpiApi.h"
#include "tests/support/FakeAcpi.h"

namespace railmind::testing {
namespace {

constexpr uint32_t kGroup = 14;

std::vector<FakeRecord> TwoRecords() {
  return {NumberRecord(0x0E020020, "Vcore", 0, 41, 600, 5, 241), BooleanRecord(0x0E070028, "Phase", 0, 1)};
}

// Ids of the records that the group's entries fetch, walked by element handles.
std::vector<uint32_t> WalkIds(const AcpiApi& api, const uint8_t* list) {
  std::vector<uint32_t> ids;
  const uint32_t count = api.AcpiGetArgCount(list);
  const void* entry = api.AcpiFirstArg(list);
  for (uint32_t i = 0; i < count && i < 16 && entry != nullptr; ++i, entry = api.AcpiNextArg(entry)) {
    std::vector<uint8_t> record(kAcpiBufferSize);
    uint32_t size = kAcpiBufferSize;
    if (api.AcpiCallMethod(api.AcpiGetArgData(entry), record.data(), &size) == 0) break;
    uint32_t id = 0;
    std::memcpy(&id, api.AcpiGetArgData(api.AcpiFirstArg(record.data())), sizeof id);
    ids.push_back(id);
  }
  return ids;
}

TEST(FakeAcpiTest, HandlesOutsideEveryListAreUnknown) {
  FakeAcpi acpi;
  acpi.AddGroup(kGroup, TwoRecords());
  const AcpiApi api = acpi.Api();
  std::vector<uint8_t> list(kAcpiBufferSize);
  uint32_t size = kAcpiBufferSize;
  ASSERT_EQ(api.AcpiGGrp(kGroup, list.data(), &size), 1u);
  auto freed = std::make_unique<uint8_t[]>(64);
  const uintptr_t freedAt = reinterpret_cast<uintptr_t>(freed.get());
  freed.reset();
  uint32_t local = 0;
  const uintptr_t base = reinterpret_cast<uintptr_t>(list.data());

  struct Case {
    const char* name;
    uintptr_t handle;
  };
  const Case cases[] = {
      {"null", 0},
      {"one", 1},
      {"before the list", base - 1},
      {"cut by the list's end", base + size - 2},
      {"at the list's end", base + size},
      {"in the buffer past the list", base + size + 16},
      {"past the buffer", base + kAcpiBufferSize},
      {"freed memory", freedAt},
      {"a local variable", reinterpret_cast<uintptr_t>(&local)},
      {"top of memory", UINTPTR_MAX - 3},
  };
  for (const Case& c : cases) {
    const void* handle = reinterpret_cast<const void*>(c.handle);
    EXPECT_EQ(api.AcpiGetArgType(handle), 0u) << c.name;
    EXPECT_EQ(api.AcpiGetArgData(handle), nullptr) << c.name;
    EXPECT_EQ(api.AcpiNextArg(handle), nullptr) << c.name;
    std::vector<uint8_t> record(kAcpiBufferSize);
    uint32_t recordSize = kAcpiBufferSize;
    EXPECT_EQ(api.AcpiCallMethod(handle, record.data(), &recordSize), 0u) << c.name;
  }
  // The list itself still walks.
  EXPECT_EQ(WalkIds(api, list.data()), (std::vector<uint32_t>{0x0E020020, 0x0E070028}));
}

TEST(FakeAcpiTest, ListPastItsBufferHandsOutItsEndAndKnowsNothingThere) {
  FakeAcpi acpi;
  acpi.AddGroup(kGroup, TwoRecords());
  acpi.RunGroupListPastBuffer(kGroup);
  const AcpiApi api = acpi.Api();
  std::vector<uint8_t> list(kAcpiBufferSize);
  uint32_t size = kAcpiBufferSize;
  ASSERT_EQ(api.AcpiGGrp(kGroup, list.data(), &size), 1u);
  EXPECT_EQ(api.AcpiGetArgCount(list.data()), 0xFFFFFFFFu);
  const void* last = api.AcpiNextArg(api.AcpiFirstArg(list.data()));
  ASSERT_NE(last, nullptr);
  const void* past = api.AcpiNextArg(last);
  EXPECT_EQ(past, static_cast<const void*>(list.data() + kAcpiBufferSize));
  // Handed back unchanged, as a walk bounded only by its count does.
  EXPECT_EQ(api.AcpiGetArgType(past), 0u);
  EXPECT_EQ(api.AcpiGetArgData(past), nullptr);
  EXPECT_EQ(api.AcpiNextArg(past), nullptr);
}

TEST(FakeAcpiTest, ByteCopiesAndRewrittenBuffersReadAsTheListsTheyHold) {
  FakeAcpi acpi;
  acpi.AddGroup(kGroup, TwoRecords());
  acpi.AddGroup(3, {BooleanRecord(0x03070001, "Other", 0, 0)});
  const AcpiApi api = acpi.Api();
  std::vector<uint8_t> list(kAcpiBufferSize);
  uint32_t size = kAcpiBufferSize;
  ASSERT_EQ(api.AcpiGGrp(kGroup, list.data(), &size), 1u);

  // A copy the library never wrote, of exactly the bytes it reported.
  std::vector<uint8_t> copy(list.begin(), list.begin() + size);
  EXPECT_EQ(WalkIds(api, copy.data()), (std::vector<uint32_t>{0x0E020020, 0x0E070028}));
  // The program writes another list over the copy's bytes: read as that one.
  uint32_t otherSize = kAcpiBufferSize;
  std::vector<uint8_t> other(kAcpiBufferSize);
  ASSERT_EQ(api.AcpiGGrp(3, other.data(), &otherSize), 1u);
  std::memcpy(copy.data(), other.data(), otherSize);
  EXPECT_EQ(WalkIds(api, copy.data()), (std::vector<uint32_t>{0x03070001}));
  // A buffer whose header is no list any more has no elements.
  std::memset(copy.data(), 0, copy.size());
  EXPECT_EQ(api.AcpiGetArgCount(copy.data()), 0u);
  EXPECT_EQ(api.AcpiFirstArg(copy.data()), nullptr);
}

TEST(FakeAcpiTest, RecordsAtTheBufferEndKeepTheirShortData) {
  FakeAcpi acpi;
  acpi.AddGroup(kGroup, {{FakeElement::Bytes(kFakeWord, {0x13, 0x00})}});
  acpi.EndRecordsAtBufferEnd();
  const AcpiApi api = acpi.Api();
  std::vector<uint8_t> list(kAcpiBufferSize);
  uint32_t size = kAcpiBufferSize;
  ASSERT_EQ(api.AcpiGGrp(kGroup, list.data(), &size), 1u);
  std::vector<uint8_t> record(kAcpiBufferSize);
  uint32_t recordSize = kAcpiBufferSize;
  ASSERT_EQ(api.AcpiCallMethod(api.AcpiGetArgData(api.AcpiFirstArg(list.data())), record.data(), &recordSize), 1u);
  EXPECT_EQ(recordSize, kAcpiBufferSize);
  const void* data = api.AcpiGetArgData(api.AcpiFirstArg(record.data()));
  EXPECT_EQ(data, static_cast<const void*>(record.data() + kAcpiBufferSize - 2));
}

TEST(FakeAcpiTest, WithoutTheJournalCallsAreOnlyCounted) {
  FakeAcpi acpi;
  acpi.SetJournal(false);
  acpi.AddGroup(kGroup, TwoRecords());
  const AcpiApi api = acpi.Api();
  std::vector<uint8_t> list(kAcpiBufferSize);
  uint32_t size = kAcpiBufferSize;
  ASSERT_EQ(api.AcpiGGrp(kGroup, list.data(), &size), 1u);
  EXPECT_EQ(WalkIds(api, list.data()).size(), 2u);
  uint32_t value = 0;
  EXPECT_EQ(api.AcpiGetItem(0x0E070028, &value), 1u);
  EXPECT_EQ(api.AcpiSetItem(0x0E070028, 0, 2), 1u);
  EXPECT_TRUE(acpi.Journal().empty());
  const FakeCallCounts& counts = acpi.Counts();
  EXPECT_EQ(counts.groups, 1u);
  EXPECT_EQ(counts.fetches, 2u);
  EXPECT_EQ(counts.getItem, 1u);
  EXPECT_EQ(counts.setItem, 1u);
  EXPECT_EQ(counts.Firmware(), 5u);
  EXPECT_GT(counts.elements, 0u);
}

}  // namespace
}  // namespace railmind::testing
