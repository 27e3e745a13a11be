// The board's text of a carried item's index, per conversion kind, from the
// records read at start: no library call, no message box.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "firmware/FirmwareVocabulary.h"
#include "settings/ItemValueText.h"
#include "settings/Poweritemmanager_common.h"
#include "settings/tests/ManagerTest.h"
#include "tests/support/FakeAcpi.h"

namespace railmind {
namespace {

using testing::BooleanRecord;
using testing::NumberRecord;
using testing::StringRecord;

class ItemValueTextTest : public testing::ManagerTest {
 protected:
  const OcItem* Entry(const PowerItemManager& manager, uint32_t id) {
    for (const OcItemList* list : {&manager.GetEarlyItems(), &manager.GetModeItems(), &manager.GetLateItems()}) {
      for (const auto& entry : *list) {
        if (entry->GetId() == id) return entry.get();
      }
    }
    return nullptr;
  }
};

TEST_F(ItemValueTextTest, EachConversionKind) {
  // Type code 2 scales by a further thousandth: 800 + 5 * index thousandths.
  const uint32_t volt = 0x00020020u;
  // Type code 6, exponent -1: two extra strings, then 1.0 + 0.5 * position.
  const uint32_t withExtras = 0x00060021u;
  // A frequency entry with an extra string: its own kHz text would show a box.
  const uint32_t freq = 0x00060025u;
  const uint32_t option = 0x00080022u;
  const uint32_t boolean = 0x00070024u;
  board.AddGroup(14, {NumberRecord(volt, "CPU Core Voltage", 0, 0, 800, 5, 64),
                      NumberRecord(withExtras, "Load-line", 0, 0, 0xFF00000Au, 5, 4, {"Auto", "Manual"}),
                      NumberRecord(freq, "Switching Frequency", 0, 0, 0xFF00000Au, 1, 3, {"Auto"}),
                      StringRecord(option, "Phase Mode", 0, 0, {"Auto", "Fixed", ""}),
                      BooleanRecord(boolean, "Thermal Throttle", 0, 1)});
  PowerItemManager manager;
  board.JournalElementCalls(true);
  board.ClearJournal();

  struct Row {
    const char* name;
    uint32_t id;
    uint32_t index;
    std::optional<std::wstring> text;
  };
  const Row rows[] = {
      {"number, type adjustment", volt, 0, L"0.800"},
      {"number, a later index", volt, 41, L"1.005"},
      {"number past its values", volt, 64, std::nullopt},
      {"extra string", withExtras, 0, L"Auto"},
      {"second extra string", withExtras, 1, L"Manual"},
      {"first value after the extras, exponent -1", withExtras, 2, L"1.0"},
      {"last value", withExtras, 5, L"2.5"},
      {"past the extras and values", withExtras, 6, std::nullopt},
      {"frequency entry, extra string", freq, 0, L"Auto"},
      {"frequency entry, decimal text", freq, 3, L"1.2"},
      {"string option", option, 1, L"Fixed"},
      {"empty option", option, 2, std::nullopt},
      {"past the options", option, 3, std::nullopt},
      {"boolean keeps the index", boolean, 1, std::nullopt},
  };
  for (const Row& row : rows) {
    const OcItem* entry = Entry(manager, row.id);
    ASSERT_NE(entry, nullptr) << row.name;
    EXPECT_EQ(ItemValueText(*entry, row.index), row.text) << row.name;
  }
  // As a person is shown a value: the index, and its text where it has one.
  EXPECT_EQ(ValueWithText(*Entry(manager, volt), 41), L"41 (1.005)");
  EXPECT_EQ(ValueWithText(*Entry(manager, withExtras), 0), L"0 (Auto)");
  EXPECT_EQ(ValueWithText(*Entry(manager, boolean), 1), L"1");
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_TRUE(board.Journal().empty()) << "a value text called the library";
}

TEST_F(ItemValueTextTest, ARecordOfAnotherClassHasNoText) {
  // A number id whose record came in as a plain item (never loaded): the base
  // class would show "does not supports IndexToString".
  BiosBooleanItemW plain;
  EXPECT_EQ(ItemValueText(plain, 0), std::nullopt);
  EXPECT_TRUE(boxes.shown.empty());
}

}  // namespace
}  // namespace railmind
