// What an item's value index stands for: field decoding, the fcvt-style
// digits and the decimal text of number items.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "firmware/BiosItem.h"
#include "firmware/FirmwareVocabulary.h"
#include "firmware/ValueConversion.h"
#include "tests/support/FakeAcpi.h"
#include "tests/support/PlatformDoubles.h"

namespace railmind {
namespace {

using testing::EncodeElements;
using testing::FakeAcpi;
using testing::NumberRecord;
using testing::RecordingMessageBoxes;
using testing::ScopedFakeAcpiBinding;

// Base word from a first value and a decimal exponent.
uint32_t Base(int32_t first, int exponent) {
  // The exponent is a signed byte in the top 8 bits and the first value a 24-bit two's complement
  // number below it. Both masks matter for negatives: without them the sign bits of one field
  // would spill over the other. Base(-100, -1) gives 0xFF000000 | 0xFFFF9C = 0xFFFFFF9C.
  return (static_cast<uint32_t>(exponent & 0xFF) << 24) | (static_cast<uint32_t>(first) & 0xFFFFFFu);
}

// The type code sits in bits 16 to 19, so codes above 15 would spill into the class code. Type 2
// gives 0x030200F0, whose item number is 240 and class code 0.
uint32_t IdOfType(uint32_t typeCode) { return 0x03000000u | (typeCode << 16) | 0xF0u; }

// The number is the low 16 bits, the type code the next 4 and the class code the 4 above those.
// The top byte plays no part in these four results. Kind follows the type code alone: 7 is
// boolean, 8 is string, and the other codes here count as numbers, as 0, 6 and 15 show.
TEST(FieldDecodingTest, SplitsAnItemIdIntoItsFields) {
  struct Row {
    uint32_t id;
    uint32_t number, typeCode, classCode;
    ItemKind kind;
  } rows[] = {
      {0x030600F0u, 240, 6, 0, ItemKind::kNumber}, {0x0E080022u, 34, 8, 0, ItemKind::kString},
      {0x0E070027u, 39, 7, 0, ItemKind::kBoolean}, {0x00870013u, 19, 7, 8, ItemKind::kBoolean},
      {0x00180000u, 0, 8, 1, ItemKind::kString},   {0xFF8FFFFFu, 0xFFFF, 15, 8, ItemKind::kNumber},
      {0x00000000u, 0, 0, 0, ItemKind::kNumber},   {0xFFF7FFFFu, 0xFFFF, 7, 15, ItemKind::kBoolean},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << "id 0x" << std::hex << row.id);
    EXPECT_EQ(ItemNumber(row.id), row.number);
    EXPECT_EQ(TypeCode(row.id), row.typeCode);
    EXPECT_EQ(ClassCode(row.id), row.classCode);
    EXPECT_EQ(KindOfId(row.id), row.kind);
  }
}

// The values the firmware itself uses: a change here misreads every board.
TEST(FieldDecodingTest, FirmwareWordsKeepTheirWireValues) {
  struct Row {
    const char* name;
    uint32_t value;
    uint32_t wire;
  } rows[] = {
      {"leave-alone attribute", kAttributeLeaveAlone, 0x40000000u},
      {"boolean type code", kTypeCodeBoolean, 7},
      {"string type code", kTypeCodeString, 8},
      {"power item group", kPowerItemGroup, 14},
      {"ratio group", kRatioGroup, 3},
      {"ratio item number", kRatioItemNumber, 19},
      {"ratio selector id", kRatioSelectorId, 0x030600F0u},
      {"active ratio selector", kActiveRatioSelector, 255},
      {"set write mode", kWriteModeSet, 1},
      {"restore write mode", kWriteModeRestore, 2},
      {"success bit", kResultSucceeded, 1},
  };
  // The wire column holds plain literals, so a changed constant cannot change its own expectation
  // along with it.
  for (const Row& row : rows) EXPECT_EQ(row.value, row.wire) << row.name;
}

// Leave-alone is bit 30 and success is bit 0. The words 0xBFFFFFFF and 0xFFFFFFFE set every bit
// except one of these two, so a test for "not zero" or for a neighbouring bit fails here.
TEST(FieldDecodingTest, AttributeAndResultBitsAreTestedAlone) {
  struct Row {
    uint32_t word;
    bool leaveAlone, succeeded;
  } rows[] = {{0, false, false},          {1, false, true},           {2, false, false},
              {0x40000000u, true, false}, {0xBFFFFFFFu, false, true}, {0xFFFFFFFEu, true, false},
              {0x40000001u, true, true},  {0x80000000u, false, false}};
  for (const Row& row : rows) {
    EXPECT_EQ(LeaveAlone(row.word), row.leaveAlone) << "word 0x" << std::hex << row.word;
    EXPECT_EQ(CallSucceeded(row.word), row.succeeded) << "word 0x" << std::hex << row.word;
  }
}

// Bit 23 is the sign and the top byte is ignored. 0xAB000019 therefore gives 25, and 0xFFFF9C
// gives 0xFFFF9C - 0x1000000 = -100 whatever stands above it.
TEST(FieldDecodingTest, SignExtendsTheLow24Bits) {
  struct Row {
    uint32_t word;
    int32_t expected;
  } rows[] = {{0, 0},         {1200, 1200},     {0x7FFFFF, 8388607}, {0x800000, -8388608},
              {0xFFFFFF, -1}, {0xFFFF9C, -100}, {0xAB000019, 25},    {0xFFFFFF9C, -100}};
  for (const Row& row : rows) {
    EXPECT_EQ(SignExtend24(row.word), row.expected) << "word 0x" << std::hex << row.word;
  }
}

// Zero has to answer 0, although it divides by ten without end. INT32_MIN is here because its
// magnitude does not fit an int32_t, so a count that negates the value first would overflow.
TEST(FieldDecodingTest, CountsDecimalTrailingZeros) {
  struct Row {
    int32_t value;
    uint32_t expected;
  } rows[] = {{0, 0}, {1, 0}, {10, 1}, {1200, 2}, {-100, 2}, {25, 0}, {1000000000, 9}, {INT32_MIN, 0}};
  for (const Row& row : rows) EXPECT_EQ(DecimalTrailingZeros(row.value), row.expected) << "value " << row.value;
}

// Only type codes 1, 2, 3 and 12 adjust the scale, by 2, 3, 4 and 3 decimal places. The loop
// covers all sixteen values the 4-bit field can hold.
TEST(FieldDecodingTest, TypeAdjustmentByTypeCode) {
  const uint32_t expected[16] = {0, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0};
  for (uint32_t code = 0; code < 16; ++code) EXPECT_EQ(TypeAdjustment(code), expected[code]) << "type code " << code;
}

// The digits read as 0.digits times ten to the power decimalPoint: 123.456 to one place is "1235"
// with point 3, which is 123.5, and 0.05 is "5" with point -1. Exact halves go to the even digit
// (2.5 to 2, 3.5 to 4), while 1.005 is stored slightly below its decimal form and so rounds down.
// A value that rounds away entirely may leave no digits at all, and negative zero keeps its sign.
TEST(FixedDigitsTest, RoundsLikeFcvt) {
  struct Row {
    double value;
    int places;
    const char* digits;
    int decimalPoint;
    bool negative;
  } rows[] = {
      {1.2, 3, "1200", 1, false},     {0.0, 2, "000", 1, false},  {0.05, 2, "5", -1, false}, {0.001, 2, "", -2, false},
      {0.7, 0, "1", 1, false},        {0.3, 0, "0", 1, false},    {2.5, 0, "2", 1, false},   {3.5, 0, "4", 1, false},
      {1.005, 2, "100", 1, false},    {-10.0, 1, "100", 2, true}, {-0.0, 1, "00", 1, true},  {50.0, 0, "50", 2, false},
      {123.456, 1, "1235", 3, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.value) + " to " + std::to_string(row.places) + " places");
    const FixedDigits fixed = ToFixedDigits(row.value, row.places);
    EXPECT_EQ(fixed.digits, row.digits);
    EXPECT_EQ(fixed.decimalPoint, row.decimalPoint);
    EXPECT_EQ(fixed.negative, row.negative);
  }
}

