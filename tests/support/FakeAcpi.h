// An in-memory ACPI access library for unit tests.
//
// Build groups of item records, give items values, inject faults, then bind
// the fake's entry points as the program's library and check the journal of
// calls it received:
//
//   testing::FakeAcpi acpi;
//   acpi.AddGroup(14, {testing::NumberRecord(0x000600F0, "Vcore", 0, 3, 1200, 25, 10)});
//   testing::ScopedFakeAcpiBinding bound(acpi);     // Acpi() now calls the fake
//   ... code under test ...
//   EXPECT_EQ(acpi.CallsTo("AcpiSetItem").size(), 1u);
//
// The entry points are plain C functions that forward to the newest living
// FakeAcpi (one at a time; construct it before and destroy it after any code
// that calls the library). Element handles are never produced past the last
// element of a list or record: AcpiNextArg on the last element and
// AcpiFirstArg on an empty list give null (and count in StepsPastEnd()).
//
// Encoding, private to the fake (the program must not rely on it):
//   buffer  = [count u32] element*
//   element = [position u32][count u32][type u32][size u32][data, padded to 4]
// where type is kFakeWord (data: the u32) or kFakeText (data: the text and
// its NUL). Each element knows its position and the count, so the element
// functions also work on byte copies of a buffer. A group list's element data
// is a u32 key of the entry that AcpiCallMethod maps back to its record.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "firmware/AcpiApi.h"
#include "firmware/AcpiLibrary.h"

namespace railmind::testing {

inline constexpr uint32_t kFakeWord = 1;
inline constexpr uint32_t kFakeText = 2;

// One element of a record.
struct FakeElement {
  uint32_t type = kFakeWord;
  uint32_t word = 0;
  std::string text;

  static FakeElement Word(uint32_t value) { return {kFakeWord, value, {}}; }
  static FakeElement Text(std::string value) { return {kFakeText, 0, std::move(value)}; }
};

// An item record as a list of elements; any list may be given, so malformed
// records are built the same way.
using FakeRecord = std::vector<FakeElement>;

// Well-formed records laid out as the item classes read them.
FakeRecord NumberRecord(uint32_t id, const std::string& name, uint32_t attributes, uint32_t index, uint32_t baseWord,
                        uint32_t stepWord, uint32_t valueCount, const std::vector<std::string>& extras = {});
FakeRecord BooleanRecord(uint32_t id, const std::string& name, uint32_t attributes, uint32_t index);
FakeRecord StringRecord(uint32_t id, const std::string& name, uint32_t attributes, uint32_t index,
                        const std::vector<std::string>& options);
// Item id of a number item with type code 6 and the given item number.
constexpr uint32_t NumberId(uint32_t itemNumber) { return 0x00060000u | itemNumber; }
// The first `count` elements of `record` (fewer elements than its kind needs).
FakeRecord Truncated(FakeRecord record, size_t count);

// Encodes elements the fake's way, e.g. to hand a record to LoadRecord.
std::vector<uint8_t> EncodeElements(const FakeRecord& elements);

class FakeAcpi {
 public:
  // One library call as the fake saw it. Words are the integer arguments in
  // order (pointer arguments are left out; for AcpiCallMethod the entry key);
  // `value` is the u32 handed back through a pointer (AcpiGetItem: the value,
  // AcpiGGrp / AcpiCallMethod: the size), valid when the result says success.
  struct Call {
    std::string function;
    std::vector<uint32_t> words;
    uint32_t result = 0;
    uint32_t value = 0;
  };

  FakeAcpi();
  ~FakeAcpi();
  FakeAcpi(const FakeAcpi&) = delete;
  FakeAcpi& operator=(const FakeAcpi&) = delete;

  // The thirteen entry points of this fake (plain C functions).
  AcpiApi Api() const;

  // --- Firmware contents ---
  // Group `group` lists `records` in order. Each record whose element 0 is a
  // word registers that id as an item whose value is element 3 (0 when there
  // is none), unless the id already has a value.
  void AddGroup(uint32_t group, const std::vector<FakeRecord>& records);
  // Item value by full id; AcpiGetItem/AcpiSetItem fail for ids without one.
  void SetValue(uint32_t id, uint32_t value) { values_[id] = value; }
  bool HasValue(uint32_t id) const { return values_.count(id) != 0; }
  uint32_t Value(uint32_t id) const;

