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

namespace railmind {

// What one write-back came to.
enum class ApplyOutcome {
  kWritten,  // written, and the firmware reads back the value written
  kDiffers,  // written, but the firmware reads back another value
  kFailed,   // the library refused the read before, the write or the read back
  kSkipped,  // never read, so there is nothing to write
};

// One carried firmware item and the values last read from it.
class OcItem {
 public:
  explicit OcItem(std::unique_ptr<BiosItemW> item);
  virtual ~OcItem();
  OcItem(const OcItem&) = delete;
  OcItem& operator=(const OcItem&) = delete;

  // Display text of the item's value at `index`; not used by snapshot,
  // restore or the profile writer.
  virtual std::wstring ValueText(uint32_t index);

  // Reads the item's current value into SavedValue and CurrentValue.
  bool Read();
  // Writes SavedValue back (mode 2), traces it and reads it back. An entry
  // that was never read successfully is not written: its SavedValue came
  // from nowhere.
  bool Apply();
  // Apply, telling apart a value the firmware did not keep, a refused call
  // and an entry never read; each of these is traced after the "Apply" line.
  ApplyOutcome ApplyChecked();
  // ApplyChecked with `value` as the value to write back (a re-apply of what
  // a restore wrote, whatever was read back since).
  ApplyOutcome ApplyValue(uint32_t value);
  // Reads the item's current value into CurrentValue only: SavedValue keeps
  // what is to be written back.
  bool ReadCurrent();

  BiosItemW& GetItem() const { return *Item; }
  uint32_t GetId() const;
  uint32_t GetSavedValue() const { return SavedValue; }
  uint32_t GetCurrentValue() const { return CurrentValue; }
  bool HasBeenRead() const { return EverRead; }

 private:
  std::unique_ptr<BiosItemW> Item;
  uint32_t SavedValue = 0;
  uint32_t CurrentValue = 0;
  bool EverRead = false;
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

// What a snapshot read of one entry came to.
struct ItemRead {
  uint32_t Id = 0;
  bool Read = false;   // the library gave a value
  uint32_t Value = 0;  // the value read, when Read
  std::wstring Text;   // the board's text of Value (ItemValueText); empty: none
};

// What a restore came to for one entry it tried to write back.
struct ItemRestore {
  std::wstring Name;
  uint32_t Id = 0;
  ApplyOutcome Outcome = ApplyOutcome::kFailed;
  uint32_t Expected = 0;  // the value read at the last snapshot, to be written back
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
  // the items of group 14 and takes a first snapshot. When the group cannot
  // be opened the user is told and the manager stays empty.
  explicit PowerItemManager(AcpiLoadResult* load = nullptr);
  PowerItemManager(const PowerItemManager&) = delete;
  PowerItemManager& operator=(const PowerItemManager&) = delete;

  // Reads every entry: early, mode, then late entries. `reads` (when given)
  // gets each entry's read, in that order.
  void Snapshot(std::vector<ItemRead>* reads = nullptr);
  // Writes every entry back: early entries, the mode entry and the one
  // alternative its value selects, then late entries. Ends with one summary
  // trace line of the counts it returns. `items` (when given) gets what each
  // entry it tried to write came to, in order; `written` (when given) the
  // entries whose write the firmware took, in order; `reread` (when given)
  // the alternative of the mode entry that its value did not select, only
  // read back (Outcome kWritten when the read gave a value, else kFailed).
  RestoreCounts Restore(std::vector<ItemRestore>* items = nullptr, std::vector<WrittenEntry>* written = nullptr,
                        std::vector<ItemRestore>* reread = nullptr);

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
