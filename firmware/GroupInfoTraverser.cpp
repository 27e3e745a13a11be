#include "firmware/GroupInfoTraverser.h"

#include <cstdint>
#include <functional>

#include "firmware/AcpiLibrary.h"

namespace railmind {
namespace {

// Every entry takes at least one byte of the list buffer, so no list holds
// more entries than the buffer has bytes, whatever count the library gives.
constexpr uint32_t kMaxEntries = kAcpiBufferSize;

// True when `element` lies inside the list buffer and, given `previous`,
// after it: an element handle that does neither is not one of the list's.
bool InList(const uint8_t* list, const void* element, const void* previous) {
  const auto* at = static_cast<const uint8_t*>(element);
  std::less<const uint8_t*> less;
  if (at == nullptr || less(at, list) || !less(at, list + kAcpiBufferSize)) return false;
  return previous == nullptr || less(static_cast<const uint8_t*>(previous), at);
}

}  // namespace

bool GroupInfoTraverser::Open(uint32_t group) {
  Cursor = nullptr;
  Index = 0;
  Count = 0;
  if (!IsAcpiBound()) return false;
  if (!ListBuffer) ListBuffer.reset(new uint8_t[kAcpiBufferSize]());

  const AcpiApi& api = Acpi();
  uint32_t size = kAcpiBufferSize;
  if (api.AcpiGGrp(group, ListBuffer.get(), &size) == 0) return false;
  const uint32_t count = api.AcpiGetArgCount(ListBuffer.get());
  Count = static_cast<int32_t>(count > kMaxEntries ? kMaxEntries : count);
  // An empty list has no first element to ask for.
  if (Count > 0) Cursor = api.AcpiFirstArg(ListBuffer.get());
  // Without a first element in the list there is nothing to walk.
  if (!InList(ListBuffer.get(), Cursor, nullptr)) {
    Cursor = nullptr;
    Count = 0;
  }
  return true;
}

void GroupInfoTraverser::Next() {
  if (Index < Count) ++Index;
  // The element after the last one is never asked for.
  if (Index >= Count || Cursor == nullptr) return;
  const void* next = Acpi().AcpiNextArg(Cursor);
  if (!InList(ListBuffer.get(), next, Cursor)) {
    // The list ends here, whatever count it claimed: the library has no next
    // element, or one outside the list buffer or not after the current one.
    // The cursor stays on the last element, as at a regular end.
    Count = Index;
    return;
  }
  Cursor = next;
}

const void* GroupInfoTraverser::Current() const {
  if (Cursor == nullptr || !IsAcpiBound()) return nullptr;
  return Acpi().AcpiGetArgData(Cursor);
}

void GroupInfoTraverser::Close() {
  ListBuffer.reset();
  // The cursor pointed into the list buffer: nothing is current any more.
  Cursor = nullptr;
  Index = 0;
  Count = 0;
}

}  // namespace railmind