#if defined(__GLIBC__)
// The C library's own fcvt, where there is one, gives the same answers.
TEST(FixedDigitsTest, AgreesWithTheLibraryFcvt) {
  // The set mixes signs, zero, very small and very large magnitudes, and values that carry: 0.9999
  // to 3 places becomes 1.000, which moves the decimal point.
  const double values[] = {0.0,    1.0,     -1.0,    0.5,   0.049, 0.051, 1.25,   -5.0,   1e-7,  12.3456,
                           99.995, -0.0004, 1234567, 0.125, 8.675, 1e15,  -2.675, 0.9999, 1e-12, 123456.789};
  for (double value : values) {
    for (int places = 0; places <= 12; ++places) {
      int decpt = 0;
      int sign = 0;
      // fcvt returns a buffer that its next call may overwrite, so the digits are copied into a
      // string at once.
      const std::string expected = ::fcvt(value, places, &decpt, &sign);
      const FixedDigits fixed = ToFixedDigits(value, places);
      EXPECT_EQ(fixed.digits, expected) << value << " to " << places << " places";
      EXPECT_EQ(fixed.decimalPoint, decpt) << value << " to " << places << " places";
      EXPECT_EQ(fixed.negative, sign != 0) << value << " to " << places << " places";
    }
  }
}
#endif

