/*
 * An entry is found only when its place, its id and a successful read agree, and a later write
 * changes successful reads alone, so holes stay holes.
 */
#include "settings/Snapshot.h"

namespace railmind {

const ItemRead* Snapshot::ReadOf(size_t index, uint32_t id) const {
  if (index >= Items.size()) return nullptr;
  const ItemRead& read = Items[index];
  return read.Read && read.Id == id ? &read : nullptr;
}

void Snapshot::NoteOwnWrite(uint32_t id, uint32_t value, const std::wstring& text) {
  for (ItemRead& read : Items) {
    if (read.Id != id || !read.Read) continue;
    read.Value = value;
    read.Text = text;
  }
}

}  // namespace railmind
