#include "settings/CPURatioManager.h"

#include <algorithm>
#include <string>

#include "firmware/AcpiLibrary.h"
#include "firmware/BiosItemTraverser.h"
#include "platform/DebugOutput.h"

namespace railmind {
namespace {

// A fact the board gives once per process. A plain flag and value: only the
// main thread probes the board.
template <class T>
struct Memo {
  // A separate flag is needed because false and 0 are valid answers and could not mark a missing
  // one.
  bool Known = false;
  T Value{};

  template <class Probe>
  T Get(Probe probe) {
    if (!Known) {
      Value = probe();
      Known = true;
    }
    return Value;
  }
};

struct BoardFacts {
  Memo<uint32_t> RatioPositions;
  Memo<bool> Item257Usable;
  Memo<bool> Item258Usable;
};

BoardFacts& Facts() {
  static BoardFacts facts;
  return facts;
}

// Whether group 14 holds item `itemNumber` with the leave-alone bit clear.
bool ProbeItemUsable(uint32_t itemNumber) {
  InitAcpiLibrary();
  BiosItemTraverserW traverser;
  if (!traverser.Open(kPowerItemGroup)) return false;
  for (; !traverser.IsEnd(); traverser.Next()) {
    std::unique_ptr<BiosItemW> item = traverser.CreateItem();
    // The first item with this number settles the answer; later ones are not looked at.
    if (ItemNumber(item->GetId()) == itemNumber) return !LeaveAlone(item->GetAttributes());
  }
  return false;
}

// The answer stays 1 when the group cannot be opened, holds no selector or gives no item object
// for it.
uint32_t ProbeRatioPositionCount() {
  uint32_t result = 1;
  BiosItemTraverserA traverser;
  if (!traverser.Open(kRatioGroup)) return result;
  while (!traverser.IsEnd()) {
    // Comparing ids first means that an item object is created only for the selector.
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

uint32_t GetRatioPositionCount() { return Facts().RatioPositions.Get(ProbeRatioPositionCount); }

bool RatioItemUsable() {
  // 257 is walked for only when 258 is not usable.
  return Facts().Item258Usable.Get([] { return ProbeItemUsable(258); }) ||
         Facts().Item257Usable.Get([] { return ProbeItemUsable(257); });
}

void ResetBoardFactsForTesting() { Facts() = BoardFacts{}; }

CPURatioManager::CPURatioManager(std::vector<PositionRead>* first) {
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
  std::vector<PositionRead> reads = Snapshot();
  if (first != nullptr) *first = std::move(reads);
}

CPURatioManager::~CPURatioManager() = default;

uint32_t CPURatioManager::GetRatioItemId() const { return RatioItem ? RatioItem->GetId() : 0; }

// Although const, this changes the firmware's selector, which stays at `position` afterwards.
bool CPURatioManager::TryReadRatio(uint32_t position, uint32_t& value) const {
  if (!RatioItem) return false;
  const AcpiApi& api = Acpi();
  if (api.AcpiGetItem == nullptr) return false;
  SetItemValue(kRatioSelectorId, position);
  // Reading into a local keeps a failed call from touching `value`, which may be a saved entry.
  uint32_t read = 0;
  if (!CallSucceeded(api.AcpiGetItem(RatioItem->GetId(), &read))) return false;
  value = read;
  return true;
}

// A 0 from here may be a real value or a failed read; TryReadRatio tells them apart.
uint32_t CPURatioManager::ReadRatio(uint32_t position) const {
  uint32_t value = 0;
  TryReadRatio(position, value);
  return value;
}

std::vector<PositionRead> CPURatioManager::Snapshot() const {
  std::vector<PositionRead> positions(PositionCount);
  for (uint32_t i = 0; i < PositionCount; ++i) positions[i].Read = TryReadRatio(i, positions[i].Value);
  return positions;
}

uint32_t CPURatioManager::Restore(const std::vector<PositionRead>& positions) const {
  // Positions the library took a write for; nothing is read back.
  uint32_t written = 0;
  RestorePositions(positions, &written);
  const std::wstring summary = L"CPU ratio restore: " + std::to_wstring(written) + L" positions written";
  platform::Service<platform::DebugOutput>::Get().WriteW(summary.c_str());
  return written;
}

void CPURatioManager::RestorePositions(const std::vector<PositionRead>& positions, uint32_t* written) const {
  if (!RatioItem || PositionCount == 0) return;
  const AcpiApi& api = Acpi();
  if (api.AcpiSetItem == nullptr) return;
  const uint32_t ratioId = RatioItem->GetId();
  // A reading of another manager's count writes only the positions both know.
  const uint32_t count = std::min<uint32_t>(PositionCount, static_cast<uint32_t>(positions.size()));
  if (count == 0) return;
  for (uint32_t i = 0; i < count; ++i) {
    if (!positions[i].Read) continue;
    SetItemValue(kRatioSelectorId, i);
    if (RestoreWriteTaken(api.AcpiSetItem(ratioId, positions[i].Value, kWriteModeRestore))) ++*written;
  }
  const uint32_t last = PositionCount - 1;
  if (last >= count || !positions[last].Read) return;
  SetItemValue(kRatioSelectorId, kActiveRatioSelector);
  api.AcpiSetItem(ratioId, positions[last].Value, kWriteModeRestore);
}

}  // namespace railmind
