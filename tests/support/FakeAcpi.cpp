#include "tests/support/FakeAcpi.h"

#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "firmware/FirmwareVocabulary.h"

namespace railmind::testing {
namespace {

FakeAcpi* g_current = nullptr;

constexpr uint32_t kHeaderBytes = 16;  // position, count, type, size

uint32_t Load32(const void* at) {
  uint32_t value = 0;
  std::memcpy(&value, at, sizeof(value));
  return value;
}

void Append32(std::vector<uint8_t>* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t Padded(uint32_t size) { return (size + 3u) & ~3u; }

// Encodes a list whose element data are the given byte strings.
std::vector<uint8_t> EncodeList(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& elements) {
  std::vector<uint8_t> out;
  const uint32_t count = static_cast<uint32_t>(elements.size());
  Append32(&out, count);
  for (uint32_t i = 0; i < count; ++i) {
    const auto& data = elements[i].second;
    Append32(&out, i);
    Append32(&out, count);
    Append32(&out, elements[i].first);
    Append32(&out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    out.resize(out.size() + (Padded(static_cast<uint32_t>(data.size())) - data.size()), 0);
  }
  return out;
}

std::vector<uint8_t> WordBytes(uint32_t value) {
  std::vector<uint8_t> bytes;
  Append32(&bytes, value);
  return bytes;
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

FakeRecord NumberRecord(uint32_t id, const std::string& name, uint32_t attributes, uint32_t index, uint32_t baseWord,
                        uint32_t stepWord, uint32_t valueCount, const std::vector<std::string>& extras) {
  FakeRecord record = {FakeElement::Word(id),        FakeElement::Text(name),     FakeElement::Word(attributes),
                       FakeElement::Word(index),     FakeElement::Word(baseWord), FakeElement::Word(stepWord),
                       FakeElement::Word(valueCount)};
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
  FakeRecord record = {FakeElement::Word(id), FakeElement::Text(name), FakeElement::Word(attributes),
                       FakeElement::Word(index), FakeElement::Word(static_cast<uint32_t>(options.size()))};
  for (const auto& option : options) record.push_back(FakeElement::Text(option));
  return record;
}

FakeRecord Truncated(FakeRecord record, size_t count) {
  if (record.size() > count) record.resize(count);
  return record;
}

std::vector<uint8_t> EncodeElements(const FakeRecord& elements) {
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> raw;
  for (const auto& element : elements) {
    if (element.type == kFakeText) {
      std::vector<uint8_t> bytes(element.text.begin(), element.text.end());
      bytes.push_back(0);
      raw.emplace_back(kFakeText, std::move(bytes));
    } else {
      raw.emplace_back(element.type, WordBytes(element.word));
    }
  }
  return EncodeList(raw);
}

// ---- FakeAcpi ----

FakeAcpi::FakeAcpi() : previous_(g_current) { g_current = this; }

FakeAcpi::~FakeAcpi() { g_current = previous_; }

FakeAcpi* FakeAcpi::Current() { return g_current; }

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

void FakeAcpi::AddGroup(uint32_t group, const std::vector<FakeRecord>& records) {
  groups_[group] = records;
  for (const auto& record : records) {
    if (record.empty() || record[0].type != kFakeWord) continue;
    const uint32_t id = record[0].word;
    if (HasValue(id)) continue;
    const bool hasIndex = record.size() > 3 && record[3].type == kFakeWord;
    values_[id] = hasIndex ? record[3].word : 0;
  }
}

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

void FakeAcpi::Record(const char* function, std::vector<uint32_t> words, uint32_t result, uint32_t value) {
  journal_.push_back({function, std::move(words), result, value});
}

void FakeAcpi::RecordElementCall(const char* function, uint32_t result) {
  if (journalElements_) Record(function, {}, result);
}

int32_t FakeAcpi::DoInit() {
  Record("AcpiInit", {}, static_cast<uint32_t>(initResult_));
  return initResult_;
}

void FakeAcpi::FailGetItemOf(uint32_t id, uint32_t nth) {
  failedReads_.insert({id, nth == 0 ? 0 : readsOf_[id] + nth});
}

void FakeAcpi::SetRatioItem(uint32_t ratioId, std::vector<uint32_t> perPosition) {
  hasRatio_ = true;
  ratioId_ = ratioId;
  ratioValues_ = std::move(perPosition);
}

uint32_t FakeAcpi::DoGetItem(uint32_t id, uint32_t* value) {
  ++getItemCalls_;
  const uint32_t nth = ++readsOf_[id];
  const bool injected = (getItemFailsFrom_ != 0 && getItemCalls_ >= getItemFailsFrom_) ||
                        failedReads_.count({id, 0}) != 0 || failedReads_.count({id, nth}) != 0;
  if (!injected && value != nullptr && hasRatio_ && id == ratioId_) {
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
  auto it = values_.find(id);
  auto chosen = setResults_.find(id);
  const uint32_t result = chosen != setResults_.end() ? chosen->second : 1;
  const bool refused = failSetItem_ || failedSetIds_.count(id) != 0 || result == 0;
  if (!refused && hasRatio_ && id == kRatioSelectorId) {
    selector_ = value;
    Record("AcpiSetItem", {id, value, mode}, result);
    return result;
  }
  if (!refused && hasRatio_ && id == ratioId_) {
    // Under the final selector value the ratio is applied as a whole; no position changes.
    if (selector_ < ratioValues_.size()) ratioValues_[selector_] = value;
    const uint32_t answer = selector_ < ratioValues_.size() || selector_ == kActiveRatioSelector ? result : 0;
    Record("AcpiSetItem", {id, value, mode}, answer);
    return answer;
  }
  if (refused || it == values_.end()) {
    Record("AcpiSetItem", {id, value, mode}, 0);
    return 0;
  }
  auto kept = keptValues_.find(id);
  it->second = kept != keptValues_.end() ? kept->second : value;
  Record("AcpiSetItem", {id, value, mode}, result);
  return result;
}

uint32_t FakeAcpi::DoGGrp(uint32_t group, void* buffer, uint32_t* size) {
  auto it = groups_.find(group);
  if (failedGroups_.count(group) != 0 || it == groups_.end() || buffer == nullptr || size == nullptr) {
    Record("AcpiGGrp", {group}, 0);
    return 0;
  }
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> entries;
  for (uint32_t i = 0; i < it->second.size(); ++i) entries.emplace_back(kFakeWord, WordBytes(EntryKey(group, i)));
  const std::vector<uint8_t> list = EncodeList(entries);
  if (list.size() > *size) {
    Record("AcpiGGrp", {group}, 0);
    return 0;
  }
  std::memcpy(buffer, list.data(), list.size());
  *size = static_cast<uint32_t>(list.size());
  const auto broken = brokenLists_.find(group);
  if (broken != brokenLists_.end()) {
    const uint32_t claimed = 0xFFFFFFFFu;
    std::memcpy(buffer, &claimed, sizeof(claimed));
    brokenListBuffer_ = static_cast<const uint8_t*>(buffer);
    brokenListEnd_ = broken->second;
  }
  hiddenFirstBuffer_ = hiddenFirst_.count(group) != 0 ? static_cast<const uint8_t*>(buffer) : nullptr;
  tableListBuffer_ = nullptr;
  if (tableGroups_.count(group) != 0) {
    handleTable_.clear();
    for (uint32_t i = 0; i < it->second.size(); ++i) handleTable_.push_back({EntryKey(group, i), false});
    if (!handleTable_.empty()) handleTable_.back().last = true;
    tableListBuffer_ = static_cast<const uint8_t*>(buffer);
    tableBroken_ = broken != brokenLists_.end();
  }
  Record("AcpiGGrp", {group}, 1, *size);
  return 1;
}

uint32_t FakeAcpi::DoCallMethod(const void* entryData, void* buffer, uint32_t* size) {
  if (entryData == nullptr || buffer == nullptr || size == nullptr) {
    Record("AcpiCallMethod", {}, 0);
    return 0;
  }
  const uint32_t key = Load32(entryData);
  const uint32_t group = key >> 16;
  const uint32_t position = key & 0xFFFFu;
  auto it = groups_.find(group);
  if (it == groups_.end() || position >= it->second.size() || failedFetches_.count({group, position}) != 0) {
    Record("AcpiCallMethod", {key}, 0);
    return 0;
  }
  const std::vector<uint8_t> record = EncodeElements(it->second[position]);
  if (record.size() > *size) {
    Record("AcpiCallMethod", {key}, 0);
    return 0;
  }
  const uint32_t capacity = *size;
  std::memcpy(buffer, record.data(), record.size());
  *size = static_cast<uint32_t>(record.size());
  tailIdBuffer_ = nullptr;
  if (tailIds_.count({group, position}) != 0 && capacity >= kAcpiBufferSize) {
    // One element (position 0 of 1, a word of 2 bytes) ending the buffer.
    auto* tail = static_cast<uint8_t*>(buffer) + kAcpiBufferSize - kHeaderBytes - 2;
    const uint32_t header[4] = {0, 1, kFakeWord, 2};
    std::memcpy(tail, header, sizeof(header));
    tail[kHeaderBytes] = 0x13;
    tail[kHeaderBytes + 1] = 0x00;
    *size = kAcpiBufferSize;
    tailIdBuffer_ = static_cast<const uint8_t*>(buffer);
  }
  Record("AcpiCallMethod", {key}, 1, *size);
  return 1;
}

uint32_t FakeAcpi::DoGetArgCount(const void* buffer) {
  const uint32_t count = buffer == nullptr ? 0 : Load32(buffer);
  RecordElementCall("AcpiGetArgCount", count);
  return count;
}

const void* FakeAcpi::DoFirstArg(const void* buffer) {
  const bool empty = buffer == nullptr || Load32(buffer) == 0;
  if (empty) ++stepsPastEnd_;
  RecordElementCall("AcpiFirstArg", empty ? 0 : 1);
  if (!empty && buffer == hiddenFirstBuffer_) return nullptr;
  if (!empty && buffer == tableListBuffer_) return handleTable_.empty() ? nullptr : &handleTable_.front();
  if (!empty && buffer == tailIdBuffer_) return tailIdBuffer_ + kAcpiBufferSize - kHeaderBytes - 2;
  return empty ? nullptr : static_cast<const uint8_t*>(buffer) + 4;
}

const void* FakeAcpi::DoNextArg(const void* element) {
  if (element == nullptr) {
    RecordElementCall("AcpiNextArg", 0);
    return nullptr;
  }
  if (const TableHandle* handle = InTable(element)) {
    if (!handle->last) {
      RecordElementCall("AcpiNextArg", 1);
      return handle + 1;
    }
    ++stepsPastEnd_;
    const bool same = tableBroken_ && brokenListEnd_ == ListEnd::kSame;
    RecordElementCall("AcpiNextArg", same ? 1 : 0);
    return same ? element : nullptr;
  }
  const auto* at = static_cast<const uint8_t*>(element);
  const uint32_t position = Load32(at);
  const uint32_t count = Load32(at + 4);
  if (position + 1 >= count) {
    ++stepsPastEnd_;
    const bool same = brokenListBuffer_ != nullptr && at >= brokenListBuffer_ &&
                      at < brokenListBuffer_ + kAcpiBufferSize && brokenListEnd_ == ListEnd::kSame;
    RecordElementCall("AcpiNextArg", same ? 1 : 0);
    return same ? element : nullptr;
  }
  RecordElementCall("AcpiNextArg", 1);
  return at + kHeaderBytes + Padded(Load32(at + 12));
}

uint32_t FakeAcpi::DoGetArgType(const void* element) {
  if (InTable(element) != nullptr) {
    RecordElementCall("AcpiGetArgType", kFakeWord);
    return kFakeWord;
  }
  const uint32_t type = element == nullptr ? 0 : Load32(static_cast<const uint8_t*>(element) + 8);
  RecordElementCall("AcpiGetArgType", type);
  return type;
}

const void* FakeAcpi::DoGetArgData(const void* element) {
  RecordElementCall("AcpiGetArgData", element == nullptr ? 0 : 1);
  if (const TableHandle* handle = InTable(element)) return &handle->key;
  return element == nullptr ? nullptr : static_cast<const uint8_t*>(element) + kHeaderBytes;
}

const FakeAcpi::TableHandle* FakeAcpi::InTable(const void* element) const {
  if (element == nullptr || handleTable_.empty()) return nullptr;
  const auto* at = static_cast<const TableHandle*>(element);
  std::less<const TableHandle*> less;
  if (less(at, handleTable_.data()) || !less(at, handleTable_.data() + handleTable_.size())) return nullptr;
  return at;
}

uint32_t FakeAcpi::DoUnused(const char* function) {
  Record(function, {}, 0);
  return 0;
}

}  // namespace railmind::testing
