// Binding of the ACPI access library through the loader seam: path, lookup
// order, all-or-nothing, the failure message and the retry rule.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "firmware/AcpiLibrary.h"
#include "host/InstallDirLookup.h"
#include "platform/DebugOutput.h"
#include "platform/LibraryLoader.h"
#include "platform/Path.h"
#include "tests/support/FakeAcpi.h"
#include "tests/support/PlatformDoubles.h"
#include "tests/support/ProcessState.h"

namespace railmind {
namespace {

using testing::FakeAcpi;
using testing::FakeLibraryLoader;
using testing::FakeRegistry;
using testing::RecordingMessageBoxes;

// SymbolsOf pairs these names with its pointer array by position, and two tests compare the
// loader's recorded lookups with this list. A new, dropped or moved entry point therefore has to
// change here and in SymbolsOf together.
const std::vector<std::string> kBindingOrder = {
    "AcpiInit",    "AcpiGetItem",    "AcpiGetItemEx",  "AcpiGetItemBuffer", "AcpiSetItem",
    "AcpiMbif",    "AcpiGGrp",       "AcpiCallMethod", "AcpiFirstArg",      "AcpiGetArgCount",
    "AcpiNextArg", "AcpiGetArgType", "AcpiGetArgData"};

#ifdef _WIN32
const wchar_t kInstallFolder[] = L"C:\\Program Files\\Orvel\\Voltwise";
#else
const wchar_t kInstallFolder[] = L"/opt/orvel/voltwise";
#endif

std::map<std::string, void*> SymbolsOf(const AcpiApi& api) {
  // Same order as kBindingOrder. The loop below runs to kBindingOrder.size(), so a name added
  // there without a pointer here would read past this array, and two swapped entries would bind a
  // function under the wrong name.
  const void* pointers[] = {reinterpret_cast<void*>(api.AcpiInit.get()),      reinterpret_cast<void*>(api.AcpiGetItem.get()),
                            reinterpret_cast<void*>(api.AcpiGetItemEx.get()), reinterpret_cast<void*>(api.AcpiGetItemBuffer.get()),
                            reinterpret_cast<void*>(api.AcpiSetItem.get()),   reinterpret_cast<void*>(api.AcpiMbif.get()),
                            reinterpret_cast<void*>(api.AcpiGGrp.get()),      reinterpret_cast<void*>(api.AcpiCallMethod.get()),
                            reinterpret_cast<void*>(api.AcpiFirstArg.get()),  reinterpret_cast<void*>(api.AcpiGetArgCount.get()),
                            reinterpret_cast<void*>(api.AcpiNextArg.get()),   reinterpret_cast<void*>(api.AcpiGetArgType.get()),
                            reinterpret_cast<void*>(api.AcpiGetArgData.get())};
  std::map<std::string, void*> symbols;
  for (size_t i = 0; i < kBindingOrder.size(); ++i) symbols[kBindingOrder[i]] = const_cast<void*>(pointers[i]);
  return symbols;
}

class AcpiLibraryTest : public testing::FreshProcessTest {
 protected:
  void SetUp() override { SetInstallFolder(kInstallFolder); }

  // The fake registry lives just for this call: ReadInstallDir has to run while the override is in
  // force, and what it read stays available through InstallDir afterwards. An empty folder leaves
  // the registry value absent instead of storing an empty string.
  void SetInstallFolder(const std::wstring& folder) {
    FakeRegistry registry;
    if (!folder.empty()) registry.SetString(L"Software\\Orvel\\Kestrel\\VOLTARA Power Control", L"AppSetup", folder);
    platform::ScopedOverride<platform::Registry> registryOverride(registry);
    ReadInstallDir();
  }

  std::wstring LibraryPath() const {
    return std::wstring(kInstallFolder) + platform::kPathSeparatorW + platform::PlatformLibraryFileName(L"ovacpi");
  }

  // Counts the boxes shown since boxes_.shown was last cleared, so the number adds up over several
  // attempts in one test. The expected text names ovacpi.dll on each platform, even where
  // LibraryPath uses another file name.
  size_t LoadFailures() const {
    size_t count = 0;
    for (const auto& box : boxes_.shown) {
      EXPECT_EQ(box.text, L"Can not load ovacpi.dll");
      EXPECT_EQ(box.caption, L"");
      EXPECT_TRUE(box.wide);
      ++count;
    }
    return count;
  }

