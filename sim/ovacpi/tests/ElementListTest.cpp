// The buffer encoding: what the element functions give back, capacity checks,
// and that a byte copy of a list reads like the original.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sim/ovacpi/lib/Board.h"
#include "sim/ovacpi/lib/ElementList.h"
#include "sim/ovacpi/lib/Records.h"

namespace railmind::ovacpi {
namespace {

// Copies the bytes instead of casting the pointer, so the helper itself does not depend on
// alignment. The element must have data of at least four bytes; the end marker has none and would
// pass null to memcpy.
uint32_t U32At(const void* element) {
  uint32_t value;
  std::memcpy(&value, ListElementData(element), 4);
  return value;
}

// Builds the string up to the first zero byte, so it also relies on the text being stored with its
// terminator.
std::string TextAt(const void* element) { return static_cast<const char*>(ListElementData(element)); }

TEST(ElementListTest, TextsOfEveryLengthKeepFollowingElementsAligned) {
  ElementListWriter writer;
  // Lengths 0 to 5 take 1 to 6 bytes with the terminator, which covers every remainder modulo 4
  // and so every amount of padding.
  const std::vector<std::string> texts = {"", "a", "ab", "abc", "abcd", "abcde"};
  for (const auto& text : texts) {
    writer.AddText(text);
    // The low digits repeat the length of the text before, so "abc" is followed by 0xA5A50003 and
    // a walk that slips out of step shows up as a wrong number.
    writer.AddU32(0xA5A50000u + static_cast<uint32_t>(text.size()));
  }
  const auto list = writer.Finish();
  ASSERT_EQ(ListElementCount(list.data()), texts.size() * 2);
  const void* element = ListFirstElement(list.data());
  for (const auto& text : texts) {
    SCOPED_TRACE("text \"" + text + "\"");
    ASSERT_EQ(ListElementType(element), static_cast<uint32_t>(ElementType::kText));
    EXPECT_EQ(TextAt(element), text);
    element = ListNextElement(element);
    ASSERT_EQ(ListElementType(element), static_cast<uint32_t>(ElementType::kU32));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ListElementData(element)) % 4, 0u);
    EXPECT_EQ(U32At(element), 0xA5A50000u + text.size());
    element = ListNextElement(element);
  }
  // Past the last element: the end marker, then nothing.
  EXPECT_EQ(ListElementType(element), static_cast<uint32_t>(ElementType::kEnd));
  // A walk that goes one step too far gets null for both data and next element, not whatever bytes
  // follow the list.
  EXPECT_EQ(ListElementData(element), nullptr);
  EXPECT_EQ(ListNextElement(element), nullptr);
  // The header's total covers every byte, end marker included.
  EXPECT_EQ(LoadLe32(list.data() + 8), list.size());
}

TEST(ElementListTest, EmptyAndForeignBuffersGiveNothing) {
  // Even an empty list is a real buffer with an end marker, but the marker is not handed out as a
  // first element.
  const auto empty = ElementListWriter().Finish();
  EXPECT_EQ(ListElementCount(empty.data()), 0u);
  EXPECT_EQ(ListFirstElement(empty.data()), nullptr);

  // Stands for a buffer that no call has filled: it must read as an empty list.
  const uint8_t zeros[64] = {};
  EXPECT_EQ(ListElementCount(zeros), 0u);
  EXPECT_EQ(ListFirstElement(zeros), nullptr);
  EXPECT_EQ(ListElementCount(nullptr), 0u);
  EXPECT_EQ(ListNextElement(nullptr), nullptr);
  EXPECT_EQ(ListElementData(nullptr), nullptr);
  EntryData entry;
  EXPECT_FALSE(ReadEntryData(nullptr, &entry));
}

TEST(ElementListTest, CopyOutHonoursTheCapacity) {
  ElementListWriter writer;
  writer.AddText("some name");
  const auto list = writer.Finish();
  const auto needed = static_cast<uint32_t>(list.size());
  // The eight spare bytes and the 0xEE filling make a write past the used size, or a write by a
  // refused copy, visible.
  std::vector<uint8_t> buffer(needed + 8, 0xEE);

  // One byte short is the tightest case that must be refused; the exact size below is the tightest
  // that must pass.
  uint32_t size = needed - 1;
  EXPECT_FALSE(CopyListOut(list, buffer.data(), &size));
  EXPECT_EQ(size, needed) << "a refused copy reports the size needed";
  EXPECT_EQ(buffer[0], 0xEE) << "a refused copy writes nothing";

  size = needed;
  ASSERT_TRUE(CopyListOut(list, buffer.data(), &size));
  EXPECT_EQ(size, needed);
  EXPECT_EQ(buffer[needed], 0xEE) << "nothing beyond the used size is touched";
}

