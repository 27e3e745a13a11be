// An in-memory ACPI access library for the tests, fuzz targets and benchmarks.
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
//   list    = [magic u32][count u32][total bytes u32] element*
//   element = [position u32][count u32][type u32][size u32][data]
// Data is not padded, so an element's data may end exactly where the list
// ends (a short word at the end of a record is really short). Each element
// knows its position and the count, so the element functions also work on
// byte copies of a list. A group list's element data is a u32 key of the
// entry that AcpiCallMethod maps back to its record.
//
// The element functions read only inside lists the fake knows: those it
// wrote, and those the program hands over by their start (AcpiGetArgCount,
// AcpiFirstArg: the header there, and the bytes it claims, are the
// program's to provide). Any other handle (past a list's end, into freed or
// unrelated memory) gets 0 or null without being read, as from a library
// that knows its own handles; under AddressSanitizer a read the program
// made the fake do outside a living list is the program's fault.
//
// The fuzz targets and benchmarks use the same fake with the journal off
// (SetJournal(false)): a call then costs a few counters, and a list handed
// out costs one copy into the program's buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "firmware/AcpiApi.h"
#include "firmware/AcpiLibrary.h"

namespace railmind::testing {

inline constexpr uint32_t kFakeWord = 1;
inline constexpr uint32_t kFakeText = 2;

// One element of a record: its type and its data bytes, any of either, so
// that malformed records are built the same way as well-formed ones.
struct FakeElement {
  uint32_t type = kFakeWord;
  std::vector<uint8_t> data;

  static FakeElement Word(uint32_t value);
  static FakeElement Text(const std::string& value);  // the text and its NUL
  static FakeElement Bytes(uint32_t type, std::vector<uint8_t> bytes) { return {type, std::move(bytes)}; }
  // The first four data bytes as a word; false when there are fewer.
  bool ReadWord(uint32_t* word) const;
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
// The record's item id: element 0 read as a word (0 without one).
uint32_t IdOf(const FakeRecord& record);
// The first `count` elements of `record` (fewer elements than its kind needs).
FakeRecord Truncated(FakeRecord record, size_t count);

// Encodes elements the fake's way, e.g. to hand a record to LoadRecord.
std::vector<uint8_t> EncodeElements(const FakeRecord& elements);

// Library calls by kind, counted whether or not the journal is kept.
struct FakeCallCounts {
  uint64_t getItem = 0;
  uint64_t setItem = 0;
  uint64_t groups = 0;   // AcpiGGrp
  uint64_t fetches = 0;  // AcpiCallMethod
  uint64_t elements = 0;
  // The calls a walk, a snapshot or a restore is charged with (the element
  // functions only look at memory the program already holds).
  uint64_t Firmware() const { return getItem + setItem + groups + fetches; }
};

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
  // is none or it is no word), unless the id already has a value.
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
  // Group lists of `group` end at the end of the program's buffer (behind a
  // filler AcpiFirstArg steps over) and claim 0xFFFFFFFF entries, and their
  // last element claims a successor: AcpiNextArg hands out the address just
  // past the buffer, which the fake then knows nothing about.
  void RunGroupListPastBuffer(uint32_t group) { pastBufferGroups_.insert(group); }
  // Every record ends at the end of the program's buffer (behind a filler),
  // so that data ending the record ends the buffer.
  void EndRecordsAtBufferEnd(bool on = true) { recordsAtEnd_ = on; }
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
  // Off: no call is journaled, only counted (fuzzing, benchmarks).
  void SetJournal(bool on) { journalOn_ = on; }
  const FakeCallCounts& Counts() const { return counts_; }
  void ResetCounts() { counts_ = FakeCallCounts(); }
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
  void Record(const char* function, std::initializer_list<uint32_t> words, uint32_t result, uint32_t value = 0);
  void RecordElementCall(const char* function, uint32_t result);
  // A list the element functions may read: [base, base + size).
  struct Known {
    uintptr_t base;
    uint32_t size;
    uint64_t used;  // when it was last learned or read (a count of uses)
  };
  void Remember(uintptr_t base, uint32_t size);
  void Forget(uintptr_t begin, uintptr_t end);
  // The list the program hands over at `list`, remembered; null when the
  // bytes there are no list.
  const Known* ListAt(const void* list);
  // The known list holding [at, at + need), or null.
  const Known* Holding(const void* at, size_t need);
  // Writes `bytes` into the program's buffer as AcpiGGrp or AcpiCallMethod
  // hands it out; false (and the size needed) when it does not fit.
  bool HandOut(const uint8_t* bytes, size_t count, void* buffer, uint32_t* size);
  struct Group {
    uint32_t entries = 0;
    std::vector<uint8_t> list;         // encoded group list
    std::vector<uint8_t> records;      // encoded records, back to back
    std::vector<size_t> recordStarts;  // where each starts, and the end
  };
  struct TableHandle;
  // The handle-table entry `element` points at, or null.
  const TableHandle* InTable(const void* element) const;

  FakeAcpi* previous_;
  std::map<uint32_t, Group> groups_;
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
  bool journalOn_ = true;
  FakeCallCounts counts_;
  std::vector<Known> known_;  // slots, never overlapping; size 0: free
  size_t lastHit_ = 0;
  uint64_t uses_ = 0;
  std::set<uint32_t> pastBufferGroups_;
  bool recordsAtEnd_ = false;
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