  FakeAcpi acpi_;
  FakeLibraryLoader loader_;
  // Declared after the loader it installs: members are destroyed in reverse order, so the override
  // ends before its loader is gone. The message boxes below follow the same order.
  platform::ScopedOverride<platform::LibraryLoader> loaderOverride_{loader_};
  RecordingMessageBoxes boxes_;
  platform::ScopedOverride<platform::MessageBoxes> boxesOverride_{boxes_};
};

TEST_F(AcpiLibraryTest, BindsAllThirteenFromTheInstallFolder) {
  loader_.AddLibrary(LibraryPath(), SymbolsOf(acpi_.Api()));
  EXPECT_TRUE(LoadAcpiLibrary());
  EXPECT_TRUE(IsAcpiBound());
  // One attempt with the full path: no second folder and no bare file name is tried.
  EXPECT_EQ(loader_.loadAttempts, std::vector<std::wstring>{LibraryPath()});
  EXPECT_EQ(loader_.lookups, kBindingOrder);
  EXPECT_EQ(LoadFailures(), 0u);
  // Compares one entry from the middle of the table, to show that an address found by the loader
  // lands in the field of its own name.
  EXPECT_EQ(Acpi().AcpiGGrp, acpi_.Api().AcpiGGrp);
}

TEST_F(AcpiLibraryTest, AMissingEntryPointBindsNothing) {
  for (size_t missing = 0; missing < kBindingOrder.size(); ++missing) {
    SCOPED_TRACE("missing " + kBindingOrder[missing]);
    auto symbols = SymbolsOf(acpi_.Api());
    // With missing = 2, for example, AcpiGetItemEx is gone, and the lookups expected below are
    // AcpiInit, AcpiGetItem and AcpiGetItemEx: missing + 1 = 3 names, the failed one included.
    symbols.erase(kBindingOrder[missing]);
    // A new loader for each turn starts with empty records, and its override takes the place of
    // the fixture's until the turn ends. The boxes are cleared for the same reason, so one failure
    // is expected per turn.
    FakeLibraryLoader loader;
    loader.AddLibrary(LibraryPath(), symbols);
    platform::ScopedOverride<platform::LibraryLoader> loaderOverride(loader);
    boxes_.shown.clear();

    EXPECT_FALSE(LoadAcpiLibrary());
    EXPECT_FALSE(IsAcpiBound());
    // From the second turn on, AcpiInit itself was found before the lookup failed, so a null here
    // shows that the entries already found were dropped.
    EXPECT_EQ(Acpi().AcpiInit, nullptr) << "all or nothing";
    // The lookup stops at the first missing name.
    EXPECT_EQ(loader.lookups, std::vector<std::string>(kBindingOrder.begin(), kBindingOrder.begin() + missing + 1));
    EXPECT_EQ(LoadFailures(), 1u);
  }
}

// The fixture's loader has no library added, so the load fails at the file itself and no entry
// point is looked up.
TEST_F(AcpiLibraryTest, MissingFileFailsWithTheMessage) {
  EXPECT_FALSE(LoadAcpiLibrary());
  EXPECT_EQ(loader_.loadAttempts, std::vector<std::wstring>{LibraryPath()});
  EXPECT_TRUE(loader_.lookups.empty());
  EXPECT_EQ(LoadFailures(), 1u);
}

// The box cannot say why the load failed; the trace gives the loader's code,
// which tells a missing file from a library of the wrong width.
TEST_F(AcpiLibraryTest, AFailedLoadTracesTheLoadersCodeAndKeepsTheBox) {
  struct Case {
    const char* row;
    platform::Status error;
    const wchar_t* code;
  };
  const Case cases[] = {
      {"missing file", platform::kErrorModNotFound, L"126"},
      {"wrong width", platform::kErrorBadExeFormat, L"193"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    FakeLibraryLoader loader;
    // The loader holds no library, so the load of LibraryPath() fails with this error; the trace
    // is expected to carry it as a decimal number.
    loader.missingError = c.error;
    platform::ScopedOverride<platform::LibraryLoader> loaderOverride(loader);
    testing::RecordingDebugOutput traces;
    platform::ScopedOverride<platform::DebugOutput> tracesOverride(traces);
    boxes_.shown.clear();

    EXPECT_FALSE(LoadAcpiLibrary());
    EXPECT_EQ(traces.Lines(), std::vector<std::wstring>{L"Can not load " + LibraryPath() + L" (error " + c.code + L")"});
    EXPECT_EQ(LoadFailures(), 1u);
  }
}

// The two libraries added below sit where an empty folder could lead by mistake: joined with the
// separator, or as the file name alone. Both would bind if tried, so the empty list of attempts
// shows that the loader was not reached.
TEST_F(AcpiLibraryTest, EmptyInstallFolderLoadsFromNowhere) {
  SetInstallFolder(L"");
  ASSERT_STREQ(InstallDir(), L"");
  // A library at the bare file name must not be picked up.
  loader_.AddLibrary(platform::kPathSeparatorW + platform::PlatformLibraryFileName(L"ovacpi"), SymbolsOf(acpi_.Api()));
  loader_.AddLibrary(platform::PlatformLibraryFileName(L"ovacpi"), SymbolsOf(acpi_.Api()));
  EXPECT_FALSE(LoadAcpiLibrary());
  EXPECT_EQ(InitAcpiLibrary(), 0);
  EXPECT_TRUE(loader_.loadAttempts.empty());
  EXPECT_FALSE(IsAcpiBound());
  // One box from LoadAcpiLibrary and one from InitAcpiLibrary, which tries the load again because
  // nothing is bound.
  EXPECT_EQ(LoadFailures(), 2u);
}

TEST_F(AcpiLibraryTest, RelativeInstallFolderLoadsFromNowhere) {
#ifdef _WIN32
  // Windows resolves "C:Orvel" against the current folder of drive C, and a path with a leading
  // backslash but no drive against the current drive, so these count as relative although they
  // look rooted.
  const std::vector<std::wstring> folders = {L"Orvel", L".\\Orvel", L"..\\Orvel", L"C:Orvel", L"\\Orvel\\Kestrel",
                                             L"\\",    L"C:"};
#else
  const std::vector<std::wstring> folders = {L"orvel", L"./orvel", L"../orvel", L"~/orvel", L"."};
#endif
  for (const std::wstring& folder : folders) {
    SCOPED_TRACE(std::string(folder.begin(), folder.end()));
    SetInstallFolder(folder);
    // ReadInstallDir keeps the relative folder as it stands; the refusal comes later, in
    // LoadAcpiLibrary.
    ASSERT_EQ(std::wstring(InstallDir()), folder);
    FakeLibraryLoader loader;
    loader.AddLibrary(folder + platform::kPathSeparatorW + platform::PlatformLibraryFileName(L"ovacpi"),
                      SymbolsOf(acpi_.Api()));
    platform::ScopedOverride<platform::LibraryLoader> loaderOverride(loader);
    boxes_.shown.clear();

    EXPECT_FALSE(LoadAcpiLibrary());
    EXPECT_TRUE(loader.loadAttempts.empty()) << "nothing is loaded";
    EXPECT_FALSE(IsAcpiBound());
    EXPECT_EQ(LoadFailures(), 1u);
  }
}

TEST_F(AcpiLibraryTest, InitRetriesWhileUnboundThenCallsAcpiInitEveryTime) {
  // A result other than 0, so that it can be told from the 0 that InitAcpiLibrary gives while
  // unbound.
  acpi_.SetInitResult(7);
  EXPECT_EQ(InitAcpiLibrary(), 0);
  EXPECT_EQ(InitAcpiLibrary(), 0);
  EXPECT_EQ(LoadFailures(), 2u) << "the message comes with every attempt";
  EXPECT_EQ(loader_.loadAttempts.size(), 2u);

  loader_.AddLibrary(LibraryPath(), SymbolsOf(acpi_.Api()));
  EXPECT_EQ(InitAcpiLibrary(), 7);
  EXPECT_EQ(InitAcpiLibrary(), 7);
  // Two failed attempts and one that succeeded. The fourth call finds the table bound and goes
  // straight to AcpiInit, which has then run twice.
  EXPECT_EQ(loader_.loadAttempts.size(), 3u) << "loaded once bound";
  EXPECT_EQ(acpi_.CallsTo("AcpiInit").size(), 2u);
  EXPECT_EQ(LoadFailures(), 2u);
}

TEST_F(AcpiLibraryTest, SetItemValueUsesModeOneAndBitZero) {
  EXPECT_FALSE(SetItemValue(0x00060101, 5)) << "unbound";
  EXPECT_TRUE(acpi_.Journal().empty());

  // Binds the fake's table directly, without the loader.
  testing::ScopedFakeAcpiBinding bound(acpi_);
  acpi_.SetValue(0x00060101, 1);
  EXPECT_TRUE(SetItemValue(0x00060101, 5));
  EXPECT_EQ(acpi_.Value(0x00060101), 5u);
  acpi_.FailSetItem();
  EXPECT_FALSE(SetItemValue(0x00060101, 6));
  const auto calls = acpi_.CallsTo("AcpiSetItem");
  // The call that failed is in the journal too. Its words are the item id, the value and the mode,
  // which is 1 in both calls.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].words, (std::vector<uint32_t>{0x00060101, 5, 1}));
  EXPECT_EQ(calls[1].words, (std::vector<uint32_t>{0x00060101, 6, 1}));
}

TEST_F(AcpiLibraryTest, ScopedTableIsRestoredAfterItsScope) {
  loader_.AddLibrary(LibraryPath(), SymbolsOf(acpi_.Api()));
  ASSERT_TRUE(LoadAcpiLibrary());
  {
    // The two scopes nest: the incomplete table replaces the empty one, and they end in reverse
    // order, which brings back the table bound from the library.
    ScopedAcpiApi empty{AcpiApi{}};
    EXPECT_FALSE(IsAcpiBound());
    AcpiApi partial = acpi_.Api();
    partial.AcpiMbif = nullptr;
    ScopedAcpiApi incomplete{partial};
    EXPECT_FALSE(IsAcpiBound()) << "a table counts as bound only with all thirteen";
  }
  EXPECT_TRUE(IsAcpiBound());
}

}  // namespace
}  // namespace railmind
