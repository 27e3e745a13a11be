// The built library itself, loaded from copies in folders of their own: its
// names bind, calls cross the binary interface, and each copy keeps its files
// beside itself.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "firmware/AcpiApi.h"
#include "platform/LibraryLoader.h"
#include "sim/ovacpi/tests/LibraryCopy.h"

namespace railmind::ovacpi {
namespace {

using namespace railmind::ovacpi::testing;

// Loads the library copy in `folder` and binds every entry point by name.
bool Bind(const SimTestFolder& folder, AcpiApi* api) {
  // Each folder holds its own copy of the library, so the full path decides which module is loaded
  // and where its board, state and journal live.
  auto& loader = platform::Service<platform::LibraryLoader>::Get();
  platform::ErrorOr<platform::LibraryHandle> loaded =
      loader.Load((folder.Path() / platform::PlatformLibraryFileName(L"ovacpi")).wstring());
  if (!loaded.ok()) return false;
  const platform::LibraryHandle library = *loaded;
  bool all = true;
  // Each slot knows its own raw function type as Pointer. The parameter is a reference, so the
  // reference has to be stripped before that nested name can be used. A missing symbol leaves null
  // in its slot and turns the result false, while the remaining names are still tried.
  auto bind = [&](auto& slot, const char* name) {
    platform::ErrorOr<void*> symbol = loader.FindSymbol(library, name);
    slot = reinterpret_cast<typename std::remove_reference_t<decltype(slot)>::Pointer>(symbol.ok() ? *symbol : nullptr);
    all = all && slot != nullptr;
  };
  bind(api->AcpiInit, "AcpiInit");
  bind(api->AcpiGetItem, "AcpiGetItem");
  bind(api->AcpiGetItemEx, "AcpiGetItemEx");
  bind(api->AcpiGetItemBuffer, "AcpiGetItemBuffer");
  bind(api->AcpiSetItem, "AcpiSetItem");
  bind(api->AcpiMbif, "AcpiMbif");
  bind(api->AcpiGGrp, "AcpiGGrp");
  bind(api->AcpiCallMethod, "AcpiCallMethod");
  bind(api->AcpiFirstArg, "AcpiFirstArg");
  bind(api->AcpiGetArgCount, "AcpiGetArgCount");
  bind(api->AcpiNextArg, "AcpiNextArg");
  bind(api->AcpiGetArgType, "AcpiGetArgType");
  bind(api->AcpiGetArgData, "AcpiGetArgData");
  return all;
}

// Goes through the binary interface as a caller would: list a group, fetch the record behind each
// entry, then read and write one item, and finally compare the journal with the calls made.
TEST(LibraryExportsTest, CopyWalksGroupFourteenAndJournalsBesideItself) {
  SimTestFolder folder;
  InstallLibraryCopy(folder);
  AcpiApi api;
  ASSERT_TRUE(Bind(folder, &api));
  ASSERT_EQ(api.AcpiInit(), 1);

  std::vector<uint8_t> list(kAcpiBufferSize);
  // In and out: the capacity goes in, and the call may overwrite it, which is why every record
  // below gets a fresh size as well.
  uint32_t size = kAcpiBufferSize;
  ASSERT_EQ(api.AcpiGGrp(14, list.data(), &size), 1u);
  const uint32_t count = api.AcpiGetArgCount(list.data());
  EXPECT_EQ(count, 33u) << "entries of the default board's group 14";
  std::vector<uint32_t> ids;
  const void* entry = api.AcpiFirstArg(list.data());
  // The walk is bounded by the reported count and not by an end marker, so a wrong count shows up
  // in the ids collected.
  for (uint32_t i = 0; i < count; ++i, entry = api.AcpiNextArg(entry)) {
    std::vector<uint8_t> record(kAcpiBufferSize);
    uint32_t recordSize = kAcpiBufferSize;
    ASSERT_EQ(api.AcpiCallMethod(api.AcpiGetArgData(entry), record.data(), &recordSize), 1u) << "entry " << i;
    ASSERT_GE(api.AcpiGetArgCount(record.data()), 4u);
    // The first element of a record holds the item's id as a 32-bit number.
    ids.push_back(*static_cast<const uint32_t*>(api.AcpiGetArgData(api.AcpiFirstArg(record.data()))));
  }
  ASSERT_EQ(ids.size(), 33u);
  EXPECT_EQ(ids.front(), 0x0E020020u);
  EXPECT_EQ(ids.back(), 0x0E070102u);

  uint32_t value = 0;
  ASSERT_EQ(api.AcpiGetItem(0x0E020020u, &value), 1u);
  EXPECT_EQ(value, 41u);
  EXPECT_EQ(api.AcpiSetItem(0x0E020020u, 42, 2), 1u);
  EXPECT_EQ(api.AcpiGetItemEx(), 0u);
  EXPECT_EQ(api.AcpiMbif(), 0u);

  const auto lines = folder.JournalLines();
  // With 33 entries this is 4 + 33 = 37 lines. The argument walkers, AcpiGetItemEx and AcpiMbif
  // leave no line of their own.
  ASSERT_EQ(lines.size(), 4u + count) << "AcpiInit, AcpiGGrp, one AcpiCallMethod per entry, a read and a write";
  EXPECT_EQ(lines[0], "AcpiInit result=1");
  EXPECT_EQ(lines.back(), "AcpiSetItem id=0x0E020020 value=42 mode=2 result=1");
}

TEST(LibraryExportsTest, TwoCopiesKeepTheirOwnState) {
  SimTestFolder first, second;
  InstallLibraryCopy(first);
  InstallLibraryCopy(second);
  AcpiApi a, b;
  ASSERT_TRUE(Bind(first, &a));
  ASSERT_TRUE(Bind(second, &b));
  // Equal addresses would mean that both handles lead to one module, and the checks below would
  // then say nothing about separate state.
  ASSERT_NE(a.AcpiSetItem, b.AcpiSetItem) << "each copy is a module of its own";
  ASSERT_EQ(a.AcpiSetItem(0x0E020021u, 7, 2), 1u);
  uint32_t value = 0;
  ASSERT_EQ(b.AcpiGetItem(0x0E020021u, &value), 1u);
  EXPECT_EQ(value, 60u);
  ASSERT_EQ(a.AcpiGetItem(0x0E020021u, &value), 1u);
  EXPECT_EQ(value, 7u);
  // The write went through the first copy, so the second journal may hold its own read but no
  // write.
  EXPECT_EQ(second.JournalLines("AcpiSetItem").size(), 0u);
}

}  // namespace
}  // namespace railmind::ovacpi