TEST(ElementListTest, EntryDataRoundTripsOnlyFromEntryElements) {
  ElementListWriter writer;
  writer.AddEntry({14, 7, 0x0E020020u});
  writer.AddU32(5);
  const auto list = writer.Finish();
  const void* first = ListFirstElement(list.data());
  EntryData entry;
  // Takes the pointer to the element's data, not to the element, just as CallMethod receives it
  // from its caller.
  ASSERT_TRUE(ReadEntryData(ListElementData(first), &entry));
  EXPECT_EQ(entry.Group, 14u);
  EXPECT_EQ(entry.Index, 7u);
  EXPECT_EQ(entry.Id, 0x0E020020u);
  // The refusal shows that the kind of element can still be told from the data pointer alone.
  EXPECT_FALSE(ReadEntryData(ListElementData(ListNextElement(first)), &entry)) << "a u32 is no entry";
}

// The records as the item classes read them: the element counts decide
// whether a record loads, so they are checked per kind.
TEST(ElementListTest, ItemRecordsFollowTheRecordLayout) {
  BoardItem number;
  number.Id = 0x0E020020u;
  number.Name = "Core Voltage";
  number.Attributes = 0x12u;
  number.Kind = ItemKind::kNumber;
  // The low 24 bits hold the base in two's complement and the top byte the signed second number:
  // -300 becomes FFFED4 and -3 becomes FD, together the 0xFDFFFED4 expected below. The step word
  // has only the 24-bit part, so -5 gives 0x00FFFFFB.
  ASSERT_TRUE(ComposeBaseWord(-300, -3, &number.BaseWord));
  ASSERT_TRUE(ComposeStepWord(-5, &number.StepWord));
  number.NumericCount = 9;
  BoardItem withExtras = number;
  withExtras.Extras = {"Auto", "Off"};
  BoardItem boolean;
  boolean.Id = 0x0E070028u;
  boolean.Name = "Switch";
  boolean.Kind = ItemKind::kBoolean;
  BoardItem text;
  text.Id = 0x0E080022u;
  text.Name = "Mode";
  text.Kind = ItemKind::kString;
  text.Options = {"Auto", "Manual", "Off"};
  BoardItem fixed = boolean;
  // The record is built with a current value of 4, yet the fixed index is what must appear in that
  // place, hence the 9 in the last row.
  fixed.FixedIndex = 9;

  // The items are held by reference, so they have to be declared before the rows and stay
  // unchanged while the rows are in use.
  struct Row {
    const char* name;
    const BoardItem& item;
    std::vector<uint32_t> u32s;      // expected u32 elements after the name, in order
    std::vector<std::string> texts;  // expected trailing texts
  };
  // After the name come the attributes and the current index. A number goes on with base word,
  // step word and numeric count, and adds a count of extras only if it has some, so the 9 stays 9
  // and a 2 follows. A string gives its option count, and a boolean ends after the index.
  const Row rows[] = {
      {"number", number, {0x12u, 4u, 0xFDFFFED4u, 0x00FFFFFBu, 9u}, {}},
      {"number with extras", withExtras, {0x12u, 4u, 0xFDFFFED4u, 0x00FFFFFBu, 9u, 2u}, {"Auto", "Off"}},
      {"boolean", boolean, {0u, 4u}, {}},
      {"string", text, {0u, 4u, 3u}, {"Auto", "Manual", "Off"}},
      {"fixed index", fixed, {0u, 9u}, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto record = BuildItemRecord(row.item, 4);
    // The 2 is for id and name. The number with extras therefore has 2 + 6 + 2 = 10 elements.
    ASSERT_EQ(ListElementCount(record.data()), 2 + row.u32s.size() + row.texts.size());
    // A byte copy in a fresh buffer reads the same.
    std::vector<uint8_t> copy(record.begin(), record.end());
    const void* element = ListFirstElement(copy.data());
    EXPECT_EQ(U32At(element), row.item.Id);
    element = ListNextElement(element);
    EXPECT_EQ(TextAt(element), row.item.Name);
    for (uint32_t expected : row.u32s) {
      element = ListNextElement(element);
      EXPECT_EQ(U32At(element), expected);
    }
    for (const auto& expected : row.texts) {
      element = ListNextElement(element);
      EXPECT_EQ(TextAt(element), expected);
    }
    // Both loops leave element on the last one they checked, so the next must be the end marker.
    EXPECT_EQ(ListElementType(ListNextElement(element)), static_cast<uint32_t>(ElementType::kEnd));
  }
}

}  // namespace
}  // namespace railmind::ovacpi
