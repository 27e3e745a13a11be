/*
 * Re-reads what a restore wrote and writes drifted items again, within a fixed number of tries.
 * Begin copies the restore's list, Check is then called after each delay until it returns false,
 * and Report turns the final state into one event. Each item carries its own outcome, and only
 * those still pending are read at the next Check. The list points at the power items, so their
 * manager must outlive it.
 */
#include "settings/SettleCheck.h"

#include "events/Events.h"
#include "platform/DebugOutput.h"

namespace railmind {
namespace {

// The trace buffer holds 128 wide characters including the terminator.
constexpr size_t kTraceChars = 127;

void Trace(const std::wstring& text) { platform::Service<platform::DebugOutput>::Get().WriteW(text.c_str()); }

std::wstring ItemName(const SettleItem& item) { return item.Written.Entry->GetItem().GetName(); }

// Good for 1 and 2 only, which kSettleMaxReapplies ensures for the lines that use it.
const wchar_t* TimesText(uint32_t reapplies) { return reapplies == 1 ? L"once" : L"twice"; }

// One line of event 13 for an item that did not simply hold.
std::wstring ReportLine(const SettleItem& item) {
  const std::wstring written = L": written " + std::to_wstring(item.Written.Value);
  std::wstring tail;
  // The mode case has to come before the two re-apply texts, since such an item may have a
  // re-apply count of 0.
  if (item.Outcome == SettleOutcome::kUnreadable) {
    tail = written + L", could not be read back";
  } else if (item.ModeSelectsOther) {
    tail = written + L", found " + std::to_wstring(item.FirstFound) +
           L", not re-applied: the mode entry selects the other alternative now";
  } else if (item.Outcome == SettleOutcome::kHeld) {
    tail = written + L", found " + std::to_wstring(item.FirstFound) + L", re-applied " + TimesText(item.Reapplies) +
           L", held";
  } else {
    tail = written + L", found " + std::to_wstring(item.FirstFound) + L", re-applied " + TimesText(item.Reapplies) +
           L", still differs (read back " + std::to_wstring(item.LastFound) + L")";
  }
  return FormatItemTrace(ItemName(item), item.Written.Entry->GetId(), tail);
}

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

// Emptying the list also makes a later Report do nothing.
void SettleCheck::Cancel() {
  pending_ = false;
  items_.clear();
}

bool SettleCheck::Check() {
  if (!pending_) return false;
  // Read back everything pending first, then re-apply in the restore's order.
  std::vector<SettleItem*> drifted;
  for (SettleItem& item : items_) {
    if (item.Outcome != SettleOutcome::kPending) continue;
    OcItem& entry = *item.Written.Entry;
    if (!entry.ReadCurrent()) {
      Trace(L"Settle: " + FormatItemTrace(ItemName(item), entry.GetId(), L" read back failed"));
      item.Outcome = SettleOutcome::kUnreadable;
      continue;
    }
    item.LastFound = entry.GetCurrentValue();
    if (item.LastFound == item.Written.Value) {
      item.Outcome = SettleOutcome::kHeld;
      continue;
    }
    Trace(FormatSettleTrace(ItemName(item), entry.GetId(), item.LastFound, item.Written.Value));
    // Set once, so the report shows the first wrong value even after later checks find another.
    if (!item.Drifted) item.FirstFound = item.LastFound;
    item.Drifted = true;
    // With a limit of 2, an item differing at checks 1 and 2 is re-applied each time, and a
    // difference at check 3 ends it.
    if (item.Reapplies >= kSettleMaxReapplies) {
      item.Outcome = SettleOutcome::kStillDiffers;
      continue;
    }
    drifted.push_back(&item);
  }

  bool another = false;
  // A mode entry comes before its alternative in this order, so when both drifted, its re-apply
  // has already updated its current value if the read back worked.
  for (SettleItem* item : drifted) {
    const WrittenEntry& written = item->Written;
    // The restore wrote this alternative because the mode entry read a value
    // that selects it; a mode entry that reads otherwise now selects the
    // other one, which the restore did not write.
    if (written.SelectedBy != nullptr && (written.SelectedBy->GetCurrentValue() == 1) != written.NeedsModeOne) {
      item->ModeSelectsOther = true;
      item->Outcome = SettleOutcome::kStillDiffers;
      continue;
    }
    // The outcome stays pending, which is what makes the next Check read this item again.
    ++item->Reapplies;
    // Whatever the immediate read back says, the next check tells.
    written.Entry->ApplyValue(written.Value);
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

void SettleCheck::Report() const {
  if (items_.empty()) return;
  try {
    const SettleCounts counts = Counts();
    const std::wstring seconds = std::to_wstring(seconds_);
    if (counts.Reapplied == 0 && counts.StillDiffer == 0) {
      events::Report(events::EventId::kSettleHeld, {seconds, std::to_wstring(counts.Held)});
      return;
    }
    std::wstring lines;
    for (const SettleItem& item : items_) {
      if (!item.Drifted && item.Outcome != SettleOutcome::kUnreadable) continue;
      if (!lines.empty()) lines += L'\n';
      lines += ReportLine(item);
    }
    events::Report(events::EventId::kSettleChanged,
                   {seconds, std::to_wstring(counts.Held), std::to_wstring(counts.Reapplied),
                    std::to_wstring(counts.StillDiffer), lines});
  } catch (...) {  // no memory for the text: nothing to report
  }
}

}  // namespace railmind