// Digits that fcvt leaves out come back as zeros: 0.001 to 2 places has no digits but still reads
// "0.00". With no places there is no point, and the sign stays even when every digit rounds to
// zero, as in "-0.00".
TEST(DecimalTextTest, PlacesPointAndSign) {
  struct Row {
    double value;
    int places;
    const char* text;
  } rows[] = {{1.2, 3, "1.200"}, {0.05, 2, "0.05"},   {0.0, 2, "0.00"},    {0.001, 2, "0.00"},
              {50.0, 0, "50"},   {-10.0, 1, "-10.0"}, {-0.25, 2, "-0.25"}, {0.3, 0, "0"},
              {7.0, 0, "7"},     {100.5, 1, "100.5"}, {-0.001, 2, "-0.00"}};
  for (const Row& row : rows) {
    EXPECT_EQ(DecimalText(row.value, row.places), row.text) << row.value << " to " << row.places << " places";
  }
}

// Number items built from records, with the library faked.
class NumberConversionTest : public ::testing::Test {
 protected:
  // Encodes a record and loads an item from it. The bytes end with this call, so an item that kept
  // pointers into them would be left dangling. The load is checked with EXPECT because ASSERT
  // cannot be used in a function that returns a value.
  template <class CharT>
  std::unique_ptr<BasicBiosNumberItem<CharT>> Make(uint32_t typeCode, uint32_t baseWord, uint32_t stepWord,
                                                   uint32_t count, const std::vector<std::string>& extras = {}) {
    const auto bytes =
        EncodeElements(NumberRecord(IdOfType(typeCode), "Item", 0, 0, baseWord, stepWord, count, extras));
    auto item = std::make_unique<BasicBiosNumberItem<CharT>>();
    EXPECT_TRUE(item->LoadRecord(bytes.data(), static_cast<uint32_t>(bytes.size())));
    return item;
  }

  // Members are destroyed in reverse order, so the override and the binding are gone before the
  // objects they refer to. Keep each one below its target.
  FakeAcpi acpi_;
  ScopedFakeAcpiBinding bound_{acpi_};
  RecordingMessageBoxes boxes_;
  platform::ScopedOverride<platform::MessageBoxes> boxesOverride_{boxes_};
};

// The worked examples of the value rules.
struct WorkedExample {
  const char* name;
  uint32_t typeCode;
  // First value and step are written here as signed numbers; the test cuts both to the 24 bits a
  // record word holds.
  int32_t first;
  int exponent;
  int32_t step;
  std::vector<std::string> extras;
  // Counts the extra strings first: with one extra, index 3 is position 2 of the number range.
  uint32_t index;
  const char* text;
  double value;
  // Expected as the conversion leaves them, not reduced to lowest terms: 1.25 is 1250 over 1000.
  int32_t numerator;
  int32_t denominator;
};

// The numerator is first + position * step, scaled by the exponent less the type's adjustment.
// Type 2 at index 3 with one extra gives 1200 + 2 * 25 = 1250 over 10^3, or 1.250. Type 3 with
// exponent 2 nets 2 - 4 = -2, so 100 + 1 * 100 = 200 over 100. The places in the text cannot be
// read off the denominator: 200 over 100 prints as "2.0000" and 10 over 1 as "10.0".
const WorkedExample kWorkedExamples[] = {
    {"type 2, position 0", 2, 1200, 0, 25, {"Auto"}, 1, "1.200", 1.2, 1200, 1000},
    {"type 2, position 2", 2, 1200, 0, 25, {"Auto"}, 3, "1.250", 1.25, 1250, 1000},
    {"negative first value, position 0", 0, -100, -1, 5, {}, 0, "-10.0", -10.0, -100, 10},
    {"negative first value, position 10", 0, -100, -1, 5, {}, 10, "-5.0", -5.0, -50, 10},
    {"positive exponent counts its magnitude", 0, 1, 1, 1, {}, 0, "10.0", 10.0, 10, 1},
    {"zero with two places", 0, 0, -2, 5, {}, 0, "0.00", 0.0, 0, 100},
    {"no places, no point", 0, 10, 0, 10, {}, 4, "50", 50.0, 50, 1},
    {"type 12 scales by three", 12, 1500, 0, 5, {}, 2, "1.510", 1.51, 1510, 1000},
    {"type 3, positive exponent, trailing zeros drop places", 3, 100, 2, 100, {}, 1, "2.0000", 2.0, 200, 100},
    {"type 1, value below one keeps leading zeros", 1, 5, 0, 1, {}, 0, "0.05", 0.05, 5, 100},
};

