/*
 * Turns one firmware item record into an object that answers for its id, name, attribute word and
 * index, and, for number and string items, translates an index into a value or text. LoadRecord
 * copies the bytes, reads the id through ParseHeader, then passes a cursor and a count of
 * remaining elements to the virtual ParseArgs. There each derived class lets the base step over
 * name and attribute word before taking its own elements. Name, attributes and index are not
 * stored but looked up in the copy on each call, so the access library must still be bound at that
 * time.
 */
#include "firmware/BiosItem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "firmware/AcpiLibrary.h"
#include "firmware/RecordBounds.h"
#include "firmware/UnlockedBox.h"
#include "firmware/ValueConversion.h"
#include "platform/TextConversion.h"

namespace railmind {
namespace {

// Wide characters of the buffer a narrow text is converted into.
constexpr size_t kWideTextChars = 4096;

// Left undefined on purpose of the two specializations below: a character type other than char and
// wchar_t does not compile.
template <class CharT>
struct Family;

template <>
struct Family<char> {
  static std::string From(const std::string& text) { return text; }
};

template <>
struct Family<wchar_t> {
  static std::wstring From(const std::string& text) {
    // Texts longer than the buffer are cut, never overflowed. No byte gives
    // more than one wide character, so a shorter text needs no more room
    // than its own length.
    const size_t chars = std::min(std::strlen(text.c_str()) + 1, kWideTextChars);
    std::unique_ptr<wchar_t[]> buffer(new wchar_t[chars]);
    const size_t length = platform::AnsiToWide(text.c_str(), buffer.get(), chars);
    // The last slot is kept for the terminator, so the reported length is capped at chars - 1: a
    // full 4096-character buffer yields at most 4095 characters.
    return std::wstring(buffer.get(), std::min(length, chars - 1));
  }
};

}  // namespace

// ---- BasicBiosItem ----

template <class CharT>
BasicBiosItem<CharT>::~BasicBiosItem() = default;

// Boolean items inherit this 0, since they do not override it; number and string items return
// their loaded counts.
template <class CharT>
uint32_t BasicBiosItem<CharT>::GetIndexCount() const {
  return 0;
}

template <class CharT>
bool BasicBiosItem<CharT>::IsClassCode8() const {
  return ClassCode(Id) == 8;
}

template <class CharT>
bool BasicBiosItem<CharT>::IndexToRational(uint32_t, int32_t*, int32_t*) const {
  ReportUnsupported("IndexToRational");
  return false;
}

template <class CharT>
double BasicBiosItem<CharT>::IndexToValue(uint32_t) const {
  ReportUnsupported("IndexToValue");
  return 0.0;
}

template <class CharT>
typename BasicBiosItem<CharT>::String BasicBiosItem<CharT>::IndexToString(uint32_t) const {
  ReportUnsupported("IndexToString");
  return String();
}

template <class CharT>
typename BasicBiosItem<CharT>::String BasicBiosItem<CharT>::GetName() const {
  const void* data = ElementData(1);
  return data == nullptr ? String() : ToFamily(ReadText(data));
}

template <class CharT>
uint32_t BasicBiosItem<CharT>::GetAttributes() const {
  uint32_t word = 0;
  // The fallback covers an unbound library and a word cut off by the record's end as well as a
  // missing element.
  return ReadWord(ElementData(2), &word) ? word : kAttributeLeaveAlone;
}

template <class CharT>
bool BasicBiosItem<CharT>::LoadRecord(const void* record, uint32_t size) {
  // Extras and options point into Record: it is never replaced.
  if (Record) return false;
  // No bytes, no record: the library is never handed an empty buffer.
  if (record == nullptr || size == 0) return false;
  // Copy and size are stored before parsing and stay after a failed parse, so accessors can still
  // read what the record does hold, and a second load is refused even then.
  RecordSize = size;
  Record.reset(new uint8_t[size]);
  std::memcpy(Record.get(), record, size);

  const void* cursor = nullptr;
  uint32_t remaining = 0;
  if (!ParseHeader(&cursor, &remaining)) return false;
  return ParseArgs(&cursor, &remaining);
}

template <class CharT>
bool BasicBiosItem<CharT>::ParseHeader(const void** cursor, uint32_t* remaining) {
  if (!Record || !IsAcpiBound()) return false;
  const AcpiApi& api = Acpi();
  const uint32_t count = api.AcpiGetArgCount(Record.get());
  // Three elements are the least an item can have: id, name and attribute word.
  if (count < 3) return false;
  const void* element = api.AcpiFirstArg(Record.get());
  uint32_t left = count;
  uint32_t id = 0;
  // TakeWord also steps past the id, so a record of 7 elements leaves the cursor on the name with
  // 6 remaining.
  if (!TakeWord(&element, &left, &id)) return false;
  Id = id;
  *cursor = element;
  *remaining = left;
  return true;
}

template <class CharT>
bool BasicBiosItem<CharT>::ParseArgs(const void** cursor, uint32_t* remaining) {
  if (*remaining < 2) return false;
  Advance(cursor, remaining);  // name
  Advance(cursor, remaining);  // attribute word
  return true;
}

template <class CharT>
const void* BasicBiosItem<CharT>::ElementData(uint32_t position) const {
  if (!Record || !IsAcpiBound()) return nullptr;
  const AcpiApi& api = Acpi();
  // The library is asked for the count before any stepping, so the walk below stays within the
  // record's elements. It starts from the first element each time, and its cost grows with the
  // position.
  if (position >= api.AcpiGetArgCount(Record.get())) return nullptr;
  const void* element = api.AcpiFirstArg(Record.get());
  for (uint32_t i = 0; i < position && element != nullptr; ++i) element = api.AcpiNextArg(element);
  return element == nullptr ? nullptr : api.AcpiGetArgData(element);
}

template <class CharT>
bool BasicBiosItem<CharT>::ReadWord(const void* data, uint32_t* word) const {
  if (data == nullptr) return false;
  const long long left = RecordBytesLeft(Record.get(), RecordSize, data);
  // A negative count means the data lies outside Record, whose size then sets no limit. Inside it,
  // 0 to 3 bytes left are too few for a word.
  if (left >= 0 && left < static_cast<long long>(sizeof(uint32_t))) return false;
  // Copied bytewise because element data need not be aligned for a 32-bit read.
  std::memcpy(word, data, sizeof(uint32_t));
  return true;
}

template <class CharT>
std::string BasicBiosItem<CharT>::ReadText(const void* data) const {
  if (data == nullptr) return std::string();
  const auto* text = static_cast<const char*>(data);
  const long long left = RecordBytesLeft(Record.get(), RecordSize, data);
  if (left < 0) return std::string(text);
  // The search stops at the record's end, so a text without a terminator is cut there instead of
  // running on into other memory.
  const void* end = std::memchr(text, '\0', static_cast<size_t>(left));
  return std::string(text, end == nullptr ? static_cast<size_t>(left) : static_cast<const char*>(end) - text);
}

template <class CharT>
uint32_t BasicBiosItem<CharT>::IndexElement() const {
  uint32_t word = 0;
  return ReadWord(ElementData(3), &word) ? word : 0;
}

template <class CharT>
bool BasicBiosItem<CharT>::TakeWord(const void** cursor, uint32_t* remaining, uint32_t* word) const {
  if (*cursor == nullptr || *remaining == 0) return false;
  // The library is called without a test for binding; ParseHeader made that test before parsing
  // began. On a failed read the cursor and count stay as they were.
  if (!ReadWord(Acpi().AcpiGetArgData(*cursor), word)) return false;
  Advance(cursor, remaining);
  return true;
}

template <class CharT>
void BasicBiosItem<CharT>::Advance(const void** cursor, uint32_t* remaining) {
  // With one element remaining, the cursor stands on the last one: it becomes null and the count
  // drops to 0. The count does not go below 0, which would wrap to a huge number.
  if (*remaining > 1 && *cursor != nullptr) {
    *cursor = Acpi().AcpiNextArg(*cursor);
  } else {
    *cursor = nullptr;
  }
  if (*remaining > 0) --*remaining;
}

template <class CharT>
typename BasicBiosItem<CharT>::String BasicBiosItem<CharT>::ToFamily(const std::string& text) {
  return Family<CharT>::From(text);
}

template <class CharT>
void BasicBiosItem<CharT>::ReportUnsupported(const char* operation) const {
  char text[96];
  // The text is cut to fit the buffer. The id shows as 0 for an item whose header was not read.
  std::snprintf(text, sizeof(text), "Item[%x] does not supports %s", static_cast<unsigned>(Id), operation);
  ShowUnlockedBoxA(text, "BiosItem");
}

// ---- BasicBiosNumberItem ----

template <class CharT>
uint32_t BasicBiosNumberItem<CharT>::GetIndex() const {
  return this->IndexElement();
}

template <class CharT>
bool BasicBiosNumberItem<CharT>::ParseArgs(const void** cursor, uint32_t* remaining) {
  if (!BasicBiosItem<CharT>::ParseArgs(cursor, remaining)) return false;
  // Index, base word, step word and value count are required, which makes 7 elements with the
  // three before them. Each word is stored as soon as it is read, so a later failure keeps the
  // earlier ones.
  if (*remaining < 4) return false;
  this->Advance(cursor, remaining);  // index
  uint32_t base = 0;
  if (!this->TakeWord(cursor, remaining, &base)) return false;
  BaseWord = base;
  uint32_t step = 0;
  if (!this->TakeWord(cursor, remaining, &step)) return false;
  StepWord = step;
  uint32_t count = 0;
  if (!this->TakeWord(cursor, remaining, &count)) return false;
  ValueCount = count;
  if (*remaining == 0) return true;

  // Extra strings: a count, then at least that many texts after it.
  if (*remaining < 2) return false;
  uint32_t extras = 0;
  if (!this->TakeWord(cursor, remaining, &extras)) return false;
  // The count element is already consumed here, so `remaining` covers just the texts: a record of
  // 10 elements has 2 left and may announce 1 or 2 extras. An announced 0 is refused; a record
  // without extras ends after the value count.
  if (extras == 0 || extras > *remaining) return false;
  for (uint32_t i = 0; i < extras; ++i) {
    if (*cursor == nullptr) return false;
    // Only the pointer is kept. It may be null, which ReadText later turns into the empty text.
    Extras.push_back(static_cast<const char*>(Acpi().AcpiGetArgData(*cursor)));
    this->Advance(cursor, remaining);
  }
  // Extras take the lowest indexes, so the count must include them: 2 extras and 10 values give
  // indexes 0 to 11, with the first value at index 2.
  ValueCount += extras;
  return true;
}

template <class CharT>
void BasicBiosNumberItem<CharT>::PositionToRational(uint32_t position, int32_t* numerator, int32_t* denominator) const {
  // The base word packs the first value into its low 24 bits and a signed power of ten into its
  // top byte. 0xFE000064 means first value 100 and exponent -2.
  const int32_t first = SignExtend24(BaseWord);
  const int32_t step = SignExtend24(StepWord);
  const int exponent = static_cast<int8_t>(static_cast<uint8_t>(BaseWord >> 24));
  const int x = exponent - static_cast<int>(TypeAdjustment(TypeCode(this->Id)));

  // 32-bit arithmetic that wraps like the firmware's own, without overflow.
  uint32_t num = static_cast<uint32_t>(first) + position * static_cast<uint32_t>(step);
  uint32_t den = 1;
  // A negative power goes into the denominator and a positive one into the numerator, so both stay
  // integers. With first value 100, step 25, exponent -2 and no type adjustment, position 3 gives
  // 175 / 100; the fraction is not reduced.
  for (int i = 0; i < (x < 0 ? -x : x); ++i) {
    if (x < 0) {
      den *= 10;
    } else {
      num *= 10;
    }
  }
  *numerator = static_cast<int32_t>(num);
  *denominator = static_cast<int32_t>(den);
}

template <class CharT>
double BasicBiosNumberItem<CharT>::PositionToValue(uint32_t position) const {
  int32_t numerator = 0;
  int32_t denominator = 1;
  PositionToRational(position, &numerator, &denominator);
  return static_cast<double>(numerator) / static_cast<double>(denominator);
}

template <class CharT>
bool BasicBiosNumberItem<CharT>::IndexToRational(uint32_t index, int32_t* numerator, int32_t* denominator) const {
  const uint32_t extras = GetExtraCount();
  if (index < extras) {
    ShowUnlockedBoxA("Can not convert extra string to value", "IndexToRational Fail");
    return false;
  }
  int32_t num = 0;
  int32_t den = 1;
  PositionToRational(index - extras, &num, &den);
  // Either output may be null when the caller needs just the other. A refused index leaves both
  // untouched.
  if (numerator != nullptr) *numerator = num;
  if (denominator != nullptr) *denominator = den;
  return true;
}

template <class CharT>
double BasicBiosNumberItem<CharT>::IndexToValue(uint32_t index) const {
  const uint32_t extras = GetExtraCount();
  if (index < extras) {
    ShowUnlockedBoxA("Can not convert extra string to value", "IndexToValue Fail");
    // This 0.0 looks the same as a real value of zero; callers that must tell them apart can use
    // the result of IndexToRational.
    return 0.0;
  }
  return PositionToValue(index - extras);
}

template <class CharT>
typename BasicBiosNumberItem<CharT>::String BasicBiosNumberItem<CharT>::IndexToString(uint32_t index) const {
  const uint32_t extras = GetExtraCount();
  if (index < extras) return this->ToFamily(this->ReadText(Extras[index]));

  const double value = PositionToValue(index - extras);
  // Zeros that end both the first value and the step also end every sum of them, so that many
  // decimal places carry no information. First value 100 and step 50 share one zero: with exponent
  // -2 and no adjustment, one of the two places is dropped and position 1 reads 1.5.
  const uint32_t zeros =
      std::min(DecimalTrailingZeros(SignExtend24(BaseWord)), DecimalTrailingZeros(SignExtend24(StepWord)));
  // Decimal places from the exponent's magnitude (128 for -128) plus the type
  // adjustment, in 8-bit arithmetic.
  const int exponent = static_cast<int8_t>(static_cast<uint8_t>(BaseWord >> 24));
  const uint8_t magnitude = static_cast<uint8_t>(exponent < 0 ? -exponent : exponent);
  const uint8_t places = static_cast<uint8_t>(magnitude + TypeAdjustment(TypeCode(this->Id)));
  // The comparison keeps the unsigned subtraction from wrapping when there are more shared zeros
  // than places.
  const uint32_t decimals = places > zeros ? places - zeros : 0;
  return this->ToFamily(DecimalText(value, static_cast<int>(decimals)));
}

// ---- BasicBiosBooleanItem ----

template <class CharT>
uint32_t BasicBiosBooleanItem<CharT>::GetIndex() const {
  return this->IndexElement();
}

template <class CharT>
bool BasicBiosBooleanItem<CharT>::ParseArgs(const void** cursor, uint32_t* remaining) {
  if (!BasicBiosItem<CharT>::ParseArgs(cursor, remaining)) return false;
  // Just the index must be present. It is not consumed, because GetIndex looks it up by position.
  return *remaining >= 1;
}

// ---- BasicBiosStringItem ----

template <class CharT>
uint32_t BasicBiosStringItem<CharT>::GetIndex() const {
  return this->IndexElement();
}

template <class CharT>
bool BasicBiosStringItem<CharT>::ParseArgs(const void** cursor, uint32_t* remaining) {
  if (!BasicBiosItem<CharT>::ParseArgs(cursor, remaining)) return false;
  // Index, option count and at least one option text must follow the attribute word.
  if (*remaining < 3) return false;
  this->Advance(cursor, remaining);  // index
  uint32_t count = 0;
  if (!this->TakeWord(cursor, remaining, &count)) return false;
  OptionCount = count;
  // The count is compared with the texts still left after it. It is stored before this test, so
  // GetIndexCount can report a refused count while Options is still empty.
  if (OptionCount == 0 || OptionCount > *remaining) return false;
  for (uint32_t i = 0; i < OptionCount; ++i) {
    if (*cursor == nullptr) return false;
    // The pointers stay valid because the record copy lives as long as the item and is not
    // replaced.
    Options.push_back(static_cast<const char*>(Acpi().AcpiGetArgData(*cursor)));
    this->Advance(cursor, remaining);
  }
  return true;
}

template <class CharT>
typename BasicBiosStringItem<CharT>::String BasicBiosStringItem<CharT>::IndexToString(uint32_t index) const {
  // A record that failed to load may announce more options than it holds.
  if (index >= Options.size()) return String();
  return this->ToFamily(this->ReadText(Options[index]));
}

// The member definitions are visible only here, and the header declares these eight instantiations
// extern, so each class used elsewhere must be instantiated in this list to link.
template class BasicBiosItem<char>;
template class BasicBiosItem<wchar_t>;
template class BasicBiosNumberItem<char>;
template class BasicBiosNumberItem<wchar_t>;
template class BasicBiosBooleanItem<char>;
template class BasicBiosBooleanItem<wchar_t>;
template class BasicBiosStringItem<char>;
template class BasicBiosStringItem<wchar_t>;

}  // namespace railmind
