/*
 * Answers the ACPI library's C functions from groups, records and item values held in memory, so
 * that firmware code can run without a board. AddGroup encodes records as byte lists; a group call
 * copies out a list of entry keys, and a method call turns one key into its record. Each copy's
 * address range is remembered, and the element functions follow elements only inside such ranges
 * or in the fake's own handle table. Tests switch on failures and broken shapes beforehand and
 * read the journal and counters afterwards. Fakes may nest but must be destroyed in reverse order.
 */
#include "tests/support/FakeAcpi.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "firmware/FirmwareVocabulary.h"

namespace railmind::testing {
namespace {

// The C functions have no context argument, so they find their fake through this pointer. While it
// is null they answer 0 or a null pointer.
FakeAcpi* g_current = nullptr;

constexpr uint32_t kListMagic = 0x454B4146u;  // "FAKE" in memory
constexpr uint32_t kListHeader = 12;          // magic, count, total bytes
// Each element is this header followed by its data without padding. A list of a single word takes
// 12 + 16 + 4 = 32 bytes.
constexpr uint32_t kHeaderBytes = 16;         // position, count, type, size
// Type of the filler element that moves a list to the end of its buffer; no
// record's type (fuzzed types are one byte).
constexpr uint32_t kFillerType = 0xFFFFFFFFu;
// No list the fake writes is longer than this; a header claiming more is no list.
constexpr uint32_t kMaxListBytes = 1u << 20;
// Lists known at once; past that the one used longest ago is forgotten (a
// long-lived fake in a benchmark sees a new address for every record copy).
// The program walks a list soon after handing over its start, and hands it
// over again before walking it later, so a small bound loses nothing, and
// a few dozen slots are searched faster than a sorted table is kept.
constexpr size_t kMaxKnownLists = 64;

// Copies instead of casting, because a text of odd length leaves the elements behind it unaligned.
// The bytes are taken in the machine's order, which matches Store32 on little-endian machines.
uint32_t Load32(const void* at) {
  uint32_t value = 0;
  std::memcpy(&value, at, sizeof(value));
  return value;
}

void Store32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

void Append32(std::vector<uint8_t>* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uintptr_t Address(const void* at) { return reinterpret_cast<uintptr_t>(at); }

// Appends a list of `count` elements; `element(i)` gives element i's type
// and data.
struct ElementBytes {
  uint32_t type;
  // Borrowed, not owned: it has to stay valid until AppendList has copied the bytes.
  const uint8_t* data;
  uint32_t size;
};

// Appends a list of `count` elements; `element(i)` gives element i's type
// and data.
template <class ElementAt>
void AppendList(std::vector<uint8_t>* out, uint32_t count, ElementAt element) {
  // The callback runs twice for each index, once to add up sizes and once to write, so it must
  // give the same answer both times. A word and the text "ab" come to 12 + 20 + 19 = 51 bytes.
  size_t total = kListHeader;
  for (uint32_t i = 0; i < count; ++i) total += kHeaderBytes + element(i).size;
  const size_t start = out->size();
  // Grown to full size before the write pointer is taken, since a later resize could move the
  // buffer.
  out->resize(start + total);
  uint8_t* at = out->data() + start;
  Store32(at, kListMagic);
  Store32(at + 4, count);
  Store32(at + 8, static_cast<uint32_t>(total));
  at += kListHeader;
  for (uint32_t i = 0; i < count; ++i) {
    const ElementBytes bytes = element(i);
    Store32(at, i);
    // The list's count is repeated in each element, so that DoNextArg can find the end from an
    // element pointer alone.
    Store32(at + 4, count);
    Store32(at + 8, bytes.type);
    Store32(at + 12, bytes.size);
    // An empty vector's data pointer may be null, which memcpy must not get even for 0 bytes.
    if (bytes.size != 0) std::memcpy(at + kHeaderBytes, bytes.data, bytes.size);
    at += kHeaderBytes + bytes.size;
  }
}

// The list of `count` bytes at `list` as written at the end of a buffer of
// `capacity` bytes, behind a filler element; unchanged when it does not fit
// that way.
std::vector<uint8_t> AtBufferEnd(const uint8_t* list, size_t count, uint32_t capacity) {
  // There must be room for the filler's header besides the list itself.
  if (count + kHeaderBytes > capacity) return std::vector<uint8_t>(list, list + count);
  std::vector<uint8_t> out(capacity, 0);
  std::memcpy(out.data(), list, kListHeader);
  // The total now covers the whole buffer, while the count stays as it was: the filler is not
  // counted, and DoFirstArg steps over it.
  Store32(out.data() + 8, capacity);
  // For a 32-byte list in 100 bytes the filler has 100 - 32 - 16 = 52 data bytes. It ends at 12 +
  // 16 + 52 = 80, just where the list's last 20 bytes are put.
  const uint32_t filler = static_cast<uint32_t>(capacity - count - kHeaderBytes);
  const uint32_t header[4] = {0, 0, kFillerType, filler};
  std::memcpy(out.data() + kListHeader, header, sizeof(header));
  std::memcpy(out.data() + capacity - (count - kListHeader), list + kListHeader, count - kListHeader);
  return out;
}

// Entry key of a group-list element: group in the high half, position low.
uint32_t EntryKey(uint32_t group, uint32_t position) { return (group << 16) | (position & 0xFFFFu); }

// The C entry points; each forwards to the living fake.
extern "C" {
int32_t RAILMIND_CDECL FakeAcpiInit(void) { return g_current ? g_current->DoInit() : 0; }
uint32_t RAILMIND_CDECL FakeAcpiGetItem(uint32_t id, uint32_t* value) {
  return g_current ? g_current->DoGetItem(id, value) : 0;
}
uint32_t RAILMIND_CDECL FakeAcpiGetItemEx(void) { return g_current ? g_current->DoUnused("AcpiGetItemEx") : 0; }
uint32_t RAILMIND_CDECL FakeAcpiGetItemBuffer(void) { return g_current ? g_current->DoUnused("AcpiGetItemBuffer") : 0; }
uint32_t RAILMIND_CDECL FakeAcpiSetItem(uint32_t id, uint32_t value, uint32_t mode) {
  return g_current ? g_current->DoSetItem(id, value, mode) : 0;
}
uint32_t RAILMIND_CDECL FakeAcpiMbif(void) { return g_current ? g_current->DoUnused("AcpiMbif") : 0; }
uint32_t RAILMIND_CDECL FakeAcpiGGrp(uint32_t group, void* buffer, uint32_t* size) {
  return g_current ? g_current->DoGGrp(group, buffer, size) : 0;
}
uint32_t RAILMIND_CDECL FakeAcpiCallMethod(const void* entryData, void* buffer, uint32_t* size) {
  return g_current ? g_current->DoCallMethod(entryData, buffer, size) : 0;
}
const void* RAILMIND_CDECL FakeAcpiFirstArg(const void* buffer) {
  return g_current ? g_current->DoFirstArg(buffer) : nullptr;
}
uint32_t RAILMIND_CDECL FakeAcpiGetArgCount(const void* buffer) {
  return g_current ? g_current->DoGetArgCount(buffer) : 0;
}
const void* RAILMIND_CDECL FakeAcpiNextArg(const void* element) {
  return g_current ? g_current->DoNextArg(element) : nullptr;
}
uint32_t RAILMIND_CDECL FakeAcpiGetArgType(const void* element) {
  return g_current ? g_current->DoGetArgType(element) : 0;
}
const void* RAILMIND_CDECL FakeAcpiGetArgData(const void* element) {
  return g_current ? g_current->DoGetArgData(element) : nullptr;
}
}

}  // namespace

// ---- Records ----

FakeElement FakeElement::Word(uint32_t value) {
  FakeElement element{kFakeWord, {}};
  Append32(&element.data, value);
  return element;
}

FakeElement FakeElement::Text(const std::string& value) {
  FakeElement element{kFakeText, std::vector<uint8_t>(value.begin(), value.end())};
  // The closing zero is part of the element's size, so even an empty text has one byte of data.
  element.data.push_back(0);
  return element;
}

bool FakeElement::ReadWord(uint32_t* word) const {
  // The type is not looked at: a text of four or more bytes also gives a word. Shorter data leaves
  // *word as it was.
  if (data.size() < 4) return false;
  *word = Load32(data.data());
  return true;
}

FakeRecord NumberRecord(uint32_t id, const std::string& name, uint32_t attributes, uint32_t index, uint32_t baseWord,
                        uint32_t stepWord, uint32_t valueCount, const std::vector<std::string>& extras) {
  FakeRecord record = {FakeElement::Word(id),        FakeElement::Text(name),     FakeElement::Word(attributes),
                       FakeElement::Word(index),     FakeElement::Word(baseWord), FakeElement::Word(stepWord),
                       FakeElement::Word(valueCount)};
  // Without extras not even their count is written: the record has 7 elements then, and 7 + 1 + 2
  // = 10 with two extras.
  if (!extras.empty()) {
    record.push_back(FakeElement::Word(static_cast<uint32_t>(extras.size())));
    for (const auto& extra : extras) record.push_back(FakeElement::Text(extra));
  }
  return record;
}

FakeRecord BooleanRecord(uint32_t id, const std::string& name, uint32_t attributes, uint32_t index) {
  return {FakeElement::Word(id), FakeElement::Text(name), FakeElement::Word(attributes), FakeElement::Word(index)};
}

FakeRecord StringRecord(uint32_t id, const std::string& name, uint32_t attributes, uint32_t index,
                        const std::vector<std::string>& options) {
  // Unlike the extras of a number record, the option count is written even when it is 0. The index
  // stays the fourth element, where AddGroup looks for it.
  FakeRecord record = {FakeElement::Word(id), FakeElement::Text(name), FakeElement::Word(attributes),
                       FakeElement::Word(index), FakeElement::Word(static_cast<uint32_t>(options.size()))};
  for (const auto& option : options) record.push_back(FakeElement::Text(option));
  return record;
}

// Gives 0 for an empty record or a first element under four bytes, the same as for a real id of 0.
uint32_t IdOf(const FakeRecord& record) {
  uint32_t id = 0;
  if (!record.empty()) (void)record[0].ReadWord(&id);
  return id;
}

FakeRecord Truncated(FakeRecord record, size_t count) {
  // The guard makes this only ever shorten: resize would otherwise pad a short record with empty
  // elements.
  if (record.size() > count) record.resize(count);
  return record;
}

std::vector<uint8_t> EncodeElements(const FakeRecord& elements) {
  std::vector<uint8_t> out;
  AppendList(&out, static_cast<uint32_t>(elements.size()), [&](uint32_t i) {
    const FakeElement& element = elements[i];
    return ElementBytes{element.type, element.data.data(), static_cast<uint32_t>(element.data.size())};
  });
  return out;
}

// ---- FakeAcpi ----

FakeAcpi::FakeAcpi() : previous_(g_current) {
  // Takes over from the fake that was current, which previous_ keeps for the destructor to put
  // back.
  g_current = this;
  known_.reserve(kMaxKnownLists);  // slots never move: Holding's answers stay valid
}

FakeAcpi::~FakeAcpi() { g_current = previous_; }

FakeAcpi* FakeAcpi::Current() { return g_current; }

// The table holds free functions that are not tied to this object: a call reaches the fake that is
// current at that moment.
AcpiApi FakeAcpi::Api() const {
  AcpiApi api;
  api.AcpiInit = FakeAcpiInit;
  api.AcpiGetItem = FakeAcpiGetItem;
  api.AcpiGetItemEx = FakeAcpiGetItemEx;
  api.AcpiGetItemBuffer = FakeAcpiGetItemBuffer;
  api.AcpiSetItem = FakeAcpiSetItem;
  api.AcpiMbif = FakeAcpiMbif;
  api.AcpiGGrp = FakeAcpiGGrp;
  api.AcpiCallMethod = FakeAcpiCallMethod;
  api.AcpiFirstArg = FakeAcpiFirstArg;
  api.AcpiGetArgCount = FakeAcpiGetArgCount;
  api.AcpiNextArg = FakeAcpiNextArg;
  api.AcpiGetArgType = FakeAcpiGetArgType;
  api.AcpiGetArgData = FakeAcpiGetArgData;
  return api;
}

// Encodes the records once, end to end in one buffer, so that a fetch is a plain copy. Adding a
// group again replaces its records but keeps item values already present.
void FakeAcpi::AddGroup(uint32_t group, const std::vector<FakeRecord>& records) {
  Group& entry = groups_[group];
  entry.entries = static_cast<uint32_t>(records.size());
  entry.records.clear();
  // One more offset than records: record i lies between starts i and i + 1. Records of 32 and 51
  // bytes give 0, 32 and 83.
  entry.recordStarts.assign(1, 0);
  entry.recordStarts.reserve(records.size() + 1);
  for (const FakeRecord& record : records) {
    AppendList(&entry.records, static_cast<uint32_t>(record.size()), [&](uint32_t i) {
      return ElementBytes{record[i].type, record[i].data.data(), static_cast<uint32_t>(record[i].data.size())};
    });
    entry.recordStarts.push_back(entry.records.size());
    uint32_t id = 0;
    // An id that already has a value keeps it, so a duplicate record or a group added again does
    // not reset it. Records without a readable word as id are still listed but get no value.
    if (record.empty() || record[0].type != kFakeWord || !record[0].ReadWord(&id) || HasValue(id)) continue;
    uint32_t index = 0;
    // The fourth element is the starting value. A record cut off before it, or with another type
    // there, starts at 0.
    const bool hasIndex = record.size() > 3 && record[3].type == kFakeWord && record[3].ReadWord(&index);
    values_[id] = hasIndex ? index : 0;
  }
  std::vector<uint8_t> keys;
  // The keys are completed before the list is built, because its elements point into this vector.
  // Position 3 of group 2 gets the key 0x00020003.
  for (uint32_t i = 0; i < entry.entries; ++i) Append32(&keys, EntryKey(group, i));
  entry.list.clear();
  AppendList(&entry.list, entry.entries, [&](uint32_t i) { return ElementBytes{kFakeWord, keys.data() + 4 * i, 4}; });
}

// An unknown id reads as 0, just like a stored 0.
uint32_t FakeAcpi::Value(uint32_t id) const {
  auto it = values_.find(id);
  return it == values_.end() ? 0 : it->second;
}

std::vector<FakeAcpi::Call> FakeAcpi::CallsTo(const std::string& function) const {
  std::vector<Call> calls;
  for (const auto& call : journal_)
    if (call.function == function) calls.push_back(call);
  return calls;
}

std::vector<std::string> FakeAcpi::FunctionNames() const {
  std::vector<std::string> names;
  for (const auto& call : journal_) names.push_back(call.function);
  return names;
}

// Condenses the journal to its item reads and writes, in call order, as in "get N" or "set N=5
// mode 1", with " fail" added to the failed ones. Other calls are left out, and with the journal
// off the result is empty.
std::vector<std::string> FakeAcpi::ValueCalls() const {
  std::vector<std::string> calls;
  for (const auto& call : journal_) {
    const std::string number = call.words.empty() ? std::string() : std::to_string(ItemNumber(call.words[0]));
    if (call.function == "AcpiGetItem") {
      calls.push_back("get " + number + (CallSucceeded(call.result) ? "" : " fail"));
    } else if (call.function == "AcpiSetItem" && call.words.size() == 3) {
      calls.push_back("set " + number + "=" + std::to_string(call.words[1]) + " mode " +
                      std::to_string(call.words[2]) + (call.result == 0 ? " fail" : ""));
    }
  }
  return calls;
}

void FakeAcpi::Record(const char* function, std::initializer_list<uint32_t> words, uint32_t result,
                      uint32_t value) {
  if (journalOn_) journal_.push_back({function, std::vector<uint32_t>(words), result, value});
}

void FakeAcpi::RecordElementCall(const char* function, uint32_t result) {
  // Counted even when not journaled. A journal line needs both switches on, since Record checks
  // the general one.
  ++counts_.elements;
  if (journalElements_) Record(function, {}, result);
}

int32_t FakeAcpi::DoInit() {
  Record("AcpiInit", {}, static_cast<uint32_t>(initResult_));
  return initResult_;
}

void FakeAcpi::FailGetItemOf(uint32_t id, uint32_t nth) {
  // 0 stands for every read of the id. Another nth counts from now: after two reads, nth 1 is
  // stored as 3, which DoGetItem meets on its next read.
  failedReads_.insert({id, nth == 0 ? 0 : readsOf_[id] + nth});
}

// Gives one id a value per position; the last value written to the selector item decides which of
// them a read or write reaches.
void FakeAcpi::SetRatioItem(uint32_t ratioId, std::vector<uint32_t> perPosition) {
  hasRatio_ = true;
  ratioId_ = ratioId;
  ratioValues_ = std::move(perPosition);
}

uint32_t FakeAcpi::DoGetItem(uint32_t id, uint32_t* value) {
  ++counts_.getItem;
  ++getItemCalls_;
  // Counted before anything is decided, so failed reads use up a number too.
  const uint32_t nth = ++readsOf_[id];
  // Three ways to fail: from a given call onwards over all ids (3 lets two calls through), each
  // read of this id, or just its nth read.
  const bool injected = (getItemFailsFrom_ != 0 && getItemCalls_ >= getItemFailsFrom_) ||
                        failedReads_.count({id, 0}) != 0 || failedReads_.count({id, nth}) != 0;
  if (!injected && value != nullptr && hasRatio_ && id == ratioId_) {
    // With three positions the selector must be 0 to 2. The read fails otherwise and leaves *value
    // untouched.
    if (selector_ >= ratioValues_.size()) {
      Record("AcpiGetItem", {id}, 0);
      return 0;
    }
    *value = ratioValues_[selector_];
    Record("AcpiGetItem", {id}, 1, *value);
    return 1;
  }
  auto it = values_.find(id);
  if (injected || it == values_.end() || value == nullptr) {
    Record("AcpiGetItem", {id}, 0);
    return 0;
  }
  *value = it->second;
  Record("AcpiGetItem", {id}, 1, it->second);
  return 1;
}

uint32_t FakeAcpi::DoSetItem(uint32_t id, uint32_t value, uint32_t mode) {
  ++counts_.setItem;
  auto it = values_.find(id);
  auto chosen = setResults_.find(id);
  // A write answers 1 unless a result was set for the id. A chosen 0 counts as a refusal, so
  // nothing is stored.
  const uint32_t result = chosen != setResults_.end() ? chosen->second : 1;
  const bool refused = failSetItem_ || failedSetIds_.count(id) != 0 || result == 0;
  // Handled ahead of the value table, so the selector works without a record of its own and Value
  // does not show it.
  if (!refused && hasRatio_ && id == kRatioSelectorId) {
    selector_ = value;
    Record("AcpiSetItem", {id, value, mode}, result);
    return result;
  }
  if (!refused && hasRatio_ && id == ratioId_) {
    // Under the final selector value the ratio is applied as a whole; no position changes.
    if (selector_ < ratioValues_.size()) ratioValues_[selector_] = value;
    // A selector inside the positions or the final one gets the chosen result; any other gets 0
    // and changes nothing.
    const uint32_t answer = selector_ < ratioValues_.size() || selector_ == kActiveRatioSelector ? result : 0;
    Record("AcpiSetItem", {id, value, mode}, answer);
    return answer;
  }
  if (refused || it == values_.end()) {
    Record("AcpiSetItem", {id, value, mode}, 0);
    return 0;
  }
  auto kept = keptValues_.find(id);
  // For an id with a kept value the write reports success while the kept value is stored, which a
  // caller notices only by reading back.
  it->second = kept != keptValues_.end() ? kept->second : value;
  Record("AcpiSetItem", {id, value, mode}, result);
  return result;
}

// *size is the capacity on entry and the byte count on return. A buffer that is too small gets
// nothing written and leaves *size alone. The caller has ruled out null pointers.
bool FakeAcpi::HandOut(const uint8_t* bytes, size_t count, void* buffer, uint32_t* size) {
  if (count > *size) return false;
  std::memcpy(buffer, bytes, count);
  *size = static_cast<uint32_t>(count);
  // Without this the element functions would treat the copy as foreign memory and answer null or
  // 0.
  Remember(Address(buffer), *size);
  return true;
}

uint32_t FakeAcpi::DoGGrp(uint32_t group, void* buffer, uint32_t* size) {
  ++counts_.groups;
  auto it = groups_.find(group);
  if (failedGroups_.count(group) != 0 || it == groups_.end() || buffer == nullptr || size == nullptr) {
    Record("AcpiGGrp", {group}, 0);
    return 0;
  }
  const Group& entry = it->second;
  // Needs an entry, because the last element's header is rewritten below.
  const bool pastBuffer = pastBufferGroups_.count(group) != 0 && entry.entries > 0;
  // Copied only when a broken shape rewrites it.
  std::vector<uint8_t> shaped;
  if (pastBuffer) {
    shaped = AtBufferEnd(entry.list.data(), entry.list.size(), *size);
    // The last element claims one more: its successor starts where the buffer ends.
    Store32(shaped.data() + shaped.size() - 4 - kHeaderBytes + 4, entry.entries + 1);
  }
  const std::vector<uint8_t>& list = pastBuffer ? shaped : entry.list;
  if (!HandOut(list.data(), list.size(), buffer, size)) {
    Record("AcpiGGrp", {group}, 0);
    return 0;
  }
  auto* bytes = static_cast<uint8_t*>(buffer);
  const auto broken = brokenLists_.find(group);
  // Changed in the caller's copy, so the stored list stays whole. The walk cannot be bounded by
  // the list's count any more, while the counts in the elements are kept.
  if (broken != brokenLists_.end() || pastBuffer) Store32(bytes + 4, 0xFFFFFFFFu);
  if (broken != brokenLists_.end()) {
    brokenListBuffer_ = bytes;
    brokenListEnd_ = broken->second;
  }
  hiddenFirstBuffer_ = hiddenFirst_.count(group) != 0 ? bytes : nullptr;
  tableListBuffer_ = nullptr;
  // For these groups the walk yields handles in the fake's own memory instead of addresses in the
  // buffer. The table is rebuilt on each such call, so handles from an earlier one must not be
  // used further.
  if (tableGroups_.count(group) != 0) {
    handleTable_.clear();
    for (uint32_t i = 0; i < entry.entries; ++i) handleTable_.push_back({EntryKey(group, i), false});
    if (!handleTable_.empty()) handleTable_.back().last = true;
    tableListBuffer_ = bytes;
    tableBroken_ = broken != brokenLists_.end();
  }
  Record("AcpiGGrp", {group}, 1, *size);
  return 1;
}

uint32_t FakeAcpi::DoCallMethod(const void* entryData, void* buffer, uint32_t* size) {
  ++counts_.fetches;
  if (entryData == nullptr || buffer == nullptr || size == nullptr) {
    Record("AcpiCallMethod", {}, 0);
    return 0;
  }
  // Entry data is read only where the fake handed it out: in a list it knows
  // or in its own handle table.
  uint32_t key = 0;
  // A handle's data is its key field, so that address lies inside the table too. Any other pointer
  // fails without being read.
  if (InTable(entryData) != nullptr || Holding(entryData, sizeof key) != nullptr) {
    key = Load32(entryData);
  } else {
    Record("AcpiCallMethod", {}, 0);
    return 0;
  }
  // Undoes EntryKey: 0x00020003 is group 2, position 3.
  const uint32_t group = key >> 16;
  const uint32_t position = key & 0xFFFFu;
  auto it = groups_.find(group);
  if (it == groups_.end() || position >= it->second.entries || failedFetches_.count({group, position}) != 0) {
    Record("AcpiCallMethod", {key}, 0);
    return 0;
  }
  // Saved first, because HandOut replaces *size with the record's length.
  const uint32_t capacity = *size;
  const Group& entry = it->second;
  const uint8_t* record = entry.records.data() + entry.recordStarts[position];
  size_t count = entry.recordStarts[position + 1] - entry.recordStarts[position];
  std::vector<uint8_t> shaped;  // made only when a broken shape rewrites the record
  if (recordsAtEnd_) {
    shaped = AtBufferEnd(record, count, capacity);
    record = shaped.data();
    count = shaped.size();
  }
  if (!HandOut(record, count, buffer, size)) {
    Record("AcpiCallMethod", {key}, 0);
    return 0;
  }
  tailIdBuffer_ = nullptr;
  if (tailIds_.count({group, position}) != 0 && capacity >= kAcpiBufferSize) {
    // One element (position 0 of 1, a word of 2 bytes) ending the buffer.
    auto* tail = static_cast<uint8_t*>(buffer) + kAcpiBufferSize - kHeaderBytes - 2;
    const uint32_t header[4] = {0, 1, kFakeWord, 2};
    std::memcpy(tail, header, sizeof(header));
    // The word has two bytes instead of four and they end the buffer, so reading a full word here
    // would go two bytes past it.
    tail[kHeaderBytes] = 0x13;
    tail[kHeaderBytes + 1] = 0x00;
    *size = kAcpiBufferSize;
    Store32(static_cast<uint8_t*>(buffer) + 8, kAcpiBufferSize);  // the list is the whole buffer
    tailIdBuffer_ = static_cast<const uint8_t*>(buffer);
    // HandOut remembered just the record's own length, which need not reach the tail element, so
    // the range is widened to the whole buffer.
    Remember(Address(buffer), kAcpiBufferSize);
  }
  Record("AcpiCallMethod", {key}, 1, *size);
  return 1;
}

// ---- Element functions: they read only inside known lists ----

void FakeAcpi::Forget(uintptr_t begin, uintptr_t end) {
  // Both ranges exclude their end, so lists that merely touch do not disturb each other. Size 0
  // marks a free slot; slots are not erased, which keeps the indexes of the others.
  for (Known& known : known_) {
    if (known.size != 0 && known.base < end && begin < known.base + known.size) known.size = 0;
  }
}

void FakeAcpi::Remember(uintptr_t base, uint32_t size) {
  // A range that would wrap round the address space is not taken, so base + size can be computed
  // without overflow elsewhere.
  if (size == 0 || base > UINTPTR_MAX - size) return;
  // A reused buffer must not keep the range of its former, perhaps longer, list.
  Forget(base, base + size);
  // A free slot, else a new one, else the one used longest ago.
  Known* slot = nullptr;
  for (Known& known : known_) {
    if (known.size == 0) {
      slot = &known;
      break;
    }
  }
  if (slot == nullptr && known_.size() < kMaxKnownLists) slot = &known_.emplace_back();
  if (slot == nullptr) {
    slot = &*std::min_element(known_.begin(), known_.end(),
                              [](const Known& a, const Known& b) { return a.used < b.used; });
  }
  *slot = Known{base, size, ++uses_};
  lastHit_ = static_cast<size_t>(slot - known_.data());
}

const FakeAcpi::Known* FakeAcpi::Holding(const void* at, size_t need) {
  const uintptr_t address = Address(at);
  const auto holds = [&](const Known& known) {
    // Compares offsets, with need checked first so that the subtraction cannot wrap. In a 32-byte
    // list a 16-byte header may start at offset 16 at the latest.
    return known.size != 0 && address >= known.base && need <= known.size && address - known.base <= known.size - need;
  };
  // Most calls read the list the call before read.
  size_t found = lastHit_ < known_.size() && holds(known_[lastHit_]) ? lastHit_ : known_.size();
  // An index equal to the number of slots means not found, so the search is skipped after a hit on
  // the last slot used.
  for (size_t i = 0; found == known_.size() && i < known_.size(); ++i) {
    if (holds(known_[i])) found = i;
  }
  if (found == known_.size()) return nullptr;
  lastHit_ = found;
  // Renewing the stamp keeps a list that is being walked from being the next one dropped.
  known_[found].used = ++uses_;
  return &known_[found];
}

// Recognises a list by its own header, so a copy that the program made elsewhere becomes known
// when its start is handed over. The caller must pass readable memory, at least the 12 header
// bytes if it begins with the magic.
const FakeAcpi::Known* FakeAcpi::ListAt(const void* list) {
  if (list == nullptr) return nullptr;
  const uintptr_t base = Address(list);
  const uint32_t total = Load32(list) == kListMagic ? Load32(static_cast<const uint8_t*>(list) + 8) : 0;
  if (total < kListHeader || total > kMaxListBytes || base > UINTPTR_MAX - total) {
    // Whatever list was known to cover this address has been overwritten, so elements from it must
    // no longer be followed.
    Forget(base, base + 1);
    return nullptr;
  }
  const Known* known = Holding(list, total);
  // The known range must match in both start and length. A list written inside an older, larger
  // range is registered anew and displaces that one.
  if (known == nullptr || known->base != base || known->size != total) Remember(base, total);
  return Holding(list, total);
}

uint32_t FakeAcpi::DoGetArgCount(const void* buffer) {
  const uint32_t count = ListAt(buffer) == nullptr ? 0 : Load32(static_cast<const uint8_t*>(buffer) + 4);
  RecordElementCall("AcpiGetArgCount", count);
  return count;
}

const void* FakeAcpi::DoFirstArg(const void* buffer) {
  const Known* known = ListAt(buffer);
  const bool empty = known == nullptr || Load32(static_cast<const uint8_t*>(buffer) + 4) == 0;
  // Asking an empty or unknown list for its first element counts as a step past the end, as does
  // asking for the one after the last.
  if (empty) ++stepsPastEnd_;
  RecordElementCall("AcpiFirstArg", empty ? 0 : 1);
  if (empty) return nullptr;
  // The journal already says 1 here: the list has a count, yet its first element is withheld.
  if (buffer == hiddenFirstBuffer_) return nullptr;
  if (buffer == tableListBuffer_) return handleTable_.empty() ? nullptr : &handleTable_.front();
  if (buffer == tailIdBuffer_) return tailIdBuffer_ + kAcpiBufferSize - kHeaderBytes - 2;
  const auto* first = static_cast<const uint8_t*>(buffer) + kListHeader;
  // Steps over the filler put there by AtBufferEnd: from offset 12 with 52 data bytes it goes on
  // to 12 + 16 + 52 = 80.
  if (Holding(first, kHeaderBytes) != nullptr && Load32(first + 8) == kFillerType) {
    first += kHeaderBytes + Load32(first + 12);
  }
  // A count without an element behind it: no first element.
  return Holding(first, kHeaderBytes) != nullptr ? first : nullptr;
}

const void* FakeAcpi::DoNextArg(const void* element) {
  // Handles are tried first, as they lie in no known list and would be refused further down.
  if (const TableHandle* handle = InTable(element)) {
    if (!handle->last) {
      RecordElementCall("AcpiNextArg", 1);
      return handle + 1;
    }
    ++stepsPastEnd_;
    // With this ending the last handle is its own successor, so a walk that waits for null does
    // not end by itself.
    const bool same = tableBroken_ && brokenListEnd_ == ListEnd::kSame;
    RecordElementCall("AcpiNextArg", same ? 1 : 0);
    return same ? element : nullptr;
  }
  // A foreign or stale pointer gives null and is not counted as a step past the end.
  if (element == nullptr || Holding(element, kHeaderBytes) == nullptr) {
    RecordElementCall("AcpiNextArg", 0);
    return nullptr;
  }
  const auto* at = static_cast<const uint8_t*>(element);
  const uint32_t position = Load32(at);
  const uint32_t count = Load32(at + 4);
  // Element 2 of 3 is the last, as 2 + 1 reaches the count. The element's own count decides here,
  // not the one in the list header.
  if (position + 1 >= count) {
    ++stepsPastEnd_;
    // The repeated ending applies just to elements inside the broken group's buffer, so record
    // lists in other buffers still end with null.
    const bool same = brokenListBuffer_ != nullptr && at >= brokenListBuffer_ &&
                      at < brokenListBuffer_ + kAcpiBufferSize && brokenListEnd_ == ListEnd::kSame;
    RecordElementCall("AcpiNextArg", same ? 1 : 0);
    return same ? element : nullptr;
  }
  RecordElementCall("AcpiNextArg", 1);
  // Where the successor starts, wherever that is: a list that claims one
  // past its end hands out that address.
  return at + kHeaderBytes + Load32(at + 12);
}

uint32_t FakeAcpi::DoGetArgType(const void* element) {
  uint32_t type = 0;
  if (InTable(element) != nullptr) {
    type = kFakeWord;
  } else if (element != nullptr && Holding(element, kHeaderBytes) != nullptr) {
    type = Load32(static_cast<const uint8_t*>(element) + 8);
  }
  RecordElementCall("AcpiGetArgType", type);
  return type;
}

const void* FakeAcpi::DoGetArgData(const void* element) {
  const void* data = nullptr;
  if (const TableHandle* handle = InTable(element)) {
    data = &handle->key;
  } else if (element != nullptr && Holding(element, kHeaderBytes) != nullptr) {
    // Only the header is checked to lie inside the list, so the pointer says nothing about how
    // many data bytes follow.
    data = static_cast<const uint8_t*>(element) + kHeaderBytes;
  }
  RecordElementCall("AcpiGetArgData", data == nullptr ? 0 : 1);
  return data;
}

const FakeAcpi::TableHandle* FakeAcpi::InTable(const void* element) const {
  if (element == nullptr || handleTable_.empty()) return nullptr;
  const auto* at = static_cast<const TableHandle*>(element);
  // std::less orders pointers into unrelated memory too, where a plain < has no specified result.
  // The element may be any address the program passes in.
  std::less<const TableHandle*> less;
  if (less(at, handleTable_.data()) || !less(at, handleTable_.data() + handleTable_.size())) return nullptr;
  return at;
}

uint32_t FakeAcpi::DoUnused(const char* function) {
  // Journaled although nothing is done, so a test can tell that one of these functions was called.
  Record(function, {}, 0);
  return 0;
}

}  // namespace railmind::testing
