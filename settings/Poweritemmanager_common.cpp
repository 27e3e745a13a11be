#include "settings/Poweritemmanager_common.h"

#include <cmath>
#include <limits>

#include "events/Events.h"
#include "firmware/AcpiLibrary.h"
#include "firmware/BiosItemTraverser.h"
#include "firmware/FirmwareVocabulary.h"
#include "firmware/UnlockedBox.h"
#include "platform/DebugOutput.h"
#include "settings/ItemValueText.h"

namespace railmind {
namespace {

enum class EntryClass { kOc, kFreq };
enum class EntryList { kEarly, kMode, kLate };

struct SelectionRule {
  uint16_t ItemNumber;
  EntryClass Class;
  EntryList List;
};

// Which item numbers are carried, as which entry, in which list.
constexpr SelectionRule kSelection[] = {
    {32, EntryClass::kOc, EntryList::kEarly},  {33, EntryClass::kOc, EntryList::kEarly},
    {34, EntryClass::kOc, EntryList::kMode},   {35, EntryClass::kOc, EntryList::kMode},
    {36, EntryClass::kOc, EntryList::kEarly},  {37, EntryClass::kFreq, EntryList::kMode},
    {38, EntryClass::kOc, EntryList::kEarly},  {39, EntryClass::kOc, EntryList::kEarly},
    {40, EntryClass::kOc, EntryList::kEarly},  {41, EntryClass::kOc, EntryList::kEarly},
    {42, EntryClass::kOc, EntryList::kEarly},  {43, EntryClass::kOc, EntryList::kEarly},
    {44, EntryClass::kOc, EntryList::kEarly},  {45, EntryClass::kOc, EntryList::kEarly},
    {46, EntryClass::kOc, EntryList::kLate},   {47, EntryClass::kOc, EntryList::kLate},
    {48, EntryClass::kFreq, EntryList::kLate}, {49, EntryClass::kFreq, EntryList::kLate},
    {50, EntryClass::kOc, EntryList::kLate},   {51, EntryClass::kOc, EntryList::kLate},
    {52, EntryClass::kOc, EntryList::kLate},   {53, EntryClass::kOc, EntryList::kLate},
    {64, EntryClass::kOc, EntryList::kEarly},  {66, EntryClass::kFreq, EntryList::kEarly},
    {80, EntryClass::kOc, EntryList::kEarly},  {81, EntryClass::kOc, EntryList::kEarly},
    {82, EntryClass::kOc, EntryList::kLate},   {83, EntryClass::kOc, EntryList::kEarly},
    {96, EntryClass::kOc, EntryList::kEarly},
};

// The item number whose presence adds the alternatives to the mode entry.
constexpr uint16_t kAlternativeItemNumber = 35;

const SelectionRule* FindRule(uint32_t id) {
  const uint32_t number = ItemNumber(id);
  for (const SelectionRule& rule : kSelection) {
    if (rule.ItemNumber == number) return &rule;
  }
  return nullptr;
}

bool ReadFirmwareValue(uint32_t id, uint32_t* value) {
  const AcpiApi& api = Acpi();
  if (api.AcpiGetItem == nullptr) return false;
  *value = 0;
  return CallSucceeded(api.AcpiGetItem(id, value));
}

}  // namespace

std::wstring FormatItemTrace(const std::wstring& name, uint32_t id, const std::wstring& tail) {
  std::wstring text = name;
  text += L'(';
  text += std::to_wstring(static_cast<int32_t>(id));
  text += L')';
  text += tail;
  if (text.size() > kTraceChars) text.resize(kTraceChars);
  return text;
}

std::wstring FormatApplyTrace(const std::wstring& name, uint32_t id) { return FormatItemTrace(name, id, L" Apply"); }

std::wstring FormatRestoreSummary(const RestoreCounts& counts) {
  return L"Restore: " + std::to_wstring(counts.Written) + L" written, " + std::to_wstring(counts.Differ) +
         L" differ, " + std::to_wstring(counts.Failed) + L" failed, " + std::to_wstring(counts.Skipped) + L" skipped";
}

OcItem::OcItem(std::unique_ptr<BiosItemW> item) : Item(std::move(item)) {}

OcItem::~OcItem() = default;

uint32_t OcItem::GetId() const { return Item->GetId(); }

std::wstring OcItem::ValueText(uint32_t index) { return Item->IndexToString(index); }

bool OcItem::Read() {
  uint32_t value = 0;
  if (!ReadFirmwareValue(GetId(), &value)) return false;
  SavedValue = value;
  CurrentValue = value;
  EverRead = true;
  return true;
}

bool OcItem::Apply() {
  const ApplyOutcome outcome = ApplyChecked();
  return outcome == ApplyOutcome::kWritten || outcome == ApplyOutcome::kDiffers;
}

bool OcItem::ReadCurrent() {
  uint32_t value = 0;
  if (!ReadFirmwareValue(GetId(), &value)) return false;
  CurrentValue = value;
  return true;
}

ApplyOutcome OcItem::ApplyValue(uint32_t value) {
  SavedValue = value;
  return ApplyChecked();
}

ApplyOutcome OcItem::ApplyChecked() {
  const uint32_t id = GetId();
  auto trace = [&](const std::wstring& tail) {
    platform::Service<platform::DebugOutput>::Get().WriteW(FormatItemTrace(Item->GetName(), id, tail).c_str());
  };
  if (!EverRead) {
    trace(L" Apply skipped: never read");
    return ApplyOutcome::kSkipped;
  }
  uint32_t ignored = 0;
  const AcpiApi& api = Acpi();
  if (!ReadFirmwareValue(id, &ignored) || api.AcpiSetItem == nullptr ||
      !RestoreWriteTaken(api.AcpiSetItem(id, SavedValue, kWriteModeRestore))) {
    trace(L" Apply failed");
    return ApplyOutcome::kFailed;
  }
  trace(L" Apply");
  // The read back replaces SavedValue, so keep what was written to compare.
  const uint32_t written = SavedValue;
  if (!Read()) {
    trace(L" Apply failed");
    return ApplyOutcome::kFailed;
  }
  if (CurrentValue == written) return ApplyOutcome::kWritten;
  trace(L" Apply: read back " + std::to_wstring(CurrentValue) + L", expected " + std::to_wstring(written));
  return ApplyOutcome::kDiffers;
}

std::wstring FreqItem::ValueText(uint32_t index) {
  BiosItemW& item = GetItem();
  if (KindOfId(item.GetId()) == ItemKind::kString) return item.IndexToString(index);
  const double khz = std::trunc(item.IndexToValue(index) * 1000.0);
  // Keep the conversion defined for values no int can hold.
  int whole = 0;
  if (khz >= static_cast<double>(std::numeric_limits<int>::max())) {
    whole = std::numeric_limits<int>::max();
  } else if (khz <= static_cast<double>(std::numeric_limits<int>::min())) {
    whole = std::numeric_limits<int>::min();
  } else if (!std::isnan(khz)) {
    whole = static_cast<int>(khz);
  }
  return std::to_wstring(whole) + L"Khz";
}

PowerItemManager::PowerItemManager(AcpiLoadResult* load) {
  InitAcpiLibrary(load);
  {
    BiosItemTraverserW traverser;
    if (!traverser.Open(kPowerItemGroup)) {
      // Without the library the group cannot be asked for: its own event
      // has told why.
      if (IsAcpiBound()) events::Report(events::EventId::kNoPowerGroup);
      ShowUnlockedBoxW(L"This model does not supports Voltara Power Control", L"Voltara Power Control");
      return;
    }
    while (!traverser.IsEnd()) {
      Select(traverser.CreateItem());
      traverser.Next();
    }
  }
  Snapshot();
}

void PowerItemManager::Select(std::unique_ptr<BiosItemW> item) {
  if (!item) return;
  const SelectionRule* rule = FindRule(item->GetId());
  if (rule == nullptr || LeaveAlone(item->GetAttributes())) return;
  std::unique_ptr<OcItem> entry = rule->Class == EntryClass::kFreq
                                      ? std::unique_ptr<OcItem>(new FreqItem(std::move(item)))
                                      : std::make_unique<OcItem>(std::move(item));
  switch (rule->List) {
    case EntryList::kEarly:
      EarlyItems.push_back(std::move(entry));
      break;
    case EntryList::kMode:
      ModeItems.push_back(std::move(entry));
      break;
    case EntryList::kLate:
      LateItems.push_back(std::move(entry));
      break;
  }
  if (rule->ItemNumber == kAlternativeItemNumber) HasAlternatives = true;
}

void PowerItemManager::Snapshot(std::vector<ItemRead>* reads) {
  for (const OcItemList* list : {&EarlyItems, &ModeItems, &LateItems}) {
    for (const auto& entry : *list) {
      const bool read = entry->Read();
      if (reads == nullptr) continue;
      try {
        const uint32_t value = read ? entry->GetCurrentValue() : 0;
        reads->push_back({entry->GetId(), read, value, read ? BoardText(*entry, value) : std::wstring()});
      } catch (...) {  // only the report loses the entry; the snapshot goes on
      }
    }
  }
}

RestoreCounts PowerItemManager::Restore(std::vector<ItemRestore>* items, std::vector<WrittenEntry>* written,
                                       std::vector<ItemRestore>* reread) {
  RestoreCounts counts;
  auto apply = [&counts, items, written](OcItem& entry, OcItem* selectedBy = nullptr, bool selectedSecond = false) {
    // Kept before the write: a read back replaces the saved value.
    const uint32_t expected = entry.GetSavedValue();
    const ApplyOutcome outcome = entry.ApplyChecked();
    if (written != nullptr && (outcome == ApplyOutcome::kWritten || outcome == ApplyOutcome::kDiffers)) {
      try {
        written->push_back({&entry, expected, selectedBy, selectedSecond});
      } catch (...) {  // only a later check loses the entry; the restore goes on
      }
    }
    if (items != nullptr) {
      try {
        const uint32_t readBack = entry.GetCurrentValue();
        items->push_back({entry.GetItem().GetName(), entry.GetId(), outcome, expected, readBack,
                          BoardText(entry, expected), BoardText(entry, readBack)});
      } catch (...) {  // only the report loses the line; the restore goes on
      }
    }
    switch (outcome) {
      case ApplyOutcome::kDiffers:
        ++counts.Differ;
        ++counts.Written;
        break;
      case ApplyOutcome::kWritten:
        ++counts.Written;
        break;
      case ApplyOutcome::kFailed:
        ++counts.Failed;
        break;
      case ApplyOutcome::kSkipped:
        ++counts.Skipped;
        break;
    }
  };

  for (const auto& entry : EarlyItems) apply(*entry);

  auto at = [this](size_t position) -> OcItem* {
    return position < ModeItems.size() ? ModeItems[position].get() : nullptr;
  };
  if (OcItem* mode = at(0)) {
    apply(*mode);
    if (HasAlternatives) {
      // The mode value picks which alternative is written; the other is only re-read.
      const bool second = ModeSelectsSecond(mode->GetCurrentValue());
      OcItem* alternative = at(second ? 2 : 1);
      if (OcItem* other = at(second ? 1 : 2)) {
        const bool read = other->Read();
        if (reread != nullptr) {
          try {
            const uint32_t value = other->GetCurrentValue();
            reread->push_back({other->GetItem().GetName(), other->GetId(),
                               read ? ApplyOutcome::kWritten : ApplyOutcome::kFailed, other->GetSavedValue(), value,
                               BoardText(*other, other->GetSavedValue()), read ? BoardText(*other, value) : std::wstring()});
          } catch (...) {  // only the report loses the entry; the restore goes on
          }
        }
      }
      if (alternative != nullptr) apply(*alternative, mode, second);
    }
  }

  for (const auto& entry : LateItems) apply(*entry);
  platform::Service<platform::DebugOutput>::Get().WriteW(FormatRestoreSummary(counts).c_str());
  return counts;
}

}  // namespace railmind
