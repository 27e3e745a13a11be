#include "fuzz/ElementListAcpi.h"

#include <cstring>

namespace railmind::lean {
namespace {

constexpr uint32_t kMagic = 0x4E41454Cu;  // "LEAN" in memory
constexpr uint32_t kListHeader = 12;
constexpr uint32_t kElementHeader = 8;
constexpr uint32_t kSelectorId = 0x030600F0u;
constexpr uint32_t kFinalSelector = 255;

ElementListAcpi*& Living() {
  static ElementListAcpi* living = nullptr;
  return living;
}

uint32_t LoadWord(const void* at) {
  const auto* b = static_cast<const uint8_t*>(at);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void PutWord(std::vector<uint8_t>* out, uint32_t word) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(word >> (8 * i)));
}

extern "C" {
int32_t RAILMIND_CDECL LeanInit() { return 1; }
uint32_t RAILMIND_CDECL LeanGetItem(uint32_t id, uint32_t* value) {
  return Living() ? Living()->GetItem(id, value) : 0;
}
uint32_t RAILMIND_CDECL LeanUnused() { return 0; }
uint32_t RAILMIND_CDECL LeanSetItem(uint32_t id, uint32_t value, uint32_t mode) {
  return Living() ? Living()->SetItem(id, value, mode) : 0;
}
uint32_t RAILMIND_CDECL LeanGGrp(uint32_t group, void* buffer, uint32_t* size) {
  return Living() ? Living()->GGrp(group, buffer, size) : 0;
}
uint32_t RAILMIND_CDECL LeanCallMethod(const void* entryData, void* buffer, uint32_t* size) {
  return Living() ? Living()->CallMethod(entryData, buffer, size) : 0;
}
uint32_t RAILMIND_CDECL LeanGetArgCount(const void* list) {
  if (list == nullptr || LoadWord(list) != kMagic) return 0;
  return LoadWord(static_cast<const uint8_t*>(list) + 4);
}
const void* RAILMIND_CDECL LeanFirstArg(const void* list) {
  if (LeanGetArgCount(list) == 0) return nullptr;
  const uint8_t* first = static_cast<const uint8_t*>(list) + kListHeader;
  if (first[4] == kFiller) first += kElementHeader + (uint32_t(first[6]) | uint32_t(first[7]) << 8);
  return first;
}
const void* RAILMIND_CDECL LeanNextArg(const void* element) {
  if (element == nullptr) return nullptr;
  const auto* at = static_cast<const uint8_t*>(element);
  if (LoadWord(at) == 0) return nullptr;  // the last element has no successor
  const uint32_t length = uint32_t(at[6]) | uint32_t(at[7]) << 8;
  return at + kElementHeader + length;
}
uint32_t RAILMIND_CDECL LeanGetArgType(const void* element) {
  return element == nullptr ? 0 : static_cast<const uint8_t*>(element)[4];
}
const void* RAILMIND_CDECL LeanGetArgData(const void* element) {
  return element == nullptr ? nullptr : static_cast<const uint8_t*>(element) + kElementHeader;
}
}

// `list` as written into a buffer of `capacity` bytes: optionally moved to
// the buffer's end behind a filler element, optionally with its last element
// claiming a successor. Unchanged when it does not fit that way.
std::vector<uint8_t> Shaped(const std::vector<uint8_t>& list, uint32_t capacity, bool atEnd, bool lastHasNext) {
  std::vector<uint8_t> out = list;
  if (lastHasNext && LoadWord(out.data() + 4) > 0) {
    size_t at = kListHeader;
    while (LoadWord(out.data() + at) != 0) at += kElementHeader + (uint32_t(out[at + 6]) | uint32_t(out[at + 7]) << 8);
    out[at] = 1;
  }
  if (!atEnd || out.size() + kElementHeader > capacity || capacity - out.size() - kElementHeader > 0xFFFF) return out;
  const uint32_t filler = static_cast<uint32_t>(capacity - out.size() - kElementHeader);
  std::vector<uint8_t> moved(out.begin(), out.begin() + kListHeader);
  PutWord(&moved, LoadWord(out.data() + 4));
  moved.push_back(kFiller);
  moved.push_back(0);
  moved.push_back(static_cast<uint8_t>(filler));
  moved.push_back(static_cast<uint8_t>(filler >> 8));
  moved.resize(moved.size() + filler, 0);
  moved.insert(moved.end(), out.begin() + kListHeader, out.end());
  for (int i = 0; i < 4; ++i) moved[8 + i] = static_cast<uint8_t>(capacity >> (8 * i));
  return moved;
}

}  // namespace

