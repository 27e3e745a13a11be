/*
 * Builds and walks a byte list of typed elements. A list is a header with magic, element count and
 * total size, then elements of type, size and padded data, then an end element. The writer
 * collects elements in its body and Finish puts header and end around them; the List functions
 * step through the finished bytes. Numbers go byte by byte, so neither the machine's byte order
 * nor alignment matters.
 */
#include "sim/ovacpi/lib/ElementList.h"

#include <cstring>

namespace railmind::ovacpi {

uint32_t LoadLe32(const void* bytes) {
  const auto* b = static_cast<const uint8_t*>(bytes);
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
         (static_cast<uint32_t>(b[3]) << 24);
}

void StoreLe32(void* bytes, uint32_t value) {
  auto* b = static_cast<uint8_t*>(bytes);
  b[0] = static_cast<uint8_t>(value);
  b[1] = static_cast<uint8_t>(value >> 8);
  b[2] = static_cast<uint8_t>(value >> 16);
  b[3] = static_cast<uint8_t>(value >> 24);
}

namespace {

// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
uint32_t Padded(uint32_t size) { return (size + 3u) & ~3u; }

void AppendLe32(std::vector<uint8_t>* out, uint32_t value) {
  uint8_t bytes[4];
  StoreLe32(bytes, value);
  out->insert(out->end(), bytes, bytes + 4);
}

}  // namespace

void ElementListWriter::Add(ElementType type, const void* data, uint32_t size) {
  AppendLe32(&body_, static_cast<uint32_t>(type));
  // The size is stored without the padding, so a reader gets the exact length and ListNextElement
  // works out the padding again.
  AppendLe32(&body_, size);
  const auto* bytes = static_cast<const uint8_t*>(data);
  body_.insert(body_.end(), bytes, bytes + size);
  body_.resize(body_.size() + (Padded(size) - size), 0);
  ++count_;
}

void ElementListWriter::AddU32(uint32_t value) {
  uint8_t bytes[4];
  StoreLe32(bytes, value);
  Add(ElementType::kU32, bytes, 4);
}

void ElementListWriter::AddText(const std::string& text) {
  // The extra byte stores the terminating zero, so "abc" has size 4 and its data can be used as a
  // C string.
  Add(ElementType::kText, text.c_str(), static_cast<uint32_t>(text.size() + 1));
}

void ElementListWriter::AddEntry(const EntryData& entry) {
  uint8_t bytes[kEntryDataSize];
  StoreLe32(bytes, entry.Group);
  StoreLe32(bytes + 4, entry.Index);
  StoreLe32(bytes + 8, entry.Id);
  Add(ElementType::kEntry, bytes, kEntryDataSize);
}

std::vector<uint8_t> ElementListWriter::Finish() const {
  std::vector<uint8_t> out;
  // The total includes the end element, the count does not. A list with just the text "ab" takes
  // 12 + 8 + 4 + 8 = 32 bytes with a count of 1.
  const uint32_t total = kListHeaderSize + static_cast<uint32_t>(body_.size()) + kElementHeaderSize;
  out.reserve(total);
  AppendLe32(&out, kListMagic);
  AppendLe32(&out, count_);
  AppendLe32(&out, total);
  out.insert(out.end(), body_.begin(), body_.end());
  AppendLe32(&out, static_cast<uint32_t>(ElementType::kEnd));
  AppendLe32(&out, 0);
  return out;
}

bool CopyListOut(const std::vector<uint8_t>& list, void* buffer, uint32_t* size) {
  if (size == nullptr) return false;
  const auto needed = static_cast<uint32_t>(list.size());
  // A caller can ask with a null buffer first, learn the size from *size and call again. Nothing
  // is copied when the buffer is too small.
  if (buffer == nullptr || *size < needed) {
    *size = needed;
    return false;
  }
  std::memcpy(buffer, list.data(), needed);
  *size = needed;
  return true;
}

namespace {

// Reads four bytes, so a pointer that is not null must have at least that many behind it.
bool IsList(const void* list) { return list != nullptr && LoadLe32(list) == kListMagic; }

}  // namespace

uint32_t ListElementCount(const void* list) {
  return IsList(list) ? LoadLe32(static_cast<const uint8_t*>(list) + 4) : 0;
}

const void* ListFirstElement(const void* list) {
  // An empty list gives null, although its end element follows the header.
  if (ListElementCount(list) == 0) return nullptr;
  return static_cast<const uint8_t*>(list) + kListHeaderSize;
}

uint32_t ListElementType(const void* element) { return element == nullptr ? 0 : LoadLe32(element); }

uint32_t ListElementDataSize(const void* element) {
  return element == nullptr ? 0 : LoadLe32(static_cast<const uint8_t*>(element) + 4);
}

// From the last data element this leads to the end element, which is not null; the step after that
// gives null.
const void* ListNextElement(const void* element) {
  if (element == nullptr || ListElementType(element) == static_cast<uint32_t>(ElementType::kEnd)) return nullptr;
  return static_cast<const uint8_t*>(element) + kElementHeaderSize + Padded(ListElementDataSize(element));
}

const void* ListElementData(const void* element) {
  if (element == nullptr || ListElementType(element) == static_cast<uint32_t>(ElementType::kEnd)) return nullptr;
  return static_cast<const uint8_t*>(element) + kElementHeaderSize;
}

bool ReadEntryData(const void* data, EntryData* entry) {
  if (data == nullptr) return false;
  // The data pointer always follows its element header; refuse anything else.
  const auto* element = static_cast<const uint8_t*>(data) - kElementHeaderSize;
  // Both type and exact size must match before the fields are read; otherwise *entry stays
  // untouched.
  if (ListElementType(element) != static_cast<uint32_t>(ElementType::kEntry) ||
      ListElementDataSize(element) != kEntryDataSize) {
    return false;
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  entry->Group = LoadLe32(bytes);
  entry->Index = LoadLe32(bytes + 4);
  entry->Id = LoadLe32(bytes + 8);
  return true;
}

}  // namespace railmind::ovacpi
