// The real loader against real libraries built beside this test: one with all
// thirteen entry points, one with AcpiMbif left out.
#include <gtest/gtest.h>

#include <string>

#include "firmware/AcpiLibrary.h"
#include "host/InstallDir.h"
#include "tests/support/PlatformDoubles.h"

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

class AcpiLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override { UnbindAcpiLibraryForTesting(); }
  void TearDown() override { UnbindAcpiLibraryForTesting(); }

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

}  // namespace
}  // namespace railmind