Element Element::Word(uint32_t value) {
  Element element;
  element.Type = kWord;
  PutWord(&element.Data, value);
  return element;
}

Element Element::Text(const std::string& text) {
  Element element;
  element.Type = kText;
  element.Data.assign(text.begin(), text.end());
  element.Data.push_back(0);
  return element;
}

Record NumberRecord(uint32_t id, const std::string& name, uint32_t attributes, uint32_t index, uint32_t baseWord,
                    uint32_t stepWord, uint32_t valueCount, const std::vector<std::string>& extras) {
  Record record = {Element::Word(id),       Element::Text(name),     Element::Word(attributes), Element::Word(index),
                   Element::Word(baseWord), Element::Word(stepWord), Element::Word(valueCount)};
  if (!extras.empty()) {
    record.push_back(Element::Word(static_cast<uint32_t>(extras.size())));
    for (const std::string& extra : extras) record.push_back(Element::Text(extra));
  }
  return record;
}

Record BooleanRecord(uint32_t id, const std::string& name, uint32_t attributes, uint32_t index) {
  return {Element::Word(id), Element::Text(name), Element::Word(attributes), Element::Word(index)};
}

Record StringRecord(uint32_t id, const std::string& name, uint32_t attributes, uint32_t index,
                    const std::vector<std::string>& options) {
  Record record = {Element::Word(id), Element::Text(name), Element::Word(attributes), Element::Word(index),
                   Element::Word(static_cast<uint32_t>(options.size()))};
  for (const std::string& option : options) record.push_back(Element::Text(option));
  return record;
}

std::vector<uint8_t> EncodeList(const Record& elements) {
  std::vector<uint8_t> out;
  PutWord(&out, kMagic);
  PutWord(&out, static_cast<uint32_t>(elements.size()));
  PutWord(&out, 0);  // total, filled in below
  for (size_t i = 0; i < elements.size(); ++i) {
    const Element& element = elements[i];
    const size_t length = element.Data.size() > 0xFFFF ? 0xFFFF : element.Data.size();
    PutWord(&out, static_cast<uint32_t>(elements.size() - 1 - i));
    out.push_back(element.Type);
    out.push_back(0);
    out.push_back(static_cast<uint8_t>(length));
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.insert(out.end(), element.Data.begin(), element.Data.begin() + static_cast<std::ptrdiff_t>(length));
  }
  const uint32_t total = static_cast<uint32_t>(out.size());
  for (int i = 0; i < 4; ++i) out[8 + i] = static_cast<uint8_t>(total >> (8 * i));
  return out;
}

ElementListAcpi::ElementListAcpi() : Previous(Living()) { Living() = this; }

ElementListAcpi::~ElementListAcpi() { Living() = Previous; }

AcpiApi ElementListAcpi::Api() {
  AcpiApi api;
  api.AcpiInit = &LeanInit;
  api.AcpiGetItem = &LeanGetItem;
  api.AcpiGetItemEx = &LeanUnused;
  api.AcpiGetItemBuffer = &LeanUnused;
  api.AcpiSetItem = &LeanSetItem;
  api.AcpiMbif = &LeanUnused;
  api.AcpiGGrp = &LeanGGrp;
  api.AcpiCallMethod = &LeanCallMethod;
  api.AcpiFirstArg = &LeanFirstArg;
  api.AcpiGetArgCount = &LeanGetArgCount;
  api.AcpiNextArg = &LeanNextArg;
  api.AcpiGetArgType = &LeanGetArgType;
  api.AcpiGetArgData = &LeanGetArgData;
  return api;
}

