#include "outcome/PowerOutcome.h"

namespace railmind {

std::vector<const ItemRestore*> ResumeOutcome::Issues() const {
  std::vector<const ItemRestore*> issues;
  for (const ItemRestore& item : Items) {
    if (item.Outcome != ApplyOutcome::kWritten) issues.push_back(&item);
  }
  return issues;
}

bool ResumeOutcome::Whole() const {
  for (const ItemRestore& item : Items) {
    if (item.Outcome != ApplyOutcome::kWritten) return false;
  }
  return RatioWhole(Ratio);
}

bool SettleCheckOutcome::Changed() const {
  if (Result.Items.empty()) return false;
  return Result.Counts.Reapplied != 0 || Result.Counts.StillDiffer != 0;
}

std::vector<const SettleItemResult*> SettleCheckOutcome::NotHeld() const {
  std::vector<const SettleItemResult*> items;
  for (const SettleItemResult& item : Result.Items) {
    if (item.Drifted || item.Outcome == SettleOutcome::kUnreadable) items.push_back(&item);
  }
  return items;
}

bool RatioWhole(const RatioRestore& ratio) {
  if (!ratio.Part.TakesPart || ratio.Positions == 0) return true;
  return ratio.Written == ratio.Positions;
}

}  // namespace railmind
