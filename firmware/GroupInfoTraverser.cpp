#include "firmware/GroupInfoTraverser.h"

#include <cstdint>
#include <set>
#include <string>

#include "firmware/AcpiLibrary.h"
#include "platform/DebugOutput.h"

namespace railmind {
namespace {

// A list written into the 4096-byte buffer cannot hold more entries than the
// buffer has bytes, whatever count the library gives; this cap alone keeps a
// runaway count from walking forever.
constexpr uint32_t kMaxEntries = kAcpiBufferSize;

// The groups traced so far. Main thread only, like every walk.
std::set<uint32_t>& TracedGroups() {
  static std::set<uint32_t> traced;
  return traced;
}

// Once per group and process: the library claims entries but hands out no
// first one, so the group looks empty to every part of the program.
void TraceGroupWithoutEntries(uint32_t group, uint32_t count) {
  if (!TracedGroups().insert(group).second) return;
  const std::wstring text = L"Firmware group " + std::to_wstring(group) + L": the library gives a count of " +
                            std::to_wstring(count) + L" but no entry";
  platform::Service<platform::DebugOutput>::Get().WriteW(text.c_str());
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
  // An empty list has no first element to ask for. Where a handle points is
  // the library's business (its own table, an iterator object): only a null
  // handle ends the list.
  if (Count > 0) Cursor = api.AcpiFirstArg(ListBuffer.get());
  if (Cursor == nullptr && Count > 0) {
    TraceGroupWithoutEntries(group, count);
    Count = 0;
  }
  return true;
}

void GroupInfoTraverser::Next() {
  if (Index < Count) ++Index;
  // The element after the last one is never asked for.
  if (Index >= Count || Cursor == nullptr) return;
  const void* next = Acpi().AcpiNextArg(Cursor);
  if (next == nullptr) {
    // The list ends here, whatever count it claimed. The cursor stays on the
    // last element, as at a regular end.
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
  // A handle may point into the list buffer: nothing is current any more.
  Cursor = nullptr;
  Index = 0;
  Count = 0;
}

void ResetGroupTracesForTesting() { TracedGroups().clear(); }

}  // namespace railmind
