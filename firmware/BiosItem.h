// Firmware items: one item record each, and the questions callers ask about
// the item (id, name, attribute word, indexes and what each index stands for).
//
// An item keeps its own byte copy of the record and reads its elements through
// the element functions of the ACPI access library only; it never relies on
// how the library encodes a record. Accessors never step beyond the element
// count the library gives for the record.
//
// Each class exists for narrow (char) and wide (wchar_t) texts; the wide
// family converts the library's narrow texts from the ANSI code page.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "firmware/FirmwareVocabulary.h"

namespace railmind {

template <class CharT>
class BasicBiosItem {
 public:
  using String = std::basic_string<CharT>;

  BasicBiosItem() = default;
  virtual ~BasicBiosItem();
  BasicBiosItem(const BasicBiosItem&) = delete;
  BasicBiosItem& operator=(const BasicBiosItem&) = delete;

  // Slot order of the virtual operations is part of the item model.
  virtual uint32_t GetIndexCount() const;
  // Element 3 of the record; 0 when the record has no element 3.
  virtual uint32_t GetIndex() const = 0;
  // Bits 20-23 of the id equal 8.
  virtual bool IsClassCode8() const;
  // Unsupported here: shows "Item[%x] does not supports IndexToRational",
  // leaves both outputs unchanged and returns false.
  virtual bool IndexToRational(uint32_t index, int32_t* numerator, int32_t* denominator) const;
  // Unsupported here: shows the message and returns 0.0.
  virtual double IndexToValue(uint32_t index) const;
  // Unsupported here: shows the message and returns the empty text.
  virtual String IndexToString(uint32_t index) const;

  uint32_t GetId() const { return Id; }
  // Element 1; the empty text when the record has no element 1.
  String GetName() const;
  // Element 2; kAttributeLeaveAlone when the record has no element 2, so
  // that every caller leaves such an item alone.
  uint32_t GetAttributes() const;

  // Copies the record (size bytes) and parses it. False at the first failed
  // test; the fields not reached keep their initial values. An item is loaded
  // once: a second call returns false and changes nothing.
  bool LoadRecord(const void* record, uint32_t size);
  // Reads the element count of Record (at least 3) and element 0 (the id);
  // leaves the cursor on element 1 and `remaining` = count - 1.
  bool ParseHeader(const void** cursor, uint32_t* remaining);

 protected:
  // Moves the cursor past this class's elements and stores them.
  virtual bool ParseArgs(const void** cursor, uint32_t* remaining);

  // Data of element `position` of Record; null when the record holds fewer
  // elements, is not loaded, or the library is unbound.
  const void* ElementData(uint32_t position) const;
  // The u32 at an element's data; false when there is none (null data, or
  // fewer than four bytes of Record left after it).
  bool ReadWord(const void* data, uint32_t* word) const;
  // An element's text, cut at the end of Record when it points into Record.
  std::string ReadText(const void* data) const;
  // Element 3 (the index) of the record; 0 when there is none.
  uint32_t IndexElement() const;
  // Reads the element under the cursor into `word` and moves on.
  bool TakeWord(const void** cursor, uint32_t* remaining, uint32_t* word) const;
  // Moves the cursor to the next element; never asks the library for the
  // element after the last one (the cursor becomes null there).
  static void Advance(const void** cursor, uint32_t* remaining);
  // A narrow text as a text of this family.
  static String ToFamily(const std::string& text);
  // Shows "Item[<id>] does not supports <operation>" under "BiosItem".
  void ReportUnsupported(const char* operation) const;

  std::unique_ptr<uint8_t[]> Record;
  uint32_t RecordSize = 0;
  uint32_t Id = 0;
};

template <class CharT>
class BasicBiosNumberItem : public BasicBiosItem<CharT> {
 public:
  using String = typename BasicBiosItem<CharT>::String;

  uint32_t GetIndexCount() const override { return ValueCount; }
  uint32_t GetIndex() const override;
  // Index i < E (an extra string) is refused with a message; otherwise the
  // rational value of position i - E.
  bool IndexToRational(uint32_t index, int32_t* numerator, int32_t* denominator) const override;
  double IndexToValue(uint32_t index) const override;
  // Index i < E gives extra string i, otherwise the decimal text of position i - E.
  String IndexToString(uint32_t index) const override;

  // (first value + p * step) scaled by ten to the power (exponent - type adjustment).
  void PositionToRational(uint32_t position, int32_t* numerator, int32_t* denominator) const;
  double PositionToValue(uint32_t position) const;

  // Loaded fields, for tests and callers that describe the item.
  uint32_t GetBaseWord() const { return BaseWord; }
  uint32_t GetStepWord() const { return StepWord; }
  uint32_t GetExtraCount() const { return static_cast<uint32_t>(Extras.size()); }

 protected:
  bool ParseArgs(const void** cursor, uint32_t* remaining) override;

  std::vector<const char*> Extras;  // point into Record
  uint32_t ValueCount = 0;
  uint32_t StepWord = 0;
  uint32_t BaseWord = 0;
};

template <class CharT>
class BasicBiosBooleanItem : public BasicBiosItem<CharT> {
 public:
  uint32_t GetIndex() const override;

 protected:
  bool ParseArgs(const void** cursor, uint32_t* remaining) override;
};

template <class CharT>
class BasicBiosStringItem : public BasicBiosItem<CharT> {
 public:
  using String = typename BasicBiosItem<CharT>::String;

  uint32_t GetIndexCount() const override { return OptionCount; }
  uint32_t GetIndex() const override;
  // Option string `index`; the empty text for an index with no option.
  String IndexToString(uint32_t index) const override;

 protected:
  bool ParseArgs(const void** cursor, uint32_t* remaining) override;

  uint32_t OptionCount = 0;
  std::vector<const char*> Options;  // point into Record
};

extern template class BasicBiosItem<char>;
extern template class BasicBiosItem<wchar_t>;
extern template class BasicBiosNumberItem<char>;
extern template class BasicBiosNumberItem<wchar_t>;
extern template class BasicBiosBooleanItem<char>;
extern template class BasicBiosBooleanItem<wchar_t>;
extern template class BasicBiosStringItem<char>;
extern template class BasicBiosStringItem<wchar_t>;

using BiosItemA = BasicBiosItem<char>;
using BiosItemW = BasicBiosItem<wchar_t>;
using BiosNumberItemA = BasicBiosNumberItem<char>;
using BiosNumberItemW = BasicBiosNumberItem<wchar_t>;
using BiosBooleanItemA = BasicBiosBooleanItem<char>;
using BiosBooleanItemW = BasicBiosBooleanItem<wchar_t>;
using BiosStringItemA = BasicBiosStringItem<char>;
using BiosStringItemW = BasicBiosStringItem<wchar_t>;

}  // namespace railmind
