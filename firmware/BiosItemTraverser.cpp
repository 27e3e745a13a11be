#include "firmware/BiosItemTraverser.h"

#include <cstring>

#include "firmware/AcpiLibrary.h"
#include "firmware/RecordBounds.h"

namespace railmind {
namespace {

// Whether a 4-byte word can be read at `data`, by the item accessors' rule:
// inside the record it needs four bytes before the record's end. Inside the
// rest of the buffer (past the record) it needs them before the buffer's end.
bool WordReadable(const uint8_t* buffer, uint32_t recordSize, const void* data) {
  const long long inRecord = RecordBytesLeft(buffer, recordSize, data);
  if (inRecord >= 0) return inRecord >= static_cast<long long>(sizeof(uint32_t));
  const long long inBuffer = RecordBytesLeft(buffer, kAcpiBufferSize, data);
  return inBuffer < 0 || inBuffer >= static_cast<long long>(sizeof(uint32_t));
}

}  // namespace

template <class CharT>
bool BasicBiosItemTraverser<CharT>::Open(uint32_t group) {
  if (!Groups.Open(group)) {
    Close();
    return false;
  }
  // Zero-filled, so that a failed first fetch hands no stale memory to an item.
  if (!RecordBuffer) RecordBuffer.reset(new uint8_t[kAcpiBufferSize]());
  if (!Groups.IsEnd()) FetchRecord();
  return true;
}

template <class CharT>
void BasicBiosItemTraverser<CharT>::Next() {
  Groups.Next();
  if (!Groups.IsEnd()) FetchRecord();
}

template <class CharT>
void BasicBiosItemTraverser<CharT>::Close() {
  Groups.Close();
  RecordBuffer.reset();
  RecordBufferSize = 0;
}

template <class CharT>
bool BasicBiosItemTraverser<CharT>::FetchRecord() {
  const void* entry = Groups.Current();
  if (entry == nullptr || !RecordBuffer || !IsAcpiBound()) return false;
  const AcpiApi& api = Acpi();
  RecordBufferSize = kAcpiBufferSize;
  const bool fetched = api.AcpiCallMethod(entry, RecordBuffer.get(), &RecordBufferSize) != 0;
  // A size beyond the buffer would make the item copy past it; a failed
  // fetch may leave one too (the room the record would have needed), and
  // an item is made from the buffer all the same.
  if (RecordBufferSize > kAcpiBufferSize) RecordBufferSize = kAcpiBufferSize;
  if (!fetched) return false;

  // A record without element 0 has no id; 0 names no item anyone looks for.
  CurrentItemId = 0;
  if (api.AcpiGetArgCount(RecordBuffer.get()) == 0) return true;
  const void* first = api.AcpiFirstArg(RecordBuffer.get());
  const void* data = first == nullptr ? nullptr : api.AcpiGetArgData(first);
  if (data != nullptr && WordReadable(RecordBuffer.get(), RecordBufferSize, data)) {
    std::memcpy(&CurrentItemId, data, sizeof(CurrentItemId));
  }
  return true;
}

template <class CharT>
std::unique_ptr<BasicBiosItem<CharT>> BasicBiosItemTraverser<CharT>::CreateItem() const {
  std::unique_ptr<BasicBiosItem<CharT>> item;
  switch (KindOfId(CurrentItemId)) {
    case ItemKind::kString:
      item.reset(new BasicBiosStringItem<CharT>());
      break;
    case ItemKind::kBoolean:
      item.reset(new BasicBiosBooleanItem<CharT>());
      break;
    case ItemKind::kNumber:
      item.reset(new BasicBiosNumberItem<CharT>());
      break;
  }
  // Whether the record parses is not tested: the item is handed out anyway.
  item->LoadRecord(RecordBuffer.get(), RecordBuffer ? RecordBufferSize : 0);
  return item;
}

template class BasicBiosItemTraverser<char>;
template class BasicBiosItemTraverser<wchar_t>;

}  // namespace railmind
