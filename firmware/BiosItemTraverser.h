// Walk over a firmware item group that makes item objects of its entries.
//
// Typical use:
//   BiosItemTraverserW walk;
//   if (walk.Open(kPowerItemGroup))
//     for (; !walk.IsEnd(); walk.Next())
//       if (ItemNumber(walk.CurrentId()) == 257) item = walk.CreateItem();
#pragma once

#include <cstdint>
#include <memory>

#include "firmware/BiosItem.h"
#include "firmware/GroupInfoTraverser.h"

namespace railmind {

template <class CharT>
class BasicBiosItemTraverser {
 public:
  BasicBiosItemTraverser() = default;
  BasicBiosItemTraverser(const BasicBiosItemTraverser&) = delete;
  BasicBiosItemTraverser& operator=(const BasicBiosItemTraverser&) = delete;

  // Stands on the group's first entry and fetches its record. False (and
  // closed) when the library is unbound or rejects the group.
  bool Open(uint32_t group);
  bool IsEnd() const { return Groups.IsEnd(); }
  // Id (element 0) of the last record fetched; 0 before any.
  uint32_t CurrentId() const { return CurrentItemId; }
  // A new item of the current record, by the type code of CurrentId: 8 string,
  // 7 boolean, anything else number. Never null, even when the record does not
  // parse. The caller owns it.
  std::unique_ptr<BasicBiosItem<CharT>> CreateItem() const;
  // Steps to the next entry and fetches its record unless at the end.
  void Next();
  // Releases both buffers; the traverser may be opened again.
  void Close();

 private:
  bool FetchRecord();

  GroupInfoTraverser Groups;
  std::unique_ptr<uint8_t[]> RecordBuffer;
  uint32_t RecordBufferSize = 0;
  uint32_t CurrentItemId = 0;
};

extern template class BasicBiosItemTraverser<char>;
extern template class BasicBiosItemTraverser<wchar_t>;

using BiosItemTraverserA = BasicBiosItemTraverser<char>;
using BiosItemTraverserW = BasicBiosItemTraverser<wchar_t>;

}  // namespace railmind