TEST_F(NumberConversionTest, WorkedExamplesNarrowAndWide) {
  for (const WorkedExample& row : kWorkedExamples) {
    SCOPED_TRACE(row.name);
    auto narrow = Make<char>(row.typeCode, Base(row.first, row.exponent), static_cast<uint32_t>(row.step) & 0xFFFFFFu,
                             20, row.extras);
    auto wide = Make<wchar_t>(row.typeCode, Base(row.first, row.exponent), static_cast<uint32_t>(row.step) & 0xFFFFFFu,
                              20, row.extras);
    EXPECT_EQ(narrow->IndexToString(row.index), row.text);
    EXPECT_EQ(wide->IndexToString(row.index), testing::Widen(row.text));
    EXPECT_DOUBLE_EQ(narrow->IndexToValue(row.index), row.value);
    int32_t numerator = 0;
    int32_t denominator = 0;
    EXPECT_TRUE(narrow->IndexToRational(row.index, &numerator, &denominator));
    EXPECT_EQ(numerator, row.numerator);
    EXPECT_EQ(denominator, row.denominator);
  }
  // Ordinary indexes convert silently; a message box here would mean that a row was taken for an
  // extra string.
  EXPECT_TRUE(boxes_.shown.empty());
}

// Extras take the lowest indexes and are counted on top of the record's value count: 10 + 2 = 12.
// Index 2 is therefore the first number, 1200 scaled to "1.200".
TEST_F(NumberConversionTest, ExtraStringIndexesGiveTheExtraText) {
  auto narrow = Make<char>(2, Base(1200, 0), 25, 10, {"Auto", "Disabled"});
  auto wide = Make<wchar_t>(2, Base(1200, 0), 25, 10, {"Auto", "Disabled"});
  EXPECT_EQ(narrow->GetIndexCount(), 12u);
  EXPECT_EQ(narrow->IndexToString(0), "Auto");
  EXPECT_EQ(narrow->IndexToString(1), "Disabled");
  EXPECT_EQ(wide->IndexToString(1), L"Disabled");
  EXPECT_EQ(narrow->IndexToString(2), "1.200");
}

TEST_F(NumberConversionTest, ValueOfAnExtraStringIsRefusedWithAMessage) {
  auto item = Make<wchar_t>(2, Base(1200, 0), 25, 10, {"Auto"});
  EXPECT_EQ(item->IndexToValue(0), 0.0);
  // Non-zero starting values show that a refused conversion leaves both outputs untouched.
  int32_t numerator = 7;
  int32_t denominator = 9;
  EXPECT_FALSE(item->IndexToRational(0, &numerator, &denominator));
  EXPECT_EQ(numerator, 7);
  EXPECT_EQ(denominator, 9);
  // ASSERT, because the lines below index into the recorded boxes.
  ASSERT_EQ(boxes_.shown.size(), 2u);
  EXPECT_EQ(boxes_.shown[0].text, L"Can not convert extra string to value");
  EXPECT_EQ(boxes_.shown[0].caption, L"IndexToValue Fail");
  // The item is a wide one, yet its message goes out as a narrow box.
  EXPECT_FALSE(boxes_.shown[0].wide);
  EXPECT_EQ(boxes_.shown[1].text, L"Can not convert extra string to value");
  EXPECT_EQ(boxes_.shown[1].caption, L"IndexToRational Fail");
}

// The count of 3 is not enforced by the conversion: index 100 gives 10 + 100 * 10 = 1010, with
// neither clamping nor refusal.
TEST_F(NumberConversionTest, IndexesBeyondTheCountFollowTheFormula) {
  auto item = Make<char>(0, Base(10, 0), 10, 3);
  EXPECT_EQ(item->IndexToString(100), "1010");
  EXPECT_DOUBLE_EQ(item->IndexToValue(100), 1010.0);
}

TEST_F(NumberConversionTest, ExtremeExponentsNeitherCrashNorOverflow) {
  // -128: the denominator wraps to 0 long before; 128 decimal places asked.
  auto smallest = Make<char>(0, Base(5, -128), 1, 3);
  EXPECT_NO_FATAL_FAILURE(smallest->IndexToString(1));
  int32_t numerator = 0;
  // Starts at 1 so that the expected 0 can only come from the call. Ten to the power n contains
  // the factor 2^n, so from 10^32 on the low 32 bits are all zero; the numerator is still 5 + 1 =
  // 6.
  int32_t denominator = 1;
  smallest->IndexToRational(1, &numerator, &denominator);
  EXPECT_EQ(numerator, 6);
  EXPECT_EQ(denominator, 0);
  // +127: the numerator wraps in 32 bits; the text still has 127 places.
  auto largest = Make<char>(0, Base(1, 127), 0, 3);
  const std::string text = largest->IndexToString(0);
  // Without a point, find returns npos and the count below would wrap to the length of the whole
  // text.
  ASSERT_NE(text.find('.'), std::string::npos);
  EXPECT_EQ(text.size() - text.find('.') - 1, 127u);
}

}  // namespace
}  // namespace railmind
