// The settle check after a resume: some boards take the restored values, read
// them back correctly, and a few seconds later their own firmware puts its
// defaults back. When the check is on, the power items that the restore
// wrote are read again some seconds later; only those that differ are written
// again (in the restore's order, an alternative of the mode entry only while
// the mode entry still selects it), checked again after the same delay, and
// re-applied at most twice in all. CPU ratio takes no part: reading it means
// writing its selector.
//
// The caller runs the timer (one delay between the restore and the first
// check, and between each re-apply and its check), holds the firmware lock
// over each Check and reports the Result. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "settings/Poweritemmanager_common.h"

namespace railmind {

inline constexpr uint32_t kSettleSecondsMax = 300;
inline constexpr uint32_t kSettleMaxReapplies = 2;

// Where one item of the check stands.
enum class SettleOutcome {
  kPending,       // due to be read (again) at the next check
  kHeld,          // read back as written
  kStillDiffers,  // differs after the last re-apply, or its re-apply was not allowed
  kUnreadable,    // the library refused to read it back
};

struct SettleItem {
  WrittenEntry Written;
  SettleOutcome Outcome = SettleOutcome::kPending;
  uint32_t Reapplies = 0;
  bool Drifted = false;           // differed at some check
  uint32_t FirstFound = 0;        // the value found at the first check that differed
  uint32_t LastFound = 0;         // the value found at the latest check
  bool ModeSelectsOther = false;  // an alternative the mode entry no longer selects
  bool ModeUnreadable = false;    // an alternative left alone: its mode entry could not be read
};

// "Settle: N held, M re-applied, K still differ".
struct SettleCounts {
  uint32_t Held = 0;         // held without a re-apply
  uint32_t Reapplied = 0;    // re-applied at least once
  uint32_t StillDiffer = 0;  // not held at the end (unreadable ones included)
};

// What the check found for one item, for the reports: the item's name and
// id as the restore wrote it, and where it ended.
struct SettleItemResult {
  std::wstring Name;
  uint32_t Id = 0;
  uint32_t Written = 0;
  SettleOutcome Outcome = SettleOutcome::kPending;
  uint32_t Reapplies = 0;
  bool Drifted = false;
  uint32_t FirstFound = 0;
  uint32_t LastFound = 0;
  bool ModeSelectsOther = false;
  bool ModeUnreadable = false;
  // The board's texts of the three values (ItemValueText); empty: none.
  std::wstring WrittenText;
  std::wstring FirstFoundText;
  std::wstring LastFoundText;
};

// A whole check once it is over.
struct SettleCheckResult {
  uint32_t Seconds = 0;
  SettleCounts Counts;
  std::vector<SettleItemResult> Items;  // in the restore's order
};

class SettleCheck {
 public:
  // 0: off; otherwise the delay in seconds (1 to kSettleSecondsMax).
  explicit SettleCheck(uint32_t settleSeconds) : seconds_(settleSeconds) {}

  bool IsOn() const { return seconds_ != 0; }
  uint32_t Seconds() const { return seconds_; }
  uint32_t DelayMs() const { return seconds_ * 1000u; }

  // After a restore: keeps what it wrote. True when a check is due DelayMs()
  // from now (the check is on and the restore wrote something).
  bool Begin(const std::vector<WrittenEntry>& written);
  // Reads back the pending items and re-applies those that differ. True when
  // another check is due DelayMs() from now; false when the check is over
  // (its summary is traced) or none is pending.
  bool Check();
  // A suspend or a close: the pending check is dropped.
  void Cancel();
  bool IsPending() const { return pending_; }

  // What the check came to, after the Check that returned false.
  SettleCheckResult Result() const;

  const std::vector<SettleItem>& Items() const { return items_; }
  // The re-applies of the last Check that the firmware read back as
  // written: a snapshot held since is to know of them (Snapshot::NoteOwnWrite).
  struct OwnWrite {
    uint32_t Id = 0;
    uint32_t Value = 0;
    std::wstring Text;
  };
  const std::vector<OwnWrite>& OwnWrites() const { return ownWrites_; }
  SettleCounts Counts() const;

 private:
  uint32_t seconds_;
  bool pending_ = false;
  std::vector<SettleItem> items_;
  std::vector<OwnWrite> ownWrites_;
};

// "Settle: NAME(ID) read back V, expected W", cut like every item trace.
std::wstring FormatSettleTrace(const std::wstring& name, uint32_t id, uint32_t readBack, uint32_t expected);
std::wstring FormatSettleSummary(const SettleCounts& counts);

}  // namespace railmind
