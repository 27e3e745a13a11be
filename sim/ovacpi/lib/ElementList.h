// The element lists that the library writes into its callers' buffers: group
// lists (one element per entry) and item records (u32 and text elements).
//
// Layout, every field a little-endian u32:
//   header   magic "OVAL", element count, total bytes (header and end marker included)
//   element  type, data length in bytes, data padded with zeros to a multiple of 4
//   end      type 0, length 0 (not counted)
// A list is self-contained, so a byte copy of it works as well as the original.
// Element handles point at an element's type field; data starts 8 bytes later
// and is 4-byte aligned whenever the list itself is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace railmind::ovacpi {

inline constexpr uint32_t kListMagic = 0x4C41564Fu;  // "OVAL" in memory order
inline constexpr uint32_t kListHeaderSize = 12;
inline constexpr uint32_t kElementHeaderSize = 8;

enum class ElementType : uint32_t { kEnd = 0, kU32 = 1, kText = 2, kEntry = 3 };

// What a group-list element carries: enough to find the entry again.
struct EntryData {
  uint32_t Group = 0;
  uint32_t Index = 0;  // position of the entry in its group
  uint32_t Id = 0;     // the item id, checked when the entry is fetched
};
inline constexpr uint32_t kEntryDataSize = 12;

class ElementListWriter {
 public:
  void AddU32(uint32_t value);
  void AddText(const std::string& text);  // stored with its terminating NUL
  void AddEntry(const EntryData& entry);
  uint32_t Count() const { return count_; }
  // The finished list: header, elements, end marker.
  std::vector<uint8_t> Finish() const;

 private:
  void Add(ElementType type, const void* data, uint32_t size);
  std::vector<uint8_t> body_;
  uint32_t count_ = 0;
};

// Copies `list` into a caller buffer whose capacity is *size. When it fits,
// *size becomes the used size and the result is true; otherwise nothing is
// written, *size becomes the size needed and the result is false.
bool CopyListOut(const std::vector<uint8_t>& list, void* buffer, uint32_t* size);

// Reading. Null or foreign input gives 0 / null, never a fault: a list is
// recognised by its magic.
uint32_t ListElementCount(const void* list);
const void* ListFirstElement(const void* list);  // null when the list is empty
// The element after `element`; past the last one the end marker, and null
// after the end marker.
const void* ListNextElement(const void* element);
uint32_t ListElementType(const void* element);     // ElementType as u32
const void* ListElementData(const void* element);  // null for the end marker
uint32_t ListElementDataSize(const void* element);

bool ReadEntryData(const void* data, EntryData* entry);

uint32_t LoadLe32(const void* bytes);
void StoreLe32(void* bytes, uint32_t value);

}  // namespace railmind::ovacpi
