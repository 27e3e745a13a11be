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
// Early and late lists are written whole; the mode list goes by position, with the mode entry at 0
// and its alternatives at 1 and 2.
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

// The table's numbers are unique, so the first match is the only one. Null means the item is not
// carried.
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

// The id prints as signed, so 0xFFFFFFFF shows as -1. Cutting last means a long name costs the end
// of the tail.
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

bool OcItem::Read(uint32_t* value) const { return ReadFirmwareValue(GetId(), value); }

void OcItem::Trace(const std::wstring& tail) const {
  platform::Service<platform::DebugOutput>::Get().WriteW(FormatItemTrace(Item->GetName(), GetId(), tail).c_str());
}

ApplyOutcome OcItem::Apply(uint32_t value, uint32_t* readBack) const {
  const uint32_t id = GetId();
  uint32_t ignored = 0;
  const AcpiApi& api = Acpi();
  if (!ReadFirmwareValue(id, &ignored) || api.AcpiSetItem == nullptr ||
      !RestoreWriteTaken(api.AcpiSetItem(id, value, kWriteModeRestore))) {
    Trace(L" Apply failed");
    return ApplyOutcome::kFailed;
  }
  Trace(L" Apply");
  uint32_t back = 0;
  if (!ReadFirmwareValue(id, &back)) {
    Trace(L" Apply failed");
    return ApplyOutcome::kFailed;
  }
  *readBack = back;
  if (back == value) return ApplyOutcome::kWritten;
  Trace(L" Apply: read back " + std::to_wstring(back) + L", expected " + std::to_wstring(value));
  return ApplyOutcome::kDiffers;
}

// String items keep their own text. Number values are multiplied by 1000 and cut toward zero, so
// 133.3336 gives 133333.6 and then "133333Khz".
std::wstring FreqItem::ValueText(uint32_t index) {
  BiosItemW& item = GetItem();
  if (KindOfId(item.GetId()) == ItemKind::kString) return item.IndexToString(index);
  const double khz = std::trunc(item.IndexToValue(index) * 1000.0);
  // Keep the conversion defined for values no int can hold.
  int whole = 0;
  // Both limits are tested before the cast because converting a double outside the range of int is
  // undefined. NaN fails both comparisons and is caught by the last test, so it shows as 0.
  if (khz >= static_cast<double>(std::numeric_limits<int>::max())) {
    whole = std::numeric_limits<int>::max();
  } else if (khz <= static_cast<double>(std::numeric_limits<int>::min())) {
    whole = std::numeric_limits<int>::min();
  } else if (!std::isnan(khz)) {
    whole = static_cast<int>(khz);
  }
  return std::to_wstring(whole) + L"Khz";
}

PowerItemManager::PowerItemManager(AcpiLoadResult* load, std::vector<ItemRead>* first) {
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
  std::vector<ItemRead> reads = Snapshot();
  if (first != nullptr) *first = std::move(reads);
}

// Takes ownership of the item; one that is null, not in the table or to be left alone by its
// attributes is dropped here. Appending keeps the traversal order, which decides the positions
// that Restore relies on in the mode list.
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

std::vector<const OcItem*> PowerItemManager::Entries() const {
  std::vector<const OcItem*> entries;
  for (const OcItemList* list : {&EarlyItems, &ModeItems, &LateItems}) {
    for (const auto& entry : *list) entries.push_back(entry.get());
  }
  return entries;
}

std::vector<ItemRead> PowerItemManager::Snapshot() const {
  std::vector<ItemRead> reads;
  for (const OcItemList* list : {&EarlyItems, &ModeItems, &LateItems}) {
    for (const auto& entry : *list) {
      uint32_t value = 0;
      const bool read = entry->Read(&value);
      // Every entry has its place, read or not: the restore matches them up
      // by it.
      reads.push_back({entry->GetId(), read, read ? value : 0, read ? BoardText(*entry, value) : std::wstring()});
    }
  }
  return reads;
}