  // --- Faults ---
  // AcpiGGrp(group) returns 0 (as for a group that does not exist).
  void FailGroup(uint32_t group) { failedGroups_.insert(group); }
  // AcpiCallMethod fails for entry `position` of `group`, leaving the buffer as it was.
  void FailRecordFetch(uint32_t group, uint32_t position) { failedFetches_.insert({group, position}); }
  // AcpiGetItem fails from its nth call on (1 = every call); 0 never.
  void FailGetItemFrom(uint32_t nthCall) { getItemFailsFrom_ = nthCall; }
  void FailGetItemAlways() { FailGetItemFrom(1); }
  // The nth read (1-based) of item `id` from now on fails; 0: every read of it.
  void FailGetItemOf(uint32_t id, uint32_t nth = 0);
  // AcpiSetItem returns 0 and changes nothing.
  void FailSetItem(bool fail = true) { failSetItem_ = fail; }
  // The same for item `id` alone.
  void FailSetItemOf(uint32_t id) { failedSetIds_.insert(id); }
  // AcpiSetItem of item `id` returns `result`: nonzero stores the value (a
  // library whose write-back reports success other than by bit 0), 0 refuses.
  void SetItemResultOf(uint32_t id, uint32_t result) { setResults_[id] = result; }
  // AcpiSetItem of item `id` succeeds, but the item then holds `value`.
  void KeepOnWrite(uint32_t id, uint32_t value) { keptValues_[id] = value; }
  // Forgets the per-item faults above: reads and writes of each item work again.
  void ClearItemFaults() {
    failedReads_.clear();
    failedSetIds_.clear();
    keptValues_.clear();
  }
  // Result of AcpiInit.
  void SetInitResult(int32_t result) { initResult_ = result; }
  // A broken library's group list: AcpiGGrp(group) lists the group's records
  // but claims 0xFFFFFFFF entries, and AcpiNextArg on its last element hands
  // out null or the same element again.
  enum class ListEnd { kNull, kSame };
  void BreakGroupList(uint32_t group, ListEnd end) { brokenLists_[group] = end; }
  // A library whose element handles are its own: AcpiFirstArg and
  // AcpiNextArg on the list of `group` hand out addresses in a table the fake
  // keeps (outside the list buffer); AcpiGetArgData gives the entry key kept
  // there. BreakGroupList applies to that table's last handle as well.
  void KeepHandlesInOwnTable(uint32_t group) { tableGroups_.insert(group); }
  // AcpiFirstArg on the list of `group` gives null although the count is right.
  void HideFirstEntry(uint32_t group) { hiddenFirst_.insert(group); }
  // A broken library's record: AcpiCallMethod for entry `position` of `group`
  // reports a full 4096-byte record, and AcpiFirstArg on that buffer hands
  // out an element 0 whose data is the 2 bytes 0x13 0x00 in the buffer's last
  // two bytes. Byte copies of the record read as the entry's real record.
  void PutIdAtBufferEnd(uint32_t group, uint32_t position) { tailIds_.insert({group, position}); }

  // --- The CPU ratio item ---
  // Item `ratioId` holds one value per position of the ratio selector, and
  // writes of the selector (kRatioSelectorId) choose the position (any value
  // succeeds). A read at a position without a value fails; a write under the
  // final selector value applies to the item as a whole and changes no
  // position.
  void SetRatioItem(uint32_t ratioId, std::vector<uint32_t> perPosition);
  const std::vector<uint32_t>& RatioValues() const { return ratioValues_; }
  uint32_t Selector() const { return selector_; }

