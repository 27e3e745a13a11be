#include "firmware/GroupInfoTraverser.h"

#include <cstdint>
#include <limits>

#include "firmware/AcpiLibrary.h"

namespace railmind {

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
  constexpr uint32_t kMaxCount = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
  Count = static_cast<int32_t>(count > kMaxCount ? kMaxCount : count);
  // An empty list has no first element to ask for.
  if (Count > 0) Cursor = api.AcpiFirstArg(ListBuffer.get());
  return true;
}

void GroupInfoTraverser::Next() {
  if (Index < Count) ++Index;
  // The element after the last one is never asked for.
  if (Index < Count && Cursor != nullptr) Cursor = Acpi().AcpiNextArg(Cursor);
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
