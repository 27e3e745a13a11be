// The power items of firmware group 14 that are carried across sleep: which
// items are picked, how their values are read and written back, and in which
// order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "firmware/AcpiLibrary.h"
#include "firmware/BiosItem.h"
#include "settings/Snapshot.h"

namespace railmind {

// What one write-back came to.
enum class ApplyOutcome {
  kWritten,  // written, and the firmware reads back the value written
  kDiffers,  // written, but the firmware reads back another value
  kFailed,   // the library refused the read before, the write or the read back
  kSkipped,  // not read by the snapshot, so there is nothing to write
};

// One carried firmware item. It holds no value: what was read lives in the
// snapshot that read it (settings/Snapshot.h).
class OcItem {
 public:
  explicit OcItem(std::unique_ptr<BiosItemW> item);
  virtual ~OcItem();
  OcItem(const OcItem&) = delete;
  OcItem& operator=(const OcItem&) = delete;

  // Display text of the item's value at `index`; not used by snapshot,
  // restore or the profile writer.
  virtual std::wstring ValueText(uint32_t index);

  // Reads the item's current value; `value` is left alone when the read fails.
  bool Read(uint32_t* value) const;
  // Writes `value` back (mode 2) after a read, traces it and reads it back
  // into `readBack` (when the read back succeeds). Tells apart a value the
  // firmware did not keep and a refused call; each is traced after the
  // "Apply" line.
  ApplyOutcome Apply(uint32_t value, uint32_t* readBack) const;

  BiosItemW& GetItem() const { return *Item; }
  uint32_t GetId() const;

 private:
  void Trace(const std::wstring& tail) const;

  std::unique_ptr<BiosItemW> Item;
};

// A frequency entry: its number values are shown in kHz.
class FreqItem : public OcItem {
 public:
  using OcItem::OcItem;
  std::wstring ValueText(uint32_t index) override;
};

using OcItemList = std::vector<std::unique_ptr<OcItem>>;

// The trace buffer holds 128 wide characters including the terminator;
// every item trace is cut to fit it.
inline constexpr size_t kTraceChars = 127;

// The mode entry's value picks which of its two alternatives a restore
// writes (the other is only re-read): 1 selects the second, any other value
// the first. The restore and the settle check both ask this.
constexpr bool ModeSelectsSecond(uint32_t modeValue) { return modeValue == 1; }

// What a restore came to for one entry it tried to write back.
struct ItemRestore {
  std::wstring Name;
  uint32_t Id = 0;
  ApplyOutcome Outcome = ApplyOutcome::kFailed;
  uint32_t Expected = 0;  // the value the snapshot read, to be written back (kSkipped: none)
  uint32_t ReadBack = 0;  // kWritten, kDiffers: what the firmware holds after the write
  // The board's texts of both values (ItemValueText); empty: none.
  std::wstring ExpectedText;
  std::wstring ReadBackText;
};

// An entry that a restore wrote (the firmware took the write), in the
// restore's order, with the value written.
struct WrittenEntry {
  OcItem* Entry = nullptr;
  uint32_t Value = 0;
  // An alternative of the mode entry: written because `SelectedBy` read a
  // value that selects it after its own write (ModeSelectsSecond, as
  // `SelectedSecond` tells).
  OcItem* SelectedBy = nullptr;
  bool SelectedSecond = false;
};

// Tally of one restore; an entry that is only re-read counts nowhere.
struct RestoreCounts {
  uint32_t Written = 0;  // writes that succeeded, read-back included
  uint32_t Differ = 0;   // of those, the firmware kept another value
  uint32_t Failed = 0;
  uint32_t Skipped = 0;
};

class PowerItemManager {
 public:
  // Binds the library (`load`, when given, gets what its load came to), picks
  // the items of group 14 and takes a first snapshot (`first`, when given,
  // gets its reads). When the group cannot be opened the user is told and
  // the manager stays empty.
  explicit PowerItemManager(AcpiLoadResult* load = nullptr, std::vector<ItemRead>* first = nullptr);
  PowerItemManager(const PowerItemManager&) = delete;
  PowerItemManager& operator=(const PowerItemManager&) = delete;

  // Reads every entry: early, mode, then late entries, one ItemRead each in
  // that order (the order Snapshot::Items keeps).
  std::vector<ItemRead> Snapshot() const;
  // Writes back what `snapshot` read: early entries, the mode entry and the
  // one alternative its value selects, then late entries; an entry the
  // snapshot did not read is not written (kSkipped). Ends with one summary
  // trace line of the counts it returns. `items` (when given) gets what each
  // entry it meant to write came to, in order; `written` (when given) the
  // entries whose write the firmware took, in order; `reread` (when given)
  // the alternative of the mode entry that its value did not select, only
  // read back (Outcome kWritten when the read gave a value, else kFailed).
  RestoreCounts Restore(const railmind::Snapshot& snapshot, std::vector<ItemRestore>* items = nullptr,
                        std::vector<WrittenEntry>* written = nullptr, std::vector<ItemRestore>* reread = nullptr) const;

  // Every entry in the snapshot's order.
  std::vector<const OcItem*> Entries() const;
  const OcItemList& GetEarlyItems() const { return EarlyItems; }
  const OcItemList& GetModeItems() const { return ModeItems; }
  const OcItemList& GetLateItems() const { return LateItems; }
  bool GetHasAlternatives() const { return HasAlternatives; }

 private:
  void Select(std::unique_ptr<BiosItemW> item);

  OcItemList EarlyItems;
  OcItemList ModeItems;
  OcItemList LateItems;
  bool HasAlternatives = false;
};

// The "%s(%d) Apply" trace text for an item, cut to kTraceChars.
std::wstring FormatApplyTrace(const std::wstring& name, uint32_t id);
// The same "%s(%d)" head followed by `tail`, cut the same way.
std::wstring FormatItemTrace(const std::wstring& name, uint32_t id, const std::wstring& tail);
// "Restore: %u written, %u differ, %u failed, %u skipped".
std::wstring FormatRestoreSummary(const RestoreCounts& counts);

}  // namespace railmind
