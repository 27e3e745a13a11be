// The real loader against real libraries built beside this test: one with all
// thirteen entry points, one with AcpiMbif left out.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "firmware/AcpiLibrary.h"
#include "host/InstallDirLookup.h"
#include "platform/Process.h"
#include "tests/support/PlatformDoubles.h"
#include "tests/support/ProcessState.h"

namespace railmind {
namespace {

using testing::FakeRegistry;
using testing::RecordingMessageBoxes;

// A build folder as the program's platform spells it (Wine maps Z: to /).
std::wstring PlatformFolder(const std::string& buildFolder) {
  std::wstring folder = testing::Widen(buildFolder);
#ifdef _WIN32
  for (wchar_t& c : folder)
    if (c == L'/') c = L'\\';
  folder = L"Z:" + folder;
#endif
  return folder;
}

class AcpiLoaderTest : public testing::FreshProcessTest {
 protected:

  void UseInstallFolder(const std::string& buildFolder) {
    FakeRegistry registry;
    registry.SetString(L"Software\\Orvel\\Kestrel\\VOLTARA VRM", L"AppSetup", PlatformFolder(buildFolder));
    platform::ScopedOverride<platform::Registry> registryOverride(registry);
    ReadInstallDir();
    ASSERT_EQ(std::wstring(InstallDir()), PlatformFolder(buildFolder));
  }

  RecordingMessageBoxes boxes_;
  platform::ScopedOverride<platform::MessageBoxes> boxesOverride_{boxes_};
};

TEST_F(AcpiLoaderTest, BindsTheCompleteLibraryAndCallsThroughIt) {
  UseInstallFolder(RAILMIND_FIXTURE_COMPLETE_DIR);
  EXPECT_EQ(InitAcpiLibrary(), 42);
  ASSERT_TRUE(IsAcpiBound());
  EXPECT_TRUE(boxes_.shown.empty());

  // Arguments and results cross the binary interface intact.
  EXPECT_TRUE(SetItemValue(3, 0xCAFE));
  uint32_t value = 0;
  EXPECT_EQ(Acpi().AcpiGetItem(3, &value), 1u);
  EXPECT_EQ(value, 0xCAFEu);
  EXPECT_EQ(Acpi().AcpiSetItem(4, 9, 2), 3u);
  EXPECT_EQ(Acpi().AcpiGetItem(99, &value), 0u);
  EXPECT_EQ(InitAcpiLibrary(), 42) << "once bound, AcpiInit runs on every call";
}

TEST_F(AcpiLoaderTest, LibraryLackingAnEntryPointBindsNothing) {
  UseInstallFolder(RAILMIND_FIXTURE_INCOMPLETE_DIR);
  EXPECT_EQ(InitAcpiLibrary(), 0);
  EXPECT_FALSE(IsAcpiBound());
  EXPECT_EQ(Acpi().AcpiInit, nullptr);
  EXPECT_EQ(InitAcpiLibrary(), 0);
  ASSERT_EQ(boxes_.shown.size(), 2u) << "one message per attempt";
  for (const auto& box : boxes_.shown) {
    EXPECT_EQ(box.text, L"Can not load ovacpi.dll");
    EXPECT_EQ(box.caption, L"");
  }
}

TEST_F(AcpiLoaderTest, FolderWithoutTheLibraryFails) {
  UseInstallFolder(std::string(RAILMIND_FIXTURE_COMPLETE_DIR) + "/no-such-folder");
  EXPECT_FALSE(LoadAcpiLibrary());
  EXPECT_FALSE(IsAcpiBound());
  EXPECT_EQ(boxes_.shown.size(), 1u);
}

#ifdef _WIN32

// The library's own imports come from its folder and the system's, never
// from the current folder: a library planted there is not picked up.
TEST_F(AcpiLoaderTest, LibraryImportsComeFromItsFolderNotTheCurrentOne) {
  namespace fs = std::filesystem;
  platform::PrepareProcess();
  const fs::path dependent = fs::path(RAILMIND_FIXTURE_DEPENDENT_DIR) / "ovacpi.dll";
  const fs::path dependency = fs::path(RAILMIND_FIXTURE_DEPENDENCY_DIR) / "ovacpidep.dll";
  const fs::path work = fs::path(RAILMIND_FIXTURE_DEPENDENT_DIR).parent_path() /
                        ("imports-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  fs::create_directories(work / "alone");
  fs::create_directories(work / "together");
  fs::create_directories(work / "current");
  fs::copy_file(dependent, work / "alone" / "ovacpi.dll");
  fs::copy_file(dependent, work / "together" / "ovacpi.dll");
  fs::copy_file(dependency, work / "together" / "ovacpidep.dll");
  fs::copy_file(dependency, work / "current" / "ovacpidep.dll");
  const fs::path previous = fs::current_path();
  fs::current_path(work / "current");

  UseInstallFolder((work / "alone").generic_string());
  EXPECT_FALSE(LoadAcpiLibrary()) << "the import in the current folder was used";
  EXPECT_EQ(boxes_.shown.size(), 1u);

  UseInstallFolder((work / "together").generic_string());
  EXPECT_TRUE(LoadAcpiLibrary());
  EXPECT_EQ(InitAcpiLibrary(), 42);

  fs::current_path(previous);
  std::error_code ignored;
  fs::remove_all(work, ignored);  // the loaded library stays in use
}

// What the library loads itself by bare name while it initialises (a helper
// beside it) comes from its own folder too, never from the current one. The
// folder without the helper comes first: once loaded, a helper would be found
// by its name alone.
TEST_F(AcpiLoaderTest, ALibraryFindsWhatItLoadsByNameInItsOwnFolder) {
  namespace fs = std::filesystem;
  platform::PrepareProcess();
  const fs::path loader = fs::path(RAILMIND_FIXTURE_LOADER_DIR) / "ovacpi.dll";
  const fs::path helper = fs::path(RAILMIND_FIXTURE_HELPER_DIR) / "ovacpihelper.dll";
  const fs::path work = fs::path(RAILMIND_FIXTURE_LOADER_DIR).parent_path() /
                        ("helper-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  struct Row {
    const char* name;
    bool helperBeside;
    int32_t init;  // -1: the helper was not found
  };
  const Row rows[] = {{"helper in the current folder only", false, -1}, {"helper beside the library", true, 42}};
  fs::create_directories(work / "current");
  fs::copy_file(helper, work / "current" / "ovacpihelper.dll");
  const fs::path previous = fs::current_path();
  fs::current_path(work / "current");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path folder = work / (row.helperBeside ? "together" : "alone");
    fs::create_directories(folder);
    fs::copy_file(loader, folder / "ovacpi.dll");
    if (row.helperBeside) fs::copy_file(helper, folder / "ovacpihelper.dll");
    UnbindAcpiLibraryForTesting();
    UseInstallFolder(folder.generic_string());
    ASSERT_TRUE(LoadAcpiLibrary());
    EXPECT_EQ(InitAcpiLibrary(), row.init);
  }
  EXPECT_TRUE(boxes_.shown.empty());
  fs::current_path(previous);
  std::error_code ignored;
  fs::remove_all(work, ignored);
}

#endif

}  // namespace
}  // namespace railmind
