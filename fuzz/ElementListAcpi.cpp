/*
 * Plays the firmware library from memory, for code that calls it through a table of plain C
 * functions. Records are encoded as element lists; a group's list holds one entry per record, and
 * the data of an entry is the key with which CallMethod fetches that record. Each list written to
 * a caller's buffer is also kept as a copy under the buffer's address, and the element functions
 * look pointers up in these copies, so a pointer into no known list answers 0 or null. Switches on
 * the object make calls fail or lists come out malformed. The C functions reach the newest living
 * instance, so instances must end in the reverse order of their creation.
 */
#include "fuzz/ElementListAcpi.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "firmware/FirmwareVocabulary.h"

namespace railmind::lean {
namespace {

constexpr uint32_t kMagic = 0x4E41454Cu;  // "LEAN" in memory
// Three little-endian words: the magic, the element count and the total size in bytes, header
// included.
constexpr uint32_t kListHeader = 12;
// A word with the number of elements still to follow, a type byte, a zero byte and a 16-bit data
// length; the data comes right after. A list of a single word element takes 12 + 8 + 4 = 24 bytes.
constexpr uint32_t kElementHeader = 8;
// No list this library writes is longer (65535-byte elements aside, the
// program's buffers are 4096 bytes); a header claiming more is no list.
constexpr uint32_t kMaxListBytes = 1u << 20;
// List copies kept before the oldest are dropped.
constexpr size_t kMaxKnownLists = 4096;

// Addresses are compared and added to as integers, because ordering pointers into unrelated
// buffers, or moving one past its buffer, is not defined for pointers themselves.
uintptr_t Address(const void* at) { return reinterpret_cast<uintptr_t>(at); }
const void* Pointer(uintptr_t at) { return reinterpret_cast<const void*>(at); }

// The C functions take no context argument, so this is how they find their object. Null while no
// instance exists.
ElementListAcpi*& Living() {
  static ElementListAcpi* living = nullptr;
  return living;
}

// Reads byte by byte because element headers are not aligned: a text of 5 bytes shifts everything
// behind it.
uint32_t LoadWord(const void* at) {
  const auto* b = static_cast<const uint8_t*>(at);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void PutWord(std::vector<uint8_t>* out, uint32_t word) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(word >> (8 * i)));
}

extern "C" {
int32_t RAILMIND_CDECL LeanInit() { return 1; }
// Like the other forwarders below, answers 0 or null when no instance is living, so a table that
// outlasts its object can still be called.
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
uint32_t RAILMIND_CDECL LeanGetArgCount(const void* list) { return Living() ? Living()->GetArgCount(list) : 0; }
const void* RAILMIND_CDECL LeanFirstArg(const void* list) { return Living() ? Living()->FirstArg(list) : nullptr; }
const void* RAILMIND_CDECL LeanNextArg(const void* element) {
  return Living() ? Living()->NextArg(element) : nullptr;
}
uint32_t RAILMIND_CDECL LeanGetArgType(const void* element) {
  return Living() ? Living()->GetArgType(element) : 0;
}
const void* RAILMIND_CDECL LeanGetArgData(const void* element) {
  return Living() ? Living()->GetArgData(element) : nullptr;
}
}

// `list` as written into a buffer of `capacity` bytes: optionally moved to
// the buffer's end behind a filler element, optionally with its last element
// claiming a successor. Unchanged when it does not fit that way.
std::vector<uint8_t> Shaped(const std::vector<uint8_t>& list, uint32_t capacity, bool atEnd, bool lastHasNext) {
  std::vector<uint8_t> out = list;
  if (lastHasNext && LoadWord(out.data() + 4) > 0) {
    // Walks by header and length to the element that says nothing follows it. The count check
    // above ensures there is one; in an empty list this would read past the end.
    size_t at = kListHeader;
    while (LoadWord(out.data() + at) != 0) at += kElementHeader + (uint32_t(out[at + 6]) | uint32_t(out[at + 7]) << 8);
    // The word was 0, so setting its low byte makes it 1. NextArg then hands out the address just
    // past the list.
    out[at] = 1;
  }
  // The filler needs a header of its own and a length that fits 16 bits. The size test must come
  // before the subtraction, which would otherwise wrap. A list of 100 bytes in a buffer of 4096
  // gets a filler of 4096 - 100 - 8 = 3988 bytes.
  if (!atEnd || out.size() + kElementHeader > capacity || capacity - out.size() - kElementHeader > 0xFFFF) return out;
  const uint32_t filler = static_cast<uint32_t>(capacity - out.size() - kElementHeader);
  std::vector<uint8_t> moved(out.begin(), out.begin() + kListHeader);
  // All the real elements follow the filler, so its word is the full element count. The count in
  // the list header stays as it was and leaves the filler out.
  PutWord(&moved, LoadWord(out.data() + 4));
  moved.push_back(kFiller);
  moved.push_back(0);
  moved.push_back(static_cast<uint8_t>(filler));
  moved.push_back(static_cast<uint8_t>(filler >> 8));
  moved.resize(moved.size() + filler, 0);
  moved.insert(moved.end(), out.begin() + kListHeader, out.end());
  // The list now ends exactly at the buffer's end, so its total becomes the capacity.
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

// The closing zero byte belongs to the data and is counted in its length.
Element Element::Text(const std::string& text) {
  Element element;
  element.Type = kText;
  element.Data.assign(text.begin(), text.end());
  element.Data.push_back(0);
  return element;
}

// The order is fixed: AddGroup reads the id from element 0 and the index from element 3. The count
// of extras is written only when there are some, so a record has 7 elements without extras and 10
// with two.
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

// Unlike the extras of a number record, the option count is written even when it is 0.
Record StringRecord(uint32_t id, const std::string& name, uint32_t attributes, uint32_t index,
                    const std::vector<std::string>& options) {
  Record record = {Element::Word(id), Element::Text(name), Element::Word(attributes), Element::Word(index),
                   Element::Word(static_cast<uint32_t>(options.size()))};
  for (const std::string& option : options) record.push_back(Element::Text(option));
  return record;
}

std::vector<uint8_t> EncodeList(const Record& elements) {
  std::vector<uint8_t> out;
  size_t bytes = kListHeader;
  // Cuts each length as the loop below does, so the reserved size is exactly the final one.
  for (const Element& element : elements) bytes += kElementHeader + std::min<size_t>(element.Data.size(), 0xFFFF);
  out.reserve(bytes);
  PutWord(&out, kMagic);
  PutWord(&out, static_cast<uint32_t>(elements.size()));
  PutWord(&out, 0);  // total, filled in below
  for (size_t i = 0; i < elements.size(); ++i) {
    const Element& element = elements[i];
    // The length field has 16 bits, so longer data is cut to 65535 bytes rather than written with
    // a wrapped length.
    const size_t length = element.Data.size() > 0xFFFF ? 0xFFFF : element.Data.size();
    // Counts down to 0 at the last element: three elements carry 2, 1 and 0.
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

// Puts this instance in front of the one living before it, which the destructor brings back.
ElementListAcpi::ElementListAcpi() : Previous(Living()) { Living() = this; }

ElementListAcpi::~ElementListAcpi() { Living() = Previous; }

// The table holds free functions and is not tied to this object: calls go to whichever instance is
// living at the time.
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
    // The key is the record's position in Records. Records are only appended here, so keys handed
    // out earlier stay valid.
    const uint32_t key = static_cast<uint32_t>(Records.size());
    Records.push_back(EncodeList(record));
    Element entry;
    entry.Type = kEntry;
    PutWord(&entry.Data, key);
    entries.push_back(entry);
    if (!record.empty() && record[0].Data.size() >= 4) {
      const uint32_t id = LoadWord(record[0].Data.data());
      // The item's starting value is the record's index element, or 0 when the record is too short
      // to have one.
      const uint32_t value = record.size() > 3 && record[3].Data.size() >= 4 ? LoadWord(record[3].Data.data()) : 0;
      // emplace leaves an existing entry alone, so an id added a second time keeps the value it
      // already has.
      Values.emplace(id, value);
    }
  }
  GroupLists[group] = EncodeList(entries);
}

// Gives the ratio item one value per selector position. The selector itself is left where it is.
void ElementListAcpi::SetRatioPositions(uint32_t ratioId, std::vector<uint32_t> positions) {
  RatioId = ratioId;
  Positions = std::move(positions);
}

// Looks only at the plain values. A ratio written while the selector stands on a position goes to
// Positions and does not show here.
uint32_t ElementListAcpi::Value(uint32_t id) const {
  const auto found = Values.find(id);
  return found == Values.end() ? 0 : found->second;
}

uint32_t ElementListAcpi::GetItem(uint32_t id, uint32_t* value) {
  ++Counts.GetItem;
  if (value == nullptr) return 0;
  // 0 turns this off; otherwise calls fail from that number on, so 3 lets two calls through. The
  // counter was raised first, so refused calls count too.
  if (GetItemFailsFrom != 0 && Counts.GetItem >= GetItemFailsFrom) return 0;
  if (id == kRatioSelectorId) {
    *value = Selector;
    return 1;
  }
  // A ratio id of 0 means there is no ratio item. When the selector is beyond the positions, as
  // 255 is with 8 of them, the ratio falls through to its plain value.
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
  // A refused write changes nothing, and both known modes store the value in the same way.
  if (SetItemFails || (mode != kWriteModeSet && mode != kWriteModeRestore)) return 0;
  if (id == kRatioSelectorId) {
    // With 8 positions the selector takes 0 to 7 and the active selector; any other value is
    // refused and the old one stays.
    if (value >= Positions.size() && value != kActiveRatioSelector) return 0;
    Selector = value;
    return 1;
  }
  if (id == RatioId && RatioId != 0 && Selector < Positions.size()) {
    Positions[Selector] = value;
    return 1;
  }
  const auto found = Values.find(id);
  // Only ids that came with a record can be written; a write never creates an item.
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
    // Sets the header's count to 0xFFFFFFFF. This has to follow Shaped, which copies the true
    // count into the filler; the elements' own follower words are left as they are.
    for (int i = 0; i < 4; ++i) list[4 + i] = 0xFF;
  }
  // When the buffer is too small nothing is copied, and the size tells the caller how much is
  // needed.
  if (list.size() > *size) {
    *size = static_cast<uint32_t>(list.size());
    return 0;
  }
  std::memcpy(buffer, list.data(), list.size());
  *size = static_cast<uint32_t>(list.size());
  Remember(Address(buffer), list.data(), list.size());
  return 1;
}

uint32_t ElementListAcpi::CallMethod(const void* entryData, void* buffer, uint32_t* size) {
  ++Counts.CallMethod;
  if (entryData == nullptr || buffer == nullptr || size == nullptr) return 0;
  if (FetchFailsFrom != 0 && Counts.CallMethod >= FetchFailsFrom) return 0;
  // Entry data is only ever read from a list the library holds a copy of.
  size_t offset = 0;
  // The key comes from the kept copy, so entry data that was overwritten in the caller's buffer
  // does not change which record is fetched.
  const ListCopy* list = Holding(Address(entryData), 4, &offset);
  if (list == nullptr) return 0;
  const uint32_t key = LoadWord(list->Bytes.data() + offset);
  // Holding only proves that 4 bytes lie inside some list, not that they are an entry's data, so
  // the key can be any number.
  if (key >= Records.size()) return 0;
  // Copied only when a broken shape rewrites it.
  std::vector<uint8_t> shaped;
  if (RecordsAtBufferEnd) shaped = Shaped(Records[key], *size, true, false);
  const std::vector<uint8_t>& record = RecordsAtBufferEnd ? shaped : Records[key];
  if (record.size() > *size) {
    *size = static_cast<uint32_t>(record.size());
    return 0;
  }
  std::memcpy(buffer, record.data(), record.size());
  *size = static_cast<uint32_t>(record.size());
  // Forgets the lists this buffer held before. If the record is written over the group's list, the
  // old entry pointers no longer find that list.
  Remember(Address(buffer), record.data(), record.size());
  return 1;
}

// ---- element functions: reads only from the library's own copies ----

const ElementListAcpi::ListCopy& ElementListAcpi::Remember(uintptr_t base, const uint8_t* bytes, size_t size) {
  // Kept copies never overlap, which is what lets Holding look at a single candidate. The bytes
  // passed in must not belong to a kept copy, since this may drop it before they are read.
  Forget(base, base + size);
  while (Lists.size() >= kMaxKnownLists && !ListOrder.empty()) {
    const auto oldest = ListOrder.front();
    ListOrder.pop_front();
    const auto found = Lists.find(oldest.first);
    // An address may have been reused since this order entry was made. Only a matching serial
    // means that the copy is still the old one; otherwise just the entry goes and the newer copy
    // stays.
    if (found != Lists.end() && found->second.Serial == oldest.second) Lists.erase(found);
  }
  ListCopy& copy = Lists[base];
  copy.Bytes.assign(bytes, bytes + size);
  copy.Serial = NextSerial++;
  ListOrder.emplace_back(base, copy.Serial);
  // Entries of replaced copies stay in the order until they come first.
  if (ListOrder.size() > 2 * kMaxKnownLists) {
    std::deque<std::pair<uintptr_t, uint64_t>> live;
    for (const auto& entry : ListOrder) {
      const auto found = Lists.find(entry.first);
      if (found != Lists.end() && found->second.Serial == entry.second) live.push_back(entry);
    }
    ListOrder.swap(live);
  }
  return copy;
}

void ElementListAcpi::Forget(uintptr_t begin, uintptr_t end) {
  auto it = Lists.upper_bound(begin);
  // The copy that starts at or before the range may still reach into it. With 50 bytes kept at
  // 1000, a range from 1040 drops that copy and one from 1050 does not.
  if (it != Lists.begin()) {
    auto before = std::prev(it);
    if (before->first + before->second.Bytes.size() > begin) it = before;
  }
  while (it != Lists.end() && it->first < end) it = Lists.erase(it);
}

const ElementListAcpi::ListCopy* ElementListAcpi::ListAt(const void* list) {
  if (list == nullptr) return nullptr;
  // The caller hands this address over as a list: its header, and then the
  // bytes the header claims, are the caller's to provide.
  const auto* bytes = static_cast<const uint8_t*>(list);
  const uintptr_t base = Address(list);
  // The size word is read only when the magic matches; otherwise the total is 0 and the check
  // below refuses it.
  const uint32_t total = LoadWord(bytes) == kMagic ? LoadWord(bytes + 8) : 0;
  if (total < kListHeader || total > kMaxListBytes || base > UINTPTR_MAX - total) {
    // The memory no longer holds a list, so copies touching its header are dropped and their old
    // element pointers stop answering. The range shrinks to one byte where the full header would
    // wrap past the top of the address space.
    Forget(base, base + (base > UINTPTR_MAX - kListHeader ? 1 : kListHeader));
    return nullptr;
  }
  const auto found = Lists.find(base);
  // An unchanged list keeps its copy and its place in the order. Sizes are compared first, so
  // memcmp stays inside both.
  if (found != Lists.end() && found->second.Bytes.size() == total &&
      std::memcmp(found->second.Bytes.data(), bytes, total) == 0) {
    return &found->second;
  }
  // The list is new, or was changed in place, so later element calls must see the bytes as they
  // are now.
  return &Remember(base, bytes, total);
}

const ElementListAcpi::ListCopy* ElementListAcpi::Holding(uintptr_t at, size_t need, size_t* offset) const {
  // Finds the last copy that starts at or before the address; as copies do not overlap, no other
  // can contain it.
  auto it = Lists.upper_bound(at);
  if (it == Lists.begin()) return nullptr;
  --it;
  const size_t size = it->second.Bytes.size();
  const uintptr_t into = at - it->first;
  // The first test keeps size - need from wrapping. In a 24-byte list an 8-byte header may start
  // at offset 16 at the latest. That the address is the start of an element is not checked.
  if (need > size || into > size - need) return nullptr;
  *offset = static_cast<size_t>(into);
  return &it->second;
}

uint32_t ElementListAcpi::GetArgCount(const void* list) {
  const ListCopy* copy = ListAt(list);
  // Passes on the count the header claims, even where GGrp has overstated it.
  return copy == nullptr ? 0 : LoadWord(copy->Bytes.data() + 4);
}

const void* ElementListAcpi::FirstArg(const void* list) {
  const ListCopy* copy = ListAt(list);
  if (copy == nullptr || LoadWord(copy->Bytes.data() + 4) == 0) return nullptr;
  const std::vector<uint8_t>& bytes = copy->Bytes;
  size_t first = kListHeader;
  if (first + kElementHeader <= bytes.size() && bytes[first + 4] == kFiller) {
    // Steps over the filler that Shaped puts in front. With a filler of 3988 bytes the first real
    // element is at 12 + 8 + 3988 = 4008.
    first += kElementHeader + (uint32_t(bytes[first + 6]) | uint32_t(bytes[first + 7]) << 8);
  }
  // A count without an element behind it: no first element.
  if (first + kElementHeader > bytes.size()) return nullptr;
  // The address lies in the caller's buffer, not in the copy; later element calls translate it
  // back through Holding.
  return Pointer(Address(list) + first);
}

const void* ElementListAcpi::NextArg(const void* element) {
  size_t at = 0;
  const ListCopy* copy = Holding(Address(element), kElementHeader, &at);
  if (copy == nullptr) return nullptr;
  const uint8_t* header = copy->Bytes.data() + at;
  if (LoadWord(header) == 0) return nullptr;  // the last element has no successor
  const uint32_t length = uint32_t(header[6]) | uint32_t(header[7]) << 8;
  // Where the element's successor would start, wherever that is: a list that
  // claims one past its end hands out that address.
  return Pointer(Address(element) + kElementHeader + length);
}

uint32_t ElementListAcpi::GetArgType(const void* element) {
  size_t at = 0;
  const ListCopy* copy = Holding(Address(element), kElementHeader, &at);
  // 0 stands for a pointer whose header lies in no kept list.
  return copy == nullptr ? 0 : copy->Bytes[at + 4];
}

const void* ElementListAcpi::GetArgData(const void* element) {
  size_t at = 0;
  const ListCopy* copy = Holding(Address(element), kElementHeader, &at);
  // For an element of a group's list, this is the pointer CallMethod expects as its entry data.
  return copy == nullptr ? nullptr : Pointer(Address(element) + kElementHeader);
}

}  // namespace railmind::lean
