// Item classes: loading rules, accessors, malformed records and unsupported
// conversions, for both text families.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "firmware/AcpiLibrary.h"
#include "firmware/BiosItem.h"
#include "tests/support/FakeAcpi.h"
#include "tests/support/PlatformDoubles.h"

namespace railmind {
namespace {

using testing::BooleanRecord;
using testing::EncodeElements;
using testing::FakeAcpi;
using testing::FakeElement;
using testing::FakeRecord;
using testing::NumberRecord;
using testing::RecordingMessageBoxes;
using testing::ScopedFakeAcpiBinding;
using testing::StringRecord;
using testing::Truncated;

// The ids are built from hexadecimal fields: in 0x030600F0 the low digits F0 are item 240, and the
// 6 that starts at bit 16 is the type code.
constexpr uint32_t kNumberId = 0x030600F0;   // item 240, type 6
constexpr uint32_t kBooleanId = 0x030700F1;  // item 241, type 7
constexpr uint32_t kStringId = 0x000800F2;   // item 242, type 8

enum class Kind { Number, Boolean, String };

template <class CharT>
std::unique_ptr<BasicBiosItem<CharT>> NewItem(Kind kind) {
  // The String case leaves the switch and shares the return after it, so the function returns an
  // item on every path.
  switch (kind) {
    case Kind::Number:
      return std::make_unique<BasicBiosNumberItem<CharT>>();
    case Kind::Boolean:
      return std::make_unique<BasicBiosBooleanItem<CharT>>();
    case Kind::String:
      break;
  }
  return std::make_unique<BasicBiosStringItem<CharT>>();
}

class BiosItemTest : public ::testing::Test {
 protected:
  template <class CharT = wchar_t>
  std::unique_ptr<BasicBiosItem<CharT>> Load(Kind kind, const FakeRecord& record, bool* loaded = nullptr) {
    // The encoded bytes end with this function while the item goes on being used, so the tests
    // rely on LoadRecord having copied them. The item is returned even when loading failed, which
    // lets a test ask a half-read item for its answers.
    const auto bytes = EncodeElements(record);
    auto item = NewItem<CharT>(kind);
    const bool ok = item->LoadRecord(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (loaded != nullptr) *loaded = ok;
    return item;
  }

  FakeAcpi acpi_;
  // Declared after acpi_, so the binding ends before the fake whose functions it points to.
  ScopedFakeAcpiBinding bound_{acpi_};
  RecordingMessageBoxes boxes_;
  platform::ScopedOverride<platform::MessageBoxes> boxesOverride_{boxes_};
};

// Builds the seven elements of a number record, then the extra count, then the strings. The count
// and the strings are set apart from each other so that they can disagree: WithExtraCount(3, 2)
// gives 10 elements that claim one string more than they hold.
FakeRecord WithExtraCount(uint32_t count, size_t texts) {
  FakeRecord record = NumberRecord(kNumberId, "Vcore", 0, 1, 1200, 25, 10);
  record.push_back(FakeElement::Word(count));
  for (size_t i = 0; i < texts; ++i) record.push_back(FakeElement::Text("extra" + std::to_string(i)));
  return record;
}

// For a number, GetIndexCount is the count of steps plus the extra strings counted: 10 + 2 = 12,
// or 11 when one of two strings is counted. When the extras are refused, loading fails but the 10
// already read stays. A string record has five elements before its options, so three options need
// 5 + 3 = 8; with 7 the load fails and the count still answers 3.
TEST_F(BiosItemTest, LoadingRules) {
  const FakeRecord fullNumber = NumberRecord(kNumberId, "Vcore", 0, 1, 1200, 25, 10, {"Auto", "Off"});
  const FakeRecord fullString = StringRecord(kStringId, "Mode", 0, 1, {"Low", "Mid", "High"});
  struct Row {
    const char* name;
    Kind kind;
    FakeRecord record;
    bool loads;
    uint32_t indexCount;
  } rows[] = {
      {"number of 7 elements, no extras", Kind::Number, NumberRecord(kNumberId, "Vcore", 0, 1, 1200, 25, 10), true, 10},
      {"number with two extras", Kind::Number, fullNumber, true, 12},
      {"number of 8 elements: extra count without a string", Kind::Number, WithExtraCount(1, 0), false, 10},
      {"number with extra count 0", Kind::Number, WithExtraCount(0, 2), false, 10},
      {"number with extra count beyond the elements", Kind::Number, WithExtraCount(3, 2), false, 10},
      {"number with more strings than counted", Kind::Number, WithExtraCount(1, 2), true, 11},
      {"number of 6 elements", Kind::Number, Truncated(fullNumber, 6), false, 0},
      {"number of 2 elements", Kind::Number, Truncated(fullNumber, 2), false, 0},
      {"boolean of 4 elements", Kind::Boolean, BooleanRecord(kBooleanId, "Switch", 0, 1), true, 0},
      {"boolean of 3 elements", Kind::Boolean, Truncated(BooleanRecord(kBooleanId, "Switch", 0, 1), 3), false, 0},
      {"string with 3 options, 8 elements", Kind::String, fullString, true, 3},
      {"string with 3 options, 7 elements", Kind::String, Truncated(fullString, 7), false, 3},
      {"string with option count 0", Kind::String, StringRecord(kStringId, "Mode", 0, 1, {}), false, 0},
      {"string of 4 elements", Kind::String, Truncated(fullString, 4), false, 0},
      {"empty record", Kind::Number, FakeRecord{}, false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    bool loadedNarrow = false;
    bool loadedWide = false;
    // Each record goes through both text families, which must agree on whether it loads.
    auto narrow = Load<char>(row.kind, row.record, &loadedNarrow);
    auto wide = Load<wchar_t>(row.kind, row.record, &loadedWide);
    EXPECT_EQ(loadedNarrow, row.loads);
    EXPECT_EQ(loadedWide, row.loads);
    EXPECT_EQ(wide->GetIndexCount(), row.indexCount);
  }
  // Checked after the whole table, so it covers the short records, where reading on without
  // testing for the end would show.
  EXPECT_EQ(acpi_.StepsPastEnd(), 0u) << "an element past the last one was asked for";
}

TEST_F(BiosItemTest, AccessorsOfLoadedItems) {
  auto number = Load<wchar_t>(Kind::Number, NumberRecord(kNumberId, "CPU Vcore", 0x40000001, 7, 1200, 25, 10));
  auto boolean = Load<char>(Kind::Boolean, BooleanRecord(kBooleanId, "Spread", 0x2, 1));
  auto text = Load<wchar_t>(Kind::String, StringRecord(kStringId, "Mode", 0, 2, {"Low", "High"}));

  EXPECT_EQ(number->GetId(), kNumberId);
  EXPECT_EQ(number->GetName(), L"CPU Vcore");
  EXPECT_EQ(number->GetAttributes(), 0x40000001u);
  EXPECT_EQ(number->GetIndex(), 7u);

  EXPECT_EQ(boolean->GetId(), kBooleanId);
  EXPECT_EQ(boolean->GetName(), "Spread");
  EXPECT_EQ(boolean->GetAttributes(), 2u);
  EXPECT_EQ(boolean->GetIndex(), 1u);

  // Index 2 is kept although the record has just the options 0 and 1: loading does not check the
  // index against the options, and IndexToString answers an empty text for it.
  EXPECT_EQ(text->GetIndex(), 2u);
  EXPECT_EQ(text->IndexToString(0), L"Low");
  EXPECT_EQ(text->IndexToString(1), L"High");
  EXPECT_EQ(text->IndexToString(2), L"") << "no option 2";
  EXPECT_EQ(acpi_.StepsPastEnd(), 0u);
}

TEST_F(BiosItemTest, MissingElementsGiveSafeAnswers) {
  // The id is answered from three elements on, so "id only" and "id and name" give 0 although the
  // id word is there, while the name needs just its own element. The index is the fourth element:
  // three elements give 0, five give 9. Attributes that are missing read as kAttributeLeaveAlone,
  // not as 0.
  struct Row {
    const char* name;
    FakeRecord record;
    uint32_t id;
    std::wstring nameText;
    uint32_t attributes;
    uint32_t index;
  } rows[] = {
      {"no elements", {}, 0, L"", kAttributeLeaveAlone, 0},
      {"id only", {FakeElement::Word(kNumberId)}, 0, L"", kAttributeLeaveAlone, 0},
      {"id and name", {FakeElement::Word(kNumberId), FakeElement::Text("Vcore")}, 0, L"Vcore", kAttributeLeaveAlone, 0},
      // The header reads; the rest fails, and what exists is still answered.
      {"three elements", Truncated(NumberRecord(kNumberId, "Vcore", 5, 9, 1, 1, 1), 3), kNumberId, L"Vcore", 5, 0},
      {"failing further on", Truncated(NumberRecord(kNumberId, "Vcore", 5, 9, 1, 1, 1), 5), kNumberId, L"Vcore", 5, 9},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Starts as true, so that the check below fails if the load does not report its result.
    bool loaded = true;
    auto item = Load<wchar_t>(Kind::Number, row.record, &loaded);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(item->GetId(), row.id);
    EXPECT_EQ(item->GetName(), row.nameText);
    EXPECT_EQ(item->GetAttributes(), row.attributes);
    EXPECT_EQ(item->GetIndex(), row.index);
  }
  EXPECT_EQ(acpi_.StepsPastEnd(), 0u);
}

TEST_F(BiosItemTest, WordElementHoldingTextIsReadAsItsBytes) {
  // Element functions decide what an element is; the item reads the u32 at
  // the data, whatever the library stored there.
  FakeRecord record = BooleanRecord(kBooleanId, "Switch", 0, 1);
  // Element 2 holds the attributes, after the id and the name.
  record[2] = FakeElement::Text("abc");
  auto item = Load<char>(Kind::Boolean, record);
  // The bytes 0x61, 0x62, 0x63 and the closing zero, read with the lowest byte first, make
  // 0x00636261.
  const uint32_t expected = 'a' | ('b' << 8) | ('c' << 16);
  EXPECT_EQ(item->GetAttributes(), expected);
}

// The whole four-bit field has to equal 8. In 0x00870013 it is 8 and the 7 below it does not
// matter; in 0x00900000 it is 9, which also has bit 23 set, so testing that bit alone would give
// the wrong answer.
TEST_F(BiosItemTest, ClassCode8FromBits20To23) {
  struct Row {
    uint32_t id;
    bool expected;
  } rows[] = {{0x030600F0, false}, {0x008000F0, true}, {0x00870013, true}, {0xFF8F0000, true}, {0x00900000, false}};
  for (const Row& row : rows) {
    auto item = Load<char>(Kind::Boolean, BooleanRecord(row.id, "x", 0, 0));
    EXPECT_EQ(item->IsClassCode8(), row.expected) << "id 0x" << std::hex << row.id;
  }
}

TEST_F(BiosItemTest, UnsupportedConversionsShowTheirMessage) {
  auto boolean = Load<wchar_t>(Kind::Boolean, BooleanRecord(kBooleanId, "Switch", 0, 1));
  auto text = Load<char>(Kind::String, StringRecord(kStringId, "Mode", 0, 0, {"A"}));

  EXPECT_EQ(boolean->IndexToValue(0), 0.0);
  // Values other than 0, so that a write to the outputs by the refused conversion would be seen.
  int32_t numerator = 3;
  int32_t denominator = 4;
  EXPECT_FALSE(boolean->IndexToRational(0, &numerator, &denominator));
  EXPECT_EQ(numerator, 3);
  EXPECT_EQ(denominator, 4);
  EXPECT_EQ(boolean->IndexToString(0), L"");
  EXPECT_EQ(text->IndexToValue(0), 0.0);

  // One message per call above, in the order of the calls. The id is printed in lower-case
  // hexadecimal without leading zeros: 0x030700F1 becomes 30700f1 and 0x000800F2 becomes 800f2.
  const std::vector<std::wstring> expected = {
      L"Item[30700f1] does not supports IndexToValue", L"Item[30700f1] does not supports IndexToRational",
      L"Item[30700f1] does not supports IndexToString", L"Item[800f2] does not supports IndexToValue"};
  // Has to stop the test on a difference, because the loop below indexes both lists by the
  // expected size.
  ASSERT_EQ(boxes_.shown.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(boxes_.shown[i].text, expected[i]);
    EXPECT_EQ(boxes_.shown[i].caption, L"BiosItem");
    EXPECT_FALSE(boxes_.shown[i].wide) << "both families show narrow texts";
  }
}

TEST_F(BiosItemTest, WideTextLongerThanTheConversionBufferIsCut) {
  const std::string longName(5000, 'x');
  auto item = Load<wchar_t>(Kind::Boolean, BooleanRecord(kBooleanId, longName, 0, 0));
  // The wide name keeps 4095 of the 5000 characters. The narrow item below returns the same name
  // whole, so the limit belongs to the conversion and not to the record.
  EXPECT_EQ(item->GetName(), std::wstring(4095, L'x'));
  auto narrow = Load<char>(Kind::Boolean, BooleanRecord(kBooleanId, longName, 0, 0));
  EXPECT_EQ(narrow->GetName(), longName);
}

TEST_F(BiosItemTest, ItemKeepsItsOwnCopyOfTheRecord) {
  auto bytes = EncodeElements(StringRecord(kStringId, "Mode", 0, 0, {"Low", "High"}));
  BiosStringItemW item;
  ASSERT_TRUE(item.LoadRecord(bytes.data(), static_cast<uint32_t>(bytes.size())));
  // Overwritten before it is released: shrink_to_fit is only a request and may leave the memory in
  // place, and an item that still pointed there would then read 0xEE instead of its texts.
  std::fill(bytes.begin(), bytes.end(), 0xEE);
  bytes.clear();
  bytes.shrink_to_fit();
  EXPECT_EQ(item.GetName(), L"Mode");
  EXPECT_EQ(item.IndexToString(1), L"High");
}

TEST_F(BiosItemTest, AnItemIsLoadedOnce) {
  const auto first = EncodeElements(StringRecord(kStringId, "Mode", 0, 0, {"Low"}));
  const auto second = EncodeElements(StringRecord(kStringId, "Other", 0, 0, {"A", "B"}));
  BiosStringItemA item;
  ASSERT_TRUE(item.LoadRecord(first.data(), static_cast<uint32_t>(first.size())));
  // The second record is valid and has two options, so the refusal comes from the earlier load.
  // The name and the option checked below show that the first record is still intact.
  EXPECT_FALSE(item.LoadRecord(second.data(), static_cast<uint32_t>(second.size())));
  EXPECT_EQ(item.GetName(), "Mode");
  EXPECT_EQ(item.IndexToString(0), "Low");
}

TEST(BiosItemUnboundTest, NothingIsCalledWhileTheLibraryIsUnbound) {
  // This test has no fixture, so it clears the binding itself and does not depend on what ran
  // before it in the process.
  UnbindAcpiLibraryForTesting();
  FakeAcpi acpi;
  // Turned on so that the empty journal at the end speaks for the element functions as well.
  acpi.JournalElementCalls(true);
  const auto bytes = EncodeElements(BooleanRecord(kBooleanId, "Switch", 0, 1));
  BiosBooleanItemW item;
  EXPECT_FALSE(item.LoadRecord(bytes.data(), static_cast<uint32_t>(bytes.size())));
  EXPECT_EQ(item.GetName(), L"");
  EXPECT_EQ(item.GetAttributes(), kAttributeLeaveAlone);
  EXPECT_EQ(item.GetIndex(), 0u);
  EXPECT_TRUE(acpi.Journal().empty());
}

}  // namespace
}  // namespace railmind
