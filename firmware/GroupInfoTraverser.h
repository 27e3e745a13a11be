// Cursor over the entries of one firmware item group: the element list the
// library writes for a group number.
#pragma once

#include <cstdint>
#include <memory>

namespace railmind {

class GroupInfoTraverser {
 public:
  GroupInfoTraverser() = default;
  GroupInfoTraverser(const GroupInfoTraverser&) = delete;
  GroupInfoTraverser& operator=(const GroupInfoTraverser&) = delete;

  // Fetches the group's list and stands on its first entry. False when the
  // library is unbound or rejects the group. A list holds at most as many
  // entries as its buffer has bytes, whatever count the library gives. A
  // count above zero without a first element is traced (once per group).
  bool Open(uint32_t group);
  bool IsEnd() const { return Index >= Count; }
  // Steps to the next entry; past the last one the cursor stays on the last.
  // The walk also ends where the library hands out no next element. Element
  // handles are the library's own: where they point is never checked.
  void Next();
  // Data of the current entry's element (handed unchanged to AcpiCallMethod);
  // null when there is none.
  const void* Current() const;
  // Releases the list buffer.
  void Close();

 private:
  std::unique_ptr<uint8_t[]> ListBuffer;
  const void* Cursor = nullptr;
  int32_t Index = 0;
  int32_t Count = 0;
};

// Forgets which groups were traced as claiming entries without a first one
// (each test starts afresh).
void ResetGroupTracesForTesting();

}  // namespace railmind