  // --- Journal ---
  // Element functions (AcpiGetArgCount, AcpiFirstArg, AcpiNextArg,
  // AcpiGetArgType, AcpiGetArgData) are journaled only when asked for.
  void JournalElementCalls(bool on) { journalElements_ = on; }
  const std::vector<Call>& Journal() const { return journal_; }
  std::vector<Call> CallsTo(const std::string& function) const;
  // Function names of the journal in order, e.g. {"AcpiGGrp", "AcpiCallMethod"}.
  std::vector<std::string> FunctionNames() const;
  // The value calls of the journal in order, ids by item number (bits 0-15):
  // "get 32", "get 32 fail", "set 32=7 mode 2", "set 32=7 mode 2 fail".
  std::vector<std::string> ValueCalls() const;
  void ClearJournal() { journal_.clear(); }
  // Times AcpiNextArg was asked for the element after the last one, or
  // AcpiFirstArg for the first element of an empty buffer.
  uint32_t StepsPastEnd() const { return stepsPastEnd_; }

  // The living instance the entry points forward to (null when none).
  static FakeAcpi* Current();

  // Entry-point bodies (called by the C trampolines).
  int32_t DoInit();
  uint32_t DoGetItem(uint32_t id, uint32_t* value);
  uint32_t DoSetItem(uint32_t id, uint32_t value, uint32_t mode);
  uint32_t DoGGrp(uint32_t group, void* buffer, uint32_t* size);
  uint32_t DoCallMethod(const void* entryData, void* buffer, uint32_t* size);
  uint32_t DoGetArgCount(const void* buffer);
  const void* DoFirstArg(const void* buffer);
  const void* DoNextArg(const void* element);
  uint32_t DoGetArgType(const void* element);
  const void* DoGetArgData(const void* element);
  uint32_t DoUnused(const char* function);

 private:
  void Record(const char* function, std::vector<uint32_t> words, uint32_t result, uint32_t value = 0);
  void RecordElementCall(const char* function, uint32_t result);
  struct TableHandle;
  // The handle-table entry `element` points at, or null.
  const TableHandle* InTable(const void* element) const;

  FakeAcpi* previous_;
  std::map<uint32_t, std::vector<FakeRecord>> groups_;
  std::map<uint32_t, uint32_t> values_;
  std::set<uint32_t> failedGroups_;
  std::set<std::pair<uint32_t, uint32_t>> failedFetches_;
  uint32_t getItemFailsFrom_ = 0;
  uint32_t getItemCalls_ = 0;
  std::map<uint32_t, uint32_t> readsOf_;                 // AcpiGetItem calls by id
  std::set<std::pair<uint32_t, uint32_t>> failedReads_;  // (id, nth read), nth 0 = all
  bool hasRatio_ = false;
  uint32_t ratioId_ = 0;
  std::vector<uint32_t> ratioValues_;
  uint32_t selector_ = 0;
  std::map<uint32_t, uint32_t> setResults_;
  bool failSetItem_ = false;
  std::set<uint32_t> failedSetIds_;
  std::map<uint32_t, uint32_t> keptValues_;
  int32_t initResult_ = 1;
  bool journalElements_ = false;
  uint32_t stepsPastEnd_ = 0;
  std::vector<Call> journal_;
  std::map<uint32_t, ListEnd> brokenLists_;
  const uint8_t* brokenListBuffer_ = nullptr;  // the last list written for a broken group
  ListEnd brokenListEnd_ = ListEnd::kNull;
  std::set<std::pair<uint32_t, uint32_t>> tailIds_;
  const uint8_t* tailIdBuffer_ = nullptr;  // the last record buffer with its id at the end
  std::set<uint32_t> tableGroups_;
  std::set<uint32_t> hiddenFirst_;
  const uint8_t* hiddenFirstBuffer_ = nullptr;  // the last list written for such a group
  struct TableHandle {
    uint32_t key;
    bool last;
  };
  std::vector<TableHandle> handleTable_;      // handles of the last list written for a table group
  const uint8_t* tableListBuffer_ = nullptr;  // that list
  bool tableBroken_ = false;                  // its last handle follows brokenListEnd_
};

// Binds a fake as the program's library for a scope (and unbinds it after).
class ScopedFakeAcpiBinding {
 public:
  explicit ScopedFakeAcpiBinding(const FakeAcpi& acpi) : binding_(acpi.Api()) {}

 private:
  ScopedAcpiApi binding_;
};

}  // namespace railmind::testing
