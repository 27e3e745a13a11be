// The simulator bound through the program's own loader and walked with its
// own traversers: the items it makes match the board they came from.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "firmware/AcpiLibrary.h"
#include "firmware/BiosItemTraverser.h"
#include "host/InstallDirLookup.h"
#include "sim/ovacpi/lib/Board.h"
#include "sim/ovacpi/tests/LibraryCopy.h"
#include "sim/ovacpi/tool/Commands.h"
#include "tests/support/PlatformDoubles.h"
#include "tests/support/ProcessState.h"

namespace railmind::ovacpi {
namespace {

using namespace railmind::ovacpi::testing;

class FirmwareIntegrationTest : public railmind::testing::FreshProcessTest {
 protected:
  // Installs a copy of the library with `boardName` as the install folder and
  // binds it.
  void Install(const std::string& boardName) {
    // The copy comes first, since the board below is parsed from the file in that folder. The
    // expected items and the library's answers thus rest on the same text.
    InstallLibraryCopy(folder_, boardName);
    std::string error;
    board_ = std::make_unique<Board>();
    ASSERT_TRUE(ParseBoard(folder_.Read(kBoardFileName), board_.get(), &error)) << error;
    railmind::testing::FakeRegistry registry;
    registry.SetString(L"Software\\Orvel\\Kestrel\\VOLTARA Power Control", L"AppSetup", folder_.Path().wstring());
    // Lasts only until Install returns, so the folder has to be read from the registry before
    // then. The registry double is declared first and so outlives the override.
    platform::ScopedOverride<platform::Registry> registryOverride(registry);
    // Must run before InitAcpiLibrary, which binds the library from the install folder found here.
    ReadInstallDir();
    ASSERT_EQ(InitAcpiLibrary(), 1);
    ASSERT_TRUE(boxes_.shown.empty());
  }

  int Tool(const std::vector<std::string>& args) {
    // The folder option goes in front of the caller's arguments, so the tool changes the same
    // state file the bound library uses. Its output is dropped; tests look at the exit code.
    std::vector<std::string> all = {"--dir", folder_.PathText()};
    all.insert(all.end(), args.begin(), args.end());
    std::ostringstream out, err;
    return RunTool(all, "", out, err);
  }

  SimTestFolder folder_;
  std::unique_ptr<Board> board_;
  railmind::testing::RecordingMessageBoxes boxes_;
  // Declared after boxes_, so it is built later and destroyed earlier, and the override never
  // points at a recorder that is gone.
  platform::ScopedOverride<platform::MessageBoxes> boxesOverride_{boxes_};
};

// The program reports no index count for a boolean, while a number counts its extras as well: 9
// numeric values and 2 extras give 11.
uint32_t ExpectedIndexCount(const BoardItem& item) {
  switch (item.Kind) {
    case ItemKind::kBoolean:
      return 0;
    case ItemKind::kString:
      return static_cast<uint32_t>(item.Options.size());
    case ItemKind::kNumber:
      break;
  }
  return item.NumericCount + static_cast<uint32_t>(item.Extras.size());
}

TEST_F(FirmwareIntegrationTest, WideWalkOfEveryGroupMatchesTheBoard) {
  Install("default.json");
  for (const auto& group : board_->Groups) {
    SCOPED_TRACE("group " + std::to_string(group.Number));
    BiosItemTraverserW walk;
    ASSERT_TRUE(walk.Open(group.Number));
    size_t i = 0;
    for (; !walk.IsEnd(); walk.Next(), ++i) {
      // Guards the indexing below against a walk that runs longer than the board's group; the
      // check after the loop catches one that ends early.
      ASSERT_LT(i, group.Items.size());
      const BoardItem& expected = group.Items[i];
      SCOPED_TRACE(expected.Name);
      EXPECT_EQ(walk.CurrentId(), expected.Id);
      std::unique_ptr<BiosItemW> item = walk.CreateItem();
      EXPECT_EQ(item->GetId(), expected.Id);
      EXPECT_EQ(item->GetName(), railmind::testing::Widen(expected.Name));
      EXPECT_EQ(item->GetAttributes(), expected.Attributes);
      EXPECT_EQ(item->GetIndexCount(), ExpectedIndexCount(expected));
    }
    EXPECT_EQ(i, group.Items.size());
  }
}

TEST_F(FirmwareIntegrationTest, NarrowProbeFindsFourSelectorPositions) {
  Install("default.json");
  BiosItemTraverserA walk;
  ASSERT_TRUE(walk.Open(3));
  while (!walk.IsEnd() && ItemNumber(walk.CurrentId()) != 240) walk.Next();
  // Without a selector the loop runs to the end, and there would be no current item to create.
  ASSERT_FALSE(walk.IsEnd());
  EXPECT_EQ(walk.CreateItem()->GetIndexCount(), 4u);

  // Selecting a position through the program's own call reads that position.
  const uint32_t expected[] = {37, 37, 36, 35};
  // Positions 0 and 1 both hold 37, so only the steps to 36 and 35 prove that the read follows the
  // selector.
  for (uint32_t position = 0; position < 4; ++position) {
    ASSERT_TRUE(SetItemValue(kRatioSelectorId, position));
    uint32_t value = 0;
    ASSERT_EQ(Acpi().AcpiGetItem(0x03000013u, &value), 1u);
    EXPECT_EQ(value, expected[position]) << "position " << position;
  }
}

TEST_F(FirmwareIntegrationTest, AbsentGroupCannotBeOpenedAndOthersStillCan) {
  Install("default.json");
  // Set after the library is bound, so the test also shows that a change made by the tool reaches
  // the next call without another Init.
  ASSERT_EQ(Tool({"fault", "absent", "group=14"}), kExitOk);
  BiosItemTraverserW walk;
  EXPECT_FALSE(walk.Open(14));
  // Opens with the same traverser whose Open just failed, so a refusal must leave it usable.
  EXPECT_TRUE(walk.Open(3));
}

// The same refusal as in the test above, but reached because the board has no such group and not
// through a fault.
TEST_F(FirmwareIntegrationTest, BoardWithoutPowerGroupRefusesGroupFourteen) {
  Install("no-power-group.json");
  BiosItemTraverserW walk;
  EXPECT_FALSE(walk.Open(14));
  EXPECT_TRUE(walk.Open(3));
}

}  // namespace
}  // namespace railmind::ovacpi