void ElementListAcpi::AddGroup(uint32_t group, const std::vector<Record>& records) {
  Record entries;
  for (const Record& record : records) {
    const uint32_t key = static_cast<uint32_t>(Records.size());
    Records.push_back(EncodeList(record));
    Element entry;
    entry.Type = kEntry;
    PutWord(&entry.Data, key);
    entries.push_back(entry);
    if (!record.empty() && record[0].Data.size() >= 4) {
      const uint32_t id = LoadWord(record[0].Data.data());
      const uint32_t value = record.size() > 3 && record[3].Data.size() >= 4 ? LoadWord(record[3].Data.data()) : 0;
      Values.emplace(id, value);
    }
  }
  GroupLists[group] = EncodeList(entries);
}

void ElementListAcpi::SetRatioPositions(uint32_t ratioId, std::vector<uint32_t> positions) {
  RatioId = ratioId;
  Positions = std::move(positions);
}

uint32_t ElementListAcpi::Value(uint32_t id) const {
  const auto found = Values.find(id);
  return found == Values.end() ? 0 : found->second;
}

uint32_t ElementListAcpi::GetItem(uint32_t id, uint32_t* value) {
  ++Counts.GetItem;
  if (value == nullptr) return 0;
  if (GetItemFailsFrom != 0 && Counts.GetItem >= GetItemFailsFrom) return 0;
  if (id == kSelectorId) {
    *value = Selector;
    return 1;
  }
  if (id == RatioId && RatioId != 0 && Selector < Positions.size()) {
    *value = Positions[Selector];
    return 1;
  }
  const auto found = Values.find(id);
  if (found == Values.end()) return 0;
  *value = found->second;
  return 1;
}

uint32_t ElementListAcpi::SetItem(uint32_t id, uint32_t value, uint32_t mode) {
  ++Counts.SetItem;
  if (SetItemFails || (mode != 1 && mode != 2)) return 0;
  if (id == kSelectorId) {
    if (value >= Positions.size() && value != kFinalSelector) return 0;
    Selector = value;
    return 1;
  }
  if (id == RatioId && RatioId != 0 && Selector < Positions.size()) {
    Positions[Selector] = value;
    return 1;
  }
  const auto found = Values.find(id);
  if (found == Values.end()) return 0;
  found->second = value;
  return 1;
}

uint32_t ElementListAcpi::GGrp(uint32_t group, void* buffer, uint32_t* size) {
  ++Counts.GGrp;
  const auto found = GroupLists.find(group);
  if (buffer == nullptr || size == nullptr || found == GroupLists.end() || FailedGroups.count(group)) return 0;
  std::vector<uint8_t> list = Shaped(found->second, *size, ListsPastBuffer, ListsPastBuffer);
  if (OverstatedCounts || ListsPastBuffer) {
    for (int i = 0; i < 4; ++i) list[4 + i] = 0xFF;
  }
  if (list.size() > *size) {
    *size = static_cast<uint32_t>(list.size());
    return 0;
  }
  std::memcpy(buffer, list.data(), list.size());
  *size = static_cast<uint32_t>(list.size());
  return 1;
}

uint32_t ElementListAcpi::CallMethod(const void* entryData, void* buffer, uint32_t* size) {
  ++Counts.CallMethod;
  if (entryData == nullptr || buffer == nullptr || size == nullptr) return 0;
  if (FetchFailsFrom != 0 && Counts.CallMethod >= FetchFailsFrom) return 0;
  const uint32_t key = LoadWord(entryData);
  if (key >= Records.size()) return 0;
  const std::vector<uint8_t> record = Shaped(Records[key], *size, RecordsAtBufferEnd, false);
  if (record.size() > *size) {
    *size = static_cast<uint32_t>(record.size());
    return 0;
  }
  std::memcpy(buffer, record.data(), record.size());
  *size = static_cast<uint32_t>(record.size());
  return 1;
}

}  // namespace railmind::lean
