#include "settings/CPURatioManager.h"

#include <string>

#include "firmware/AcpiLibrary.h"
#include "firmware/BiosItemTraverser.h"
#include "platform/DebugOutput.h"

namespace railmind {
namespace {

// A plain flag and value: only the main thread probes the board.
struct PositionCountMemo {
  bool Known = false;
  uint32_t Count = 0;
};

PositionCountMemo& Memo() {
  static PositionCountMemo memo;
  return memo;
}

uint32_t ProbeRatioPositionCount() {
  uint32_t result = 1;
  BiosItemTraverserA traverser;
  if (!traverser.Open(kRatioGroup)) return result;
  while (!traverser.IsEnd()) {
    if (ItemNumber(traverser.CurrentId()) == ItemNumber(kRatioSelectorId)) {
      std::unique_ptr<BiosItemA> selector = traverser.CreateItem();
      if (selector) result = selector->GetIndexCount();
      break;
    }
    traverser.Next();
  }
  traverser.Close();
  return result;
}

}  // namespace

uint32_t GetRatioPositionCount() {
  PositionCountMemo& memo = Memo();
  if (!memo.Known) {
    memo.Count = ProbeRatioPositionCount();
    memo.Known = true;
  }
  return memo.Count;
}

void ResetRatioPositionCountForTesting() { Memo() = PositionCountMemo{}; }

CPURatioManager::CPURatioManager() {
  InitAcpiLibrary();
  {
    BiosItemTraverserW traverser;
    if (!traverser.Open(kRatioGroup)) return;
    State = RatioState::kNoUsableItem;
    while (!traverser.IsEnd()) {
      std::unique_ptr<BiosItemW> item = traverser.CreateItem();
      if (item && ItemNumber(item->GetId()) == kRatioItemNumber) {
        RatioItem = std::move(item);
        break;
      }
      traverser.Next();
    }
  }
  if (!RatioItem || LeaveAlone(RatioItem->GetAttributes())) return;

  const uint32_t count = GetRatioPositionCount();
  // Position 255 would collide with the final selector value.
  if (count > kMaxRatioPositions) {
    State = RatioState::kTooManyPositions;
    return;
  }
  State = RatioState::kActive;
  PositionCount = count;
  SavedValues.assign(PositionCount, 0);
  EverRead.assign(PositionCount, 0);
  for (uint32_t i = 0; i < PositionCount; ++i) ReadPosition(i);
}

CPURatioManager::~CPURatioManager() = default;

uint32_t CPURatioManager::GetRatioItemId() const { return RatioItem ? RatioItem->GetId() : 0; }

bool CPURatioManager::TryReadRatio(uint32_t position, uint32_t& value) const {
  if (!RatioItem) return false;
  const AcpiApi& api = Acpi();
  if (api.AcpiGetItem == nullptr) return false;
  SetItemValue(kRatioSelectorId, position);
  uint32_t read = 0;
  if (!CallSucceeded(api.AcpiGetItem(RatioItem->GetId(), &read))) return false;
  value = read;
  return true;
}

uint32_t CPURatioManager::ReadRatio(uint32_t position) const {
  uint32_t value = 0;
  TryReadRatio(position, value);
  return value;
}

void CPURatioManager::ReadPosition(uint32_t position) {
  if (TryReadRatio(position, SavedValues[position])) EverRead[position] = 1;
}

void CPURatioManager::Snapshot() {
  for (uint32_t i = 0; i < PositionCount; ++i) ReadPosition(i);
}

uint32_t CPURatioManager::Restore() {
  // Positions the library took a write for; nothing is read back.
  uint32_t written = 0;
  RestorePositions(&written);
  const std::wstring summary = L"CPU ratio restore: " + std::to_wstring(written) + L" positions written";
  platform::Service<platform::DebugOutput>::Get().WriteW(summary.c_str());
  return written;
}

void CPURatioManager::RestorePositions(uint32_t* written) {
  if (!RatioItem || PositionCount == 0) return;
  const AcpiApi& api = Acpi();
  if (api.AcpiSetItem == nullptr) return;
  const uint32_t ratioId = RatioItem->GetId();
  for (uint32_t i = 0; i < PositionCount; ++i) {
    if (!EverRead[i]) continue;
    SetItemValue(kRatioSelectorId, i);
    if (RestoreWriteTaken(api.AcpiSetItem(ratioId, SavedValues[i], kWriteModeRestore))) ++*written;
  }
  const uint32_t last = PositionCount - 1;
  if (!EverRead[last]) return;
  SetItemValue(kRatioSelectorId, kActiveRatioSelector);
  api.AcpiSetItem(ratioId, SavedValues[last], kWriteModeRestore);
}

}  // namespace railmind