RestoreCounts PowerItemManager::Restore(const railmind::Snapshot& snapshot, std::vector<ItemRestore>* items,
                                       std::vector<WrittenEntry>* written, std::vector<ItemRestore>* reread) const {
  RestoreCounts counts;
  // Each entry's place in the snapshot: early, mode, then late entries.
  auto place = [this](const OcItemList& list, size_t position) {
    size_t before = 0;
    if (&list != &EarlyItems) before += EarlyItems.size();
    if (&list == &LateItems) before += ModeItems.size();
    return before + position;
  };
  // What the entry holds after its write-back (kWritten, kDiffers); false
  // when nothing was read back.
  auto apply = [&counts, &snapshot, items, written](OcItem& entry, size_t at, uint32_t* holds = nullptr,
                                                     OcItem* selectedBy = nullptr, bool selectedSecond = false) {
    const ItemRead* read = snapshot.ReadOf(at, entry.GetId());
    ApplyOutcome outcome = ApplyOutcome::kSkipped;
    uint32_t expected = 0;
    uint32_t readBack = 0;
    if (read == nullptr) {
      platform::Service<platform::DebugOutput>::Get().WriteW(
          FormatItemTrace(entry.GetItem().GetName(), entry.GetId(), L" Apply skipped: not read at the snapshot")
              .c_str());
    } else {
      expected = read->Value;
      outcome = entry.Apply(expected, &readBack);
    }
    const bool took = outcome == ApplyOutcome::kWritten || outcome == ApplyOutcome::kDiffers;
    if (took && holds != nullptr) *holds = readBack;
    if (written != nullptr && took) {
      try {
        written->push_back({&entry, expected, selectedBy, selectedSecond});
      } catch (...) {  // only a later check loses the entry; the restore goes on
      }
    }
    if (items != nullptr) {
      try {
        items->push_back({entry.GetItem().GetName(), entry.GetId(), outcome, expected, readBack,
                          read != nullptr ? read->Text : std::wstring(), took ? BoardText(entry, readBack) : std::wstring()});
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
    return took;
  };

  for (size_t i = 0; i < EarlyItems.size(); ++i) apply(*EarlyItems[i], place(EarlyItems, i));

  auto at = [this](size_t position) -> OcItem* {
    return position < ModeItems.size() ? ModeItems[position].get() : nullptr;
  };
  if (OcItem* mode = at(0)) {
    uint32_t modeValue = 0;
    const bool wroteMode = apply(*mode, place(ModeItems, 0), &modeValue);
    if (HasAlternatives) {
      // The mode value the firmware holds picks which alternative is written;
      // the other is only re-read. Without the mode's read back it is read
      // now; a mode entry that cannot be read at all selects neither.
      const bool modeKnown = wroteMode || mode->Read(&modeValue);
      const bool second = ModeSelectsSecond(modeValue);
      const size_t alternativeAt = second ? 2 : 1;
      OcItem* alternative = at(alternativeAt);
      if (OcItem* other = modeKnown ? at(second ? 1 : 2) : nullptr) {
        uint32_t value = 0;
        const bool read = other->Read(&value);
        if (reread != nullptr) {
          try {
            const ItemRead* before = snapshot.ReadOf(place(ModeItems, second ? 1 : 2), other->GetId());
            const uint32_t expected = before != nullptr ? before->Value : 0;
            reread->push_back({other->GetItem().GetName(), other->GetId(),
                               read ? ApplyOutcome::kWritten : ApplyOutcome::kFailed, expected, value,
                               before != nullptr ? before->Text : std::wstring(),
                               read ? BoardText(*other, value) : std::wstring()});
          } catch (...) {  // only the report loses the entry; the restore goes on
          }
        }
      }
      if (!modeKnown) {
        // Neither alternative can be told to be the one in use.
        for (size_t position = 1; position <= 2; ++position) {
          OcItem* skipped = at(position);
          if (skipped == nullptr) continue;
          platform::Service<platform::DebugOutput>::Get().WriteW(
              FormatItemTrace(skipped->GetItem().GetName(), skipped->GetId(),
                              L" Apply skipped: the mode entry could not be read")
                  .c_str());
          ++counts.Skipped;
          if (items != nullptr) {
            try {
              const ItemRead* before = snapshot.ReadOf(place(ModeItems, position), skipped->GetId());
              items->push_back({skipped->GetItem().GetName(), skipped->GetId(), ApplyOutcome::kSkipped,
                                before != nullptr ? before->Value : 0, 0,
                                before != nullptr ? before->Text : std::wstring(), std::wstring()});
            } catch (...) {  // only the report loses the line; the restore goes on
            }
          }
        }
      } else if (alternative != nullptr) {
        apply(*alternative, place(ModeItems, alternativeAt), nullptr, mode, second);
      }
    }
  }

  for (size_t i = 0; i < LateItems.size(); ++i) apply(*LateItems[i], place(LateItems, i));
  platform::Service<platform::DebugOutput>::Get().WriteW(FormatRestoreSummary(counts).c_str());
  return counts;
}

}  // namespace railmind
