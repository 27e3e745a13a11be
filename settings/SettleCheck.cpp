#include "settings/SettleCheck.h"

#include <utility>

#include "platform/DebugOutput.h"
#include "settings/ItemValueText.h"

namespace railmind {
namespace {

void Trace(const std::wstring& text) { platform::Service<platform::DebugOutput>::Get().WriteW(text.c_str()); }

std::wstring ItemName(const SettleItem& item) { return item.Written.Entry->GetItem().GetName(); }

}  // namespace

std::wstring FormatSettleTrace(const std::wstring& name, uint32_t id, uint32_t readBack, uint32_t expected) {
  std::wstring text = L"Settle: " + FormatItemTrace(name, id,
                                                    L" read back " + std::to_wstring(readBack) + L", expected " +
                                                        std::to_wstring(expected));
  // The item part may already fill 127 characters and the prefix adds 8, so up to 135 are cut back
  // to 127.
  if (text.size() > kTraceChars) text.resize(kTraceChars);
  return text;
}

std::wstring FormatSettleSummary(const SettleCounts& counts) {
  return L"Settle: " + std::to_wstring(counts.Held) + L" held, " + std::to_wstring(counts.Reapplied) +
         L" re-applied, " + std::to_wstring(counts.StillDiffer) + L" still differ";
}

bool SettleCheck::Begin(const std::vector<WrittenEntry>& written) {
  items_.clear();
  pending_ = false;
  if (!IsOn() || written.empty()) return false;
  items_.reserve(written.size());
  for (const WrittenEntry& entry : written) items_.push_back({entry});
  pending_ = true;
  return true;
}

void SettleCheck::Cancel() {
  pending_ = false;
  items_.clear();
  ownWrites_.clear();
}

bool SettleCheck::Check() {
  if (!pending_) return false;
  // Read back everything pending first, then re-apply in the restore's order.
  // The entries read at this check, and whether the read succeeded: a mode
  // entry among them is not read again to decide on its alternatives.
  struct ReadNow {
    const OcItem* Entry;
    bool Read;
    uint32_t Value;
  };
  std::vector<ReadNow> readNow;
  ownWrites_.clear();
  std::vector<SettleItem*> drifted;
  for (SettleItem& item : items_) {
    if (item.Outcome != SettleOutcome::kPending) continue;
    OcItem& entry = *item.Written.Entry;
    uint32_t found = 0;
    const bool read = entry.Read(&found);
    readNow.push_back({&entry, read, found});
    if (!read) {
      Trace(L"Settle: " + FormatItemTrace(ItemName(item), entry.GetId(), L" read back failed"));
      item.Outcome = SettleOutcome::kUnreadable;
      continue;
    }
    item.LastFound = found;
    if (item.LastFound == item.Written.Value) {
      item.Outcome = SettleOutcome::kHeld;
      continue;
    }
    Trace(FormatSettleTrace(ItemName(item), entry.GetId(), item.LastFound, item.Written.Value));
    if (!item.Drifted) item.FirstFound = item.LastFound;
    item.Drifted = true;
    if (item.Reapplies >= kSettleMaxReapplies) {
      item.Outcome = SettleOutcome::kStillDiffers;
      continue;
    }
    drifted.push_back(&item);
  }

  // What the mode entry reads now; false when it cannot be read. An entry
  // that held at an earlier check may have dropped back since, so it is read
  // at every check that decides on one of its alternatives.
  auto modeNow = [&readNow](OcItem& mode, uint32_t* value) {
    for (const ReadNow& earlier : readNow) {
      if (earlier.Entry == &mode) {
        *value = earlier.Value;
        return earlier.Read;
      }
    }
    uint32_t found = 0;
    const bool read = mode.Read(&found);
    readNow.push_back({&mode, read, found});
    *value = found;
    return read;
  };

  bool another = false;
  for (SettleItem* item : drifted) {
    const WrittenEntry& written = item->Written;
    if (written.SelectedBy != nullptr) {
      // The restore wrote this alternative because the mode entry read a
      // value that selects it; a mode entry that reads otherwise now selects
      // the other one, which the restore did not write. One that cannot be
      // read leaves the alternative alone.
      uint32_t mode = 0;
      if (!modeNow(*written.SelectedBy, &mode)) {
        item->ModeUnreadable = true;
        item->Outcome = SettleOutcome::kStillDiffers;
        continue;
      }
      if (ModeSelectsSecond(mode) != written.SelectedSecond) {
        item->ModeSelectsOther = true;
        item->Outcome = SettleOutcome::kStillDiffers;
        continue;
      }
    }
    ++item->Reapplies;
    // Whatever the immediate read back says, the next check tells.
    uint32_t readBack = 0;
    if (written.Entry->Apply(written.Value, &readBack) == ApplyOutcome::kWritten) {
      try {
        ownWrites_.push_back({written.Entry->GetId(), written.Value, BoardText(*written.Entry, written.Value)});
      } catch (...) {  // no memory: a held snapshot keeps what it read
      }
    }
    another = true;
  }
  if (another) return true;
  pending_ = false;
  Trace(FormatSettleSummary(Counts()));
  return false;
}

// The tallies overlap: with one item held, one held after a re-apply, one still off after two and
// one unreadable from the start, Held is 1, Reapplied 2 and StillDiffer 2.
SettleCounts SettleCheck::Counts() const {
  SettleCounts counts;
  for (const SettleItem& item : items_) {
    if (item.Reapplies > 0) ++counts.Reapplied;
    if (item.Outcome == SettleOutcome::kHeld && !item.Drifted) ++counts.Held;
    if (item.Outcome == SettleOutcome::kStillDiffers || item.Outcome == SettleOutcome::kUnreadable) {
      ++counts.StillDiffer;
    }
  }
  return counts;
}

SettleCheckResult SettleCheck::Result() const {
  SettleCheckResult result;
  result.Seconds = seconds_;
  result.Counts = Counts();
  try {
    result.Items.reserve(items_.size());
    for (const SettleItem& item : items_) {
      const OcItem& entry = *item.Written.Entry;
      result.Items.push_back({ItemName(item), entry.GetId(), item.Written.Value, item.Outcome, item.Reapplies,
                              item.Drifted, item.FirstFound, item.LastFound, item.ModeSelectsOther,
                              item.ModeUnreadable, BoardText(entry, item.Written.Value),
                              BoardText(entry, item.FirstFound), BoardText(entry, item.LastFound)});
    }
  } catch (...) {  // no memory: the reports go without the items' lines
    result.Items.clear();
  }
  return result;
}

}  // namespace railmind
