/*
 * Carries out the library's calls on one simulator folder, one at a time under a mutex. A call
 * starts a journal line, turns away bad arguments, sees that a board is loaded, and then runs a
 * lambda on a Transaction that holds the state. The lambda leaves its answer in the captured
 * result and its text in JournalLine, and sets Modified when it changed the state. A call that
 * stops outside the transaction writes its line through Refuse or, in Init, straight to the
 * folder.
 */
#include "sim/ovacpi/lib/Simulator.h"

#include "firmware/FirmwareVocabulary.h"
#include "sim/ovacpi/lib/ElementList.h"
#include "sim/ovacpi/lib/JsonFields.h"
#include "sim/ovacpi/lib/Records.h"

namespace railmind::ovacpi {

namespace {

// One journal line: "Entry key=value key=value ...".
class Line {
 public:
  explicit Line(const char* entry) : text_(entry) {}
  Line& Add(const char* key, uint32_t value) { return AddText(key, std::to_string(value)); }
  Line& AddId(const char* key, uint32_t value) { return AddText(key, Hex32(value)); }
  // Fields appear in the order they are added and are not quoted, so a value must be a single
  // word. A group call without a buffer gives "AcpiGGrp group=14 result=0 error=args".
  Line& AddText(const char* key, const std::string& value) {
    text_ += ' ';
    text_ += key;
    text_ += '=';
    text_ += value;
    return *this;
  }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

// Journals a call refused before it reached the board's state.
uint32_t Refuse(SimFolder& folder, Line& line, const char* errorWord) {
  // The line already holds the caller's own fields, such as the id, so a refused call can still be
  // matched to its item or group.
  folder.Journal(line.Add("result", 0).AddText("error", errorWord).Text());
  return kResultFailure;
}

}  // namespace

// A board already held is used as it stands; the file is read here only when there is none. The
// caller must hold mutex_.
bool Simulator::EnsureBoard(std::string* error) { return folder_.GetBoard() != nullptr || folder_.LoadBoard(error); }

int32_t Simulator::Init() {
  std::lock_guard<std::mutex> guard(mutex_);
  std::string error;
  // Loads even when a board is held, unlike EnsureBoard, so a changed board file takes effect on
  // the next Init.
  bool ok = folder_.LoadBoard(&error);
  if (ok) {
    // The transaction changes nothing; it is run to find out whether the state can be had. If it
    // fails, control falls to the same journal line as a failed load, so both read error=board.
    ok = folder_.Run([](Transaction& t) { t.JournalLine = "AcpiInit result=1"; }, &error);
    if (ok) return 1;
  }
  folder_.Journal(Line("AcpiInit").Add("result", 0).AddText("error", "board").Text());
  return 0;
}

uint32_t Simulator::GetItem(uint32_t id, uint32_t* value) {
  std::lock_guard<std::mutex> guard(mutex_);
  std::string error;
  Line line("AcpiGetItem");
  line.AddId("id", id);
  if (value == nullptr) return Refuse(folder_, line, "args");
  if (!EnsureBoard(&error)) return Refuse(folder_, line, "board");
  // The lambda keeps using this reference, and the mutex stops a concurrent Init from loading
  // another board meanwhile.
  const Board& board = *folder_.GetBoard();
  uint32_t result = kResultFailure;
  const bool ran = folder_.Run(
      [&](Transaction& t) {
        const BoardItem* item = board.FindItem(id);
        if (item == nullptr) {
          t.JournalLine = line.Add("result", 0).AddText("error", "unknown-id").Text();
          return;
        }
        // A board that drops a written value does so by the time it is read.
        if (ApplyDueReverts(board, &t.State, SimNowMs())) t.Modified = true;
        const bool ratio = board.IsRatioItem(id);
        // Taken after the due drops, since one of them may have moved the selector and the journal
        // should name the position that is really read.
        const uint32_t position = SelectedPosition(board, t.State);
        // Every way out for a known item goes through here, so result and journal agree. The value
        // is added only on success, because *value is not set before that.
        auto finish = [&](uint32_t r, const char* errorWord) {
          result = r;
          line.Add("result", r);
          if (CallSucceeded(r)) line.Add("value", *value);
          if (ratio) line.Add("position", position);
          if (errorWord != nullptr) line.AddText("error", errorWord);
          t.JournalLine = line.Text();
        };
        if (const Fault* fault = FindItemFault(board, t.State, FaultKind::kRead, id)) {
          bool fails = true;
          // With From at 3, the first two reads count 1 and 2 and pass, and the third and later
          // ones fail. With From at 1 every read fails, so no count is kept. Counts are per item,
          // even when the fault is on a group.
          if (fault->From > 1) {
            const uint32_t reads = ++t.State.Reads[id];
            t.Modified = true;
            fails = reads >= fault->From;
          }
          if (fails) return finish(fault->Result, "fault");
        }
        // Read into a local first, so a failed read leaves the caller's *value as it was.
        uint32_t current = 0;
        if (!ReadItemValue(board, t.State, *item, &current)) return finish(kResultFailure, "position");
        *value = current;
        finish(kResultSuccess, nullptr);
      },
      &error);
  // A failed Run returns 0 whatever the lambda had put in result.
  if (!ran) return Refuse(folder_, line, "state");
  return result;
}

uint32_t Simulator::SetItem(uint32_t id, uint32_t value, uint32_t mode) {
  std::lock_guard<std::mutex> guard(mutex_);
  std::string error;
  Line line("AcpiSetItem");
  line.AddId("id", id).Add("value", value).Add("mode", mode);
  if (!EnsureBoard(&error)) return Refuse(folder_, line, "board");
  const Board& board = *folder_.GetBoard();
  uint32_t result = kResultFailure;
  const bool ran = folder_.Run(
      [&](Transaction& t) {
        const bool ratio = board.IsRatioItem(id);
        const uint32_t position = SelectedPosition(board, t.State);
        // Declared ahead of finish, which captures it by reference. It stays null on each refusal,
        // so "kept" is journalled only for a write that was taken.
        const Fault* keep = nullptr;
        auto finish = [&](uint32_t r, const char* errorWord) {
          result = r;
          line.Add("result", r);
          if (keep != nullptr) line.Add("kept", keep->Kept);
          if (ratio) line.Add("position", position);
          if (errorWord != nullptr) line.AddText("error", errorWord);
          t.JournalLine = line.Text();
        };
        const BoardItem* item = board.FindItem(id);
        if (item == nullptr) return finish(kResultFailure, "unknown-id");
        if (mode != kWriteModeSet && mode != kWriteModeRestore) return finish(kResultFailure, "mode");
        if (!item->Usable()) return finish(kResultFailure, "unusable");
        // Checked before the range, so an item under a write fault answers with the fault's result
        // even for a value it could not hold, and nothing is stored.
        if (const Fault* fault = FindItemFault(board, t.State, FaultKind::kWrite, id)) {
          return finish(fault->Result, "fault");
        }
        std::string rangeError;
        if (!WriteItemValue(board, &t.State, *item, value, &rangeError)) return finish(kResultFailure, "range");
        // The write is taken, but the firmware settles on its own value.
        keep = FindItemFault(board, t.State, FaultKind::kKeep, id);
        // The caller's value has to pass the range check even though the kept one replaces it. If
        // the kept value does not fit the item, the caller's value stands and the journal shows no
        // "kept"; the call succeeds either way.
        if (keep != nullptr && !WriteItemValue(board, &t.State, *item, keep->Kept, &rangeError)) keep = nullptr;
        // The return value is not needed, as the write itself already marks the state modified.
        ArmRevert(&t.State, id, SimNowMs());
        t.Modified = true;
        finish(kResultSuccess, nullptr);
      },
      &error);
  if (!ran) return Refuse(folder_, line, "state");
  return result;
}

uint32_t Simulator::GetGroup(uint32_t group, void* buffer, uint32_t* size) {
  std::lock_guard<std::mutex> guard(mutex_);
  std::string error;
  Line line("AcpiGGrp");
  line.Add("group", group);
  if (buffer == nullptr || size == nullptr) return Refuse(folder_, line, "args");
  if (!EnsureBoard(&error)) return Refuse(folder_, line, "board");
  const Board& board = *folder_.GetBoard();
  uint32_t result = kResultFailure;
  const bool ran = folder_.Run(
      [&](Transaction& t) {
        const BoardGroup* found = board.FindGroup(group);
        if (found == nullptr) {
          t.JournalLine = line.Add("result", 0).AddText("error", "no-group").Text();
          return;
        }
        // Comes after the board lookup, so a group the board does not have is journalled as
        // "no-group" even with a fault set on it.
        if (const Fault* fault = FindGroupFault(t.State, FaultKind::kAbsent, group)) {
          result = fault->Result;
          t.JournalLine = line.Add("result", result).AddText("error", "fault").Text();
          return;
        }
        const auto list = BuildGroupList(*found);
        // size goes in as the buffer's capacity and comes back as the bytes used, or as the bytes
        // needed when the list does not fit. That is why both journal lines read *size after this
        // call.
        if (!CopyListOut(list, buffer, size)) {
          t.JournalLine = line.Add("result", 0).Add("size", *size).AddText("error", "capacity").Text();
          return;
        }
        result = kResultSuccess;
        t.JournalLine = line.Add("result", result)
                            .Add("count", static_cast<uint32_t>(found->Items.size()))
                            .Add("size", *size)
                            .Text();
      },
      &error);
  if (!ran) return Refuse(folder_, line, "state");
  return result;
}

uint32_t Simulator::CallMethod(const void* entryData, void* buffer, uint32_t* size) {
  std::lock_guard<std::mutex> guard(mutex_);
  std::string error;
  Line line("AcpiCallMethod");
  EntryData entry;
  // ReadEntryData also turns down null and data that is not from an entry element; the entry's
  // fields are meaningful only past this check.
  if (buffer == nullptr || size == nullptr || !ReadEntryData(entryData, &entry)) {
    return Refuse(folder_, line, "args");
  }
  line.Add("group", entry.Group).Add("entry", entry.Index).AddId("id", entry.Id);
  if (!EnsureBoard(&error)) return Refuse(folder_, line, "board");
  const Board& board = *folder_.GetBoard();
  uint32_t result = kResultFailure;
  const bool ran = folder_.Run(
      [&](Transaction& t) {
        // Group, index and id must all agree with the present board. An entry {14, 7, id} passes
        // only if group 14 has at least eight items and the one at index 7 carries that id; the
        // bound is tested before the indexing.
        const BoardGroup* group = board.FindGroup(entry.Group);
        // The board may have been reloaded since the list was made.
        if (group == nullptr || entry.Index >= group->Items.size() || group->Items[entry.Index].Id != entry.Id) {
          t.JournalLine = line.Add("result", 0).AddText("error", "entry").Text();
          return;
        }
        const BoardItem& item = group->Items[entry.Index];
        if (const Fault* fault = FindItemFault(board, t.State, FaultKind::kRecord, item.Id)) {
          result = fault->Result;
          t.JournalLine = line.Add("result", result).AddText("error", "fault").Text();
          return;
        }
        uint32_t current = 0;
        // The return value is not looked at: where GetItem fails with "position", the record is
        // still built, so the item can be listed while the selector stands on no position.
        ReadItemValue(board, t.State, item, &current);
        const auto record = BuildItemRecord(item, current);
        if (!CopyListOut(record, buffer, size)) {
          t.JournalLine = line.Add("result", 0).Add("size", *size).AddText("error", "capacity").Text();
          return;
        }
        result = kResultSuccess;
        t.JournalLine = line.Add("result", result).Add("size", *size).Text();
      },
      &error);
  if (!ran) return Refuse(folder_, line, "state");
  return result;
}

}  // namespace railmind::ovacpi
