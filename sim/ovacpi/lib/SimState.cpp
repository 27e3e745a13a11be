/*
 * Holds the rules for the simulator's state: item values, ratio positions, faults and read counts.
 * ResetValues builds the values from the board, and ParseState lays a state file over those
 * defaults. The ratio item is special: it has one value per selector position and an active value
 * in Values, and ReadItemValue and WriteItemValue choose between them by the selector's current
 * value. Reverts work in two stages: ArmRevert sets a due time, and a later ApplyDueReverts call
 * writes the value. Nothing here takes a lock or touches a file.
 */
#include "sim/ovacpi/lib/SimState.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "firmware/FirmwareVocabulary.h"
#include "sim/ovacpi/lib/JsonFields.h"

namespace railmind::ovacpi {

using nlohmann::json;

// These names are the "kind" texts of the state file, so changing one makes existing files with
// that fault fail to parse.
const char* FaultKindName(FaultKind kind) {
  switch (kind) {
    case FaultKind::kWrite:
      return "write";
    case FaultKind::kRecord:
      return "record";
    case FaultKind::kAbsent:
      return "absent";
    case FaultKind::kKeep:
      return "keep";
    case FaultKind::kRevert:
      return "revert";
    // Leaves the switch for the final return, which also gives the function a result for a value
    // outside the enum.
    case FaultKind::kRead:
      break;
  }
  return "read";
}

// Inverts FaultKindName by trying each kind, so the spelling lives in one place. A new kind must
// be added to this list too, or a saved fault of that kind cannot be loaded.
bool ParseFaultKind(const std::string& name, FaultKind* kind) {
  for (FaultKind k : {FaultKind::kRead, FaultKind::kWrite, FaultKind::kRecord, FaultKind::kAbsent, FaultKind::kKeep,
                      FaultKind::kRevert}) {
    if (name == FaultKindName(k)) {
      *kind = k;
      return true;
    }
  }
  return false;
}

// Touches values and ratio positions only; faults and read counts survive. The number of default
// positions also fixes how many positions exist, which ParseState and the position checks below
// rely on.
void ResetValues(const Board& board, SimState* state) {
  state->Values.clear();
  for (uint32_t id : board.ItemIds()) state->Values[id] = board.FindItem(id)->DefaultValue;
  const BoardItem* ratio = board.RatioItem();
  state->RatioPositions = ratio ? ratio->DefaultPositions : std::vector<uint32_t>();
}

SimState DefaultState(const Board& board) {
  SimState state;
  ResetValues(board, &state);
  return state;
}

namespace {

// Steps by one and wraps: with count 4, 1 becomes 2 and 3 becomes 0. A count below 2 has no other
// value to offer, and 0 would divide by zero.
uint32_t NextValue(uint32_t value, uint32_t count) { return count < 2 ? value : (value + 1) % count; }

}  // namespace

// Moves each value on by one, so whatever has at least two choices ends up different. The item
// lookup is not checked for null: Values must hold only ids of this board, which ResetValues and
// ParseState ensure.
void ScrambleValues(const Board& board, SimState* state) {
  for (auto& [id, value] : state->Values) {
    const BoardItem* item = board.FindItem(id);
    // The selector's 255 is no position; it moves to position 0.
    value = (id == kRatioSelectorId && value == kActiveRatioSelector) ? 0 : NextValue(value, item->ValueCount());
  }
  if (const BoardItem* ratio = board.RatioItem()) {
    for (auto& value : state->RatioPositions) value = NextValue(value, ratio->ValueCount());
  }
}

std::string StateToJson(const SimState& state) {
  json root = json::object();
  json values = json::object();
  // JSON object keys must be strings, so ids become hex texts, which ParseIdMap turns back into
  // numbers.
  for (const auto& [id, value] : state.Values) values[Hex32(id)] = value;
  root["values"] = values;
  root["ratioPositions"] = state.RatioPositions;
  json faults = json::array();
  for (const auto& fault : state.Faults) {
    json node = json::object();
    node["kind"] = FaultKindName(fault.Kind);
    if (fault.OnGroup) {
      node["group"] = fault.Target;
    } else {
      node["item"] = Hex32(fault.Target);
    }
    if (fault.Kind == FaultKind::kRead) node["from"] = fault.From;
    if (fault.Kind == FaultKind::kKeep) node["kept"] = fault.Kept;
    if (fault.Kind == FaultKind::kRevert) {
      // A revert keeps its target value in Kept, the same field a keep fault uses, but the file
      // calls it "to".
      node["to"] = fault.Kept;
      node["delayMs"] = fault.DelayMs;
      node["always"] = fault.Always;
      // The due time is absolute and saved, so a revert armed in one process can fire in another.
      node["due"] = fault.DueAtMs;
      node["spent"] = fault.Spent;
    }
    node["result"] = fault.Result;
    faults.push_back(node);
  }
  root["faults"] = faults;
  json reads = json::object();
  for (const auto& [id, count] : state.Reads) reads[Hex32(id)] = count;
  root["reads"] = reads;
  return root.dump(2) + "\n";
}

namespace {

// Fills *fault as it goes, so after a failure it may be half set; ParseState passes a local and
// drops it. The error returns use the comma operator: the message is assigned, then false is
// returned.
bool ParseFault(const json& node, Fault* fault, std::string* error) {
  // A node that is not an object takes end(), so it fails the test below with the same message as
  // a missing kind.
  auto kind = node.is_object() ? node.find("kind") : node.end();
  if (kind == node.end() || !kind->is_string() || !ParseFaultKind(kind->get<std::string>(), &fault->Kind)) {
    return *error = "a fault needs a \"kind\": read, write, record, absent, keep or revert", false;
  }
  auto group = node.find("group");
  auto item = node.find("item");
  // When both are given, "group" wins and "item" is ignored.
  if (group != node.end()) {
    fault->OnGroup = true;
    if (!ReadU32(*group, &fault->Target)) return *error = "a fault's \"group\" must be a number", false;
  } else if (item != node.end()) {
    if (!ReadU32(*item, &fault->Target)) return *error = "a fault's \"item\" must be an item id", false;
  } else {
    return *error = "a fault needs an \"item\" or a \"group\"", false;
  }
  if (fault->Kind == FaultKind::kAbsent && !fault->OnGroup) return *error = "only a group can be absent", false;
  if (fault->Kind == FaultKind::kKeep) {
    if (fault->OnGroup) return *error = "only an item can keep a value", false;
    auto kept = node.find("kept");
    if (kept == node.end() || !ReadU32(*kept, &fault->Kept)) {
      return *error = "a keep fault needs the \"kept\" value", false;
    }
  }
  if (fault->Kind == FaultKind::kRevert) {
    if (fault->OnGroup) return *error = "only an item can revert", false;
    auto to = node.find("to");
    auto delay = node.find("delayMs");
    if (to == node.end() || !ReadU32(*to, &fault->Kept) || delay == node.end() || !ReadU32(*delay, &fault->DelayMs)) {
      return *error = "a revert fault needs \"to\" and \"delayMs\"", false;
    }
    // These three are optional: a missing one or one of the wrong type keeps the Fault's default
    // and is not an error.
    if (auto always = node.find("always"); always != node.end() && always->is_boolean()) fault->Always = *always;
    if (auto spent = node.find("spent"); spent != node.end() && spent->is_boolean()) fault->Spent = *spent;
    if (auto due = node.find("due"); due != node.end() && due->is_number_unsigned()) {
      fault->DueAtMs = due->get<uint64_t>();
    }
  }
  if (auto from = node.find("from"); from != node.end()) {
    if (!ReadU32(*from, &fault->From) || fault->From == 0) return *error = "a fault's \"from\" counts from 1", false;
  }
  if (auto result = node.find("result"); result != node.end()) {
    // A fault stands for a failing call, so a result that counts as success is refused.
    if (!ReadU32(*result, &fault->Result) || CallSucceeded(fault->Result)) {
      return *error = "a fault's \"result\" must be a number with bit 0 clear", false;
    }
  }
  return true;
}

// An absent field is fine and leaves *out as it was. Keys may be decimal or hex, so "16" and
// "0x10" name the same id and the later one in key order wins.
bool ParseIdMap(const json& node, const char* field, std::map<uint32_t, uint32_t>* out, std::string* error) {
  auto it = node.find(field);
  if (it == node.end()) return true;
  if (!it->is_object()) return *error = std::string("\"") + field + "\" must be an object", false;
  for (const auto& [key, value] : it->items()) {
    int64_t id = 0;
    uint32_t v = 0;
    // The id is range-checked as 64 bits before the cast; otherwise 0x100000001 would silently
    // become id 1.
    if (!ParseIntegerText(key, &id) || id < 0 || id > 0xFFFFFFFFll || !ReadU32(value, &v)) {
      return *error = std::string("\"") + field + "\" holds a bad entry \"" + key + "\"", false;
    }
    (*out)[static_cast<uint32_t>(id)] = v;
  }
  return true;
}

}  // namespace

// Works on a local result and moves it out at the end, so *state is unchanged on failure. Board
// items that the file does not list keep their defaults.
bool ParseState(const std::string& text, const Board& board, SimState* state, std::string* error) {
  // With exceptions turned off, bad text gives a discarded value, which the next line tests.
  const json root = json::parse(text, nullptr, false);
  if (root.is_discarded() || !root.is_object()) return *error = "the state file is not a JSON object", false;
  SimState result = DefaultState(board);
  std::map<uint32_t, uint32_t> values;
  if (!ParseIdMap(root, "values", &values, error) || !ParseIdMap(root, "reads", &result.Reads, error)) return false;
  for (const auto& [id, value] : values) {
    const BoardItem* item = board.FindItem(id);
    // Ids the board does not have are dropped, so a file written for another board can still load
    // and Values keeps to board ids.
    if (item == nullptr) continue;
    if (!board.ValueValid(*item, value)) {
      *error = "the state holds value " + std::to_string(value) + " for item " + Hex32(id) + ", out of its range";
      return false;
    }
    result.Values[id] = value;
  }
  if (auto positions = root.find("ratioPositions"); positions != root.end()) {
    const BoardItem* ratio = board.RatioItem();
    if (!positions->is_array() || ratio == nullptr || positions->size() != result.RatioPositions.size()) {
      return *error = "the state's \"ratioPositions\" do not match the board's selector positions", false;
    }
    for (size_t i = 0; i < positions->size(); ++i) {
      uint32_t v = 0;
      if (!ReadU32((*positions)[i], &v) || !board.ValueValid(*ratio, v)) {
        return *error = "the state's ratio position " + std::to_string(i) + " is out of range", false;
      }
      result.RatioPositions[i] = v;
    }
  }
  if (auto faults = root.find("faults"); faults != root.end()) {
    if (!faults->is_array()) return *error = "\"faults\" must be an array", false;
    for (const auto& node : *faults) {
      Fault fault;
      if (!ParseFault(node, &fault, error)) return false;
      // ParseFault has no board to check against, so the range of the stored value is tested here.
      // A fault on an item the board lacks passes.
      if (fault.Kind == FaultKind::kKeep || fault.Kind == FaultKind::kRevert) {
        const BoardItem* item = board.FindItem(fault.Target);
        if (item != nullptr && !board.ValueValid(*item, fault.Kept)) {
          *error = "the state keeps value " + std::to_string(fault.Kept) + " for item " + Hex32(fault.Target) +
                   ", out of its range";
          return false;
        }
      }
      result.Faults.push_back(fault);
    }
  }
  *state = std::move(result);
  return true;
}

// Wall-clock time, because due times are saved and compared across processes and restarts, where a
// steady clock's start may differ.
uint64_t SimNowMs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

// Starts the countdown of every revert on this item: at 1000 with a delay of 250 it falls due at
// 1250. Arming one that is still pending moves its due time later. True means the state has
// changed.
bool ArmRevert(SimState* state, uint32_t id, uint64_t nowMs) {
  bool changed = false;
  for (Fault& fault : state->Faults) {
    if (fault.Kind != FaultKind::kRevert || fault.OnGroup || fault.Target != id) continue;
    // A revert that has fired is not armed again unless it is marked Always.
    if (fault.Spent && !fault.Always) continue;
    fault.DueAtMs = nowMs + fault.DelayMs;
    // Zero means "not armed", so a due time of 0 is moved to 1.
    if (fault.DueAtMs == 0) fault.DueAtMs = 1;
    changed = true;
  }
  return changed;
}

// No timer runs: a revert takes effect at the first call at or after its due time. One due at 1250
// stays pending at 1249 and fires at 1250. Reverts that are due together apply in list order, so
// the last one for an item wins.
bool ApplyDueReverts(const Board& board, SimState* state, uint64_t nowMs) {
  bool changed = false;
  for (Fault& fault : state->Faults) {
    if (fault.Kind != FaultKind::kRevert || fault.DueAtMs == 0 || fault.DueAtMs > nowMs) continue;
    const BoardItem* item = board.FindItem(fault.Target);
    std::string ignored;
    // Goes through WriteItemValue, so for the ratio item the value lands in the position selected
    // at this moment. A refused write or unknown item changes no value, but the fault still counts
    // as spent.
    if (item != nullptr) WriteItemValue(board, state, *item, fault.Kept, &ignored);
    fault.DueAtMs = 0;
    fault.Spent = true;
    changed = true;
  }
  return changed;
}

// A fault on the item itself comes before one on a group holding it; among equals the first in the
// list wins. The pointer refers into state.Faults, so it is good only until that vector changes.
const Fault* FindItemFault(const Board& board, const SimState& state, FaultKind kind, uint32_t id) {
  for (const auto& fault : state.Faults) {
    if (fault.Kind == kind && !fault.OnGroup && fault.Target == id) return &fault;
  }
  for (uint32_t group : board.GroupsHolding(id)) {
    if (const Fault* fault = FindGroupFault(state, kind, group)) return fault;
  }
  return nullptr;
}

const Fault* FindGroupFault(const SimState& state, FaultKind kind, uint32_t group) {
  for (const auto& fault : state.Faults) {
    if (fault.Kind == kind && fault.OnGroup && fault.Target == group) return &fault;
  }
  return nullptr;
}

// The result may be kActiveRatioSelector, which is not an index, so callers must test for it
// before using RatioPositions. A board without a selector always uses position 0.
uint32_t SelectedPosition(const Board& board, const SimState& state) {
  if (board.Selector() == nullptr) return 0;
  auto it = state.Values.find(kRatioSelectorId);
  return it == state.Values.end() ? 0 : it->second;
}

// With ratio positions {5, 7, 9}, selector 1 reads 7, kActiveRatioSelector reads the ratio item's
// entry in Values, and 3 gives false. *value is not touched on false.
bool ReadItemValue(const Board& board, const SimState& state, const BoardItem& item, uint32_t* value) {
  if (board.IsRatioItem(item.Id)) {
    const uint32_t position = SelectedPosition(board, state);
    if (position == kActiveRatioSelector) {
      *value = state.Values.at(item.Id);
      return true;
    }
    if (position >= state.RatioPositions.size()) return false;
    *value = state.RatioPositions[position];
    return true;
  }
  auto it = state.Values.find(item.Id);
  if (it == state.Values.end()) return false;
  *value = it->second;
  return true;
}

// Takes the position from the caller, so any position can be written without moving the selector.
// Both checks come before the first write, so a refusal leaves the state as it was.
bool WriteRatioPosition(const Board& board, SimState* state, uint32_t position, uint32_t value, std::string* error) {
  const BoardItem* ratio = board.RatioItem();
  if (ratio == nullptr) return *error = "the board has no ratio item", false;
  if (!board.ValueValid(*ratio, value)) {
    *error = "value " + std::to_string(value) + " is out of range (the ratio item has " +
             std::to_string(ratio->ValueCount()) + " values)";
    return false;
  }
  if (position == kActiveRatioSelector) {
    state->Values[ratio->Id] = value;
    return true;
  }
  if (position >= state->RatioPositions.size()) {
    return *error = "position " + std::to_string(position) + " does not exist", false;
  }
  state->RatioPositions[position] = value;
  return true;
}

bool WriteItemValue(const Board& board, SimState* state, const BoardItem& item, uint32_t value, std::string* error) {
  // Must come before the plain write: storing to Values directly would change the active ratio and
  // not the selected position. Writing the selector itself takes the plain path and so redirects
  // later ratio reads and writes.
  if (board.IsRatioItem(item.Id)) {
    return WriteRatioPosition(board, state, SelectedPosition(board, *state), value, error);
  }
  if (!board.ValueValid(item, value)) {
    *error = "value " + std::to_string(value) + " is out of range (item " + Hex32(item.Id) + " has " +
             std::to_string(item.ValueCount()) + " values)";
    return false;
  }
  state->Values[item.Id] = value;
  return true;
}

}  // namespace railmind::ovacpi
