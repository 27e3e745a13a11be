/*
 * Turns the JSON text of a status file into the lines shown to a person, and maps what was found
 * to an exit code. SummariseStatus parses the text, then reads the required fields through one
 * Fields object whose first failure sticks; later reads give empty values, so the code reads on
 * and tests Failed() at a few points before it relies on them or hands out a result. Parts that
 * may be absent are looked up with Find, which records no failure. The lines gather in a local
 * string that reaches the caller in one step at the end, passed through TerminalSafe.
 */
#include "tools/StatusSummary.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "tools/JsonReader.h"
#include "tools/Utf8Text.h"

namespace railmind::tools {
namespace {

using Kind = JsonValue::Kind;

// Reads the fields a summary needs, refusing a file that lacks one.
class Fields {
 public:
  explicit Fields(std::string* error) : error_(error) {}

  // Once a read has failed, each later call returns null at once, so *error keeps the first
  // reason. A null `object` counts as a missing field, which lets the result of one Get go
  // unchecked into the next.
  const JsonValue* Get(const JsonValue* object, const char* key, Kind kind, bool nullable = false) {
    if (failed_) return nullptr;
    const JsonValue* value = object != nullptr ? object->Find(key) : nullptr;
    // With `nullable`, a JSON null comes back as a value of kind kNull, not as a null pointer, so
    // the caller still has to look at the kind.
    if (value != nullptr && (value->kind == kind || (nullable && value->kind == Kind::kNull))) return value;
    failed_ = true;
    *error_ = std::string("field \"") + key + "\" missing or of the wrong kind";
    return nullptr;
  }
  // Gives "" both for a JSON null and for a failed read; only Failed() tells them apart.
  std::string Text(const JsonValue* object, const char* key) {
    const JsonValue* value = Get(object, key, Kind::kText, true);
    return value != nullptr && value->kind == Kind::kText ? value->text : std::string();
  }
  // Takes no JSON null: that fails the read like a missing field, and 0 is returned.
  int64_t Integer(const JsonValue* object, const char* key) {
    const JsonValue* value = Get(object, key, Kind::kInteger);
    return value != nullptr ? value->integer : 0;
  }
  bool Failed() const { return failed_; }

 private:
  std::string* error_;
  bool failed_ = false;
};

// "NAME(ID)", the id as a signed decimal as in the program's traces.
std::string ItemHead(Fields& f, const JsonValue& item) {
  const int64_t id = f.Integer(&item, "id");
  // The id is cut to its low 32 bits and read as signed: 4294967295 in the file shows as -1.
  return f.Text(&item, "name") + "(" + std::to_string(static_cast<int32_t>(static_cast<uint32_t>(id))) + ")";
}

// Characters a UTF-8 text takes on a terminal (one per code point).
size_t Width(const std::string& text) {
  size_t width = 0;
  for (unsigned char c : text) width += (c & 0xC0) != 0x80 ? 1 : 0;
  return width;
}

// "41 (0.800)", "41" without a text, "-" without a value.
std::string ValueCell(const JsonValue& row, const char* key) {
  // Find, not Fields: a row without this value gets a "-" and does not fail the whole summary.
  const JsonValue* value = row.Find(key);
  if (value == nullptr || value->kind != Kind::kInteger) return "-";
  std::string cell = std::to_string(value->integer);
  const JsonValue* text = row.Find((std::string(key) + "Text").c_str());
  if (text != nullptr && text->kind == Kind::kText && !text->text.empty()) cell += " (" + text->text + ")";
  return cell;
}

// The last cycle's rows by id, when the file has them for the resume at `time`.
const JsonValue* CycleRow(const JsonValue& root, const std::string& time, int64_t id) {
  const JsonValue* cycle = root.Find("lastCycle");
  if (cycle == nullptr || cycle->kind != Kind::kObject) return nullptr;
  const JsonValue* cycleTime = cycle->Find("time");
  const JsonValue* rows = cycle->Find("items");
  // A cycle from another resume is turned away here, or its texts would stand beside values they
  // do not belong to.
  if (cycleTime == nullptr || cycleTime->text != time || rows == nullptr || rows->kind != Kind::kArray) return nullptr;
  for (const JsonValue& row : rows->items) {
    const JsonValue* rowId = row.Find("id");
    if (rowId != nullptr && rowId->kind == Kind::kInteger && rowId->integer == id) return &row;
  }
  return nullptr;
}

// " (0.800)" when the last cycle gives a text for `key` of item `id`.
std::string TextOf(const JsonValue& root, const std::string& time, int64_t id, const char* key) {
  const JsonValue* row = CycleRow(root, time, id);
  const JsonValue* text = row != nullptr ? row->Find((std::string(key) + "Text").c_str()) : nullptr;
  return text != nullptr && text->kind == Kind::kText && !text->text.empty() ? " (" + text->text + ")" : "";
}

// The last cycle as one table, a "*" before each row that did not come back.
std::string ItemTable(Fields& f, const JsonValue& root) {
  const JsonValue* cycle = root.Find("lastCycle");
  // An absent field is taken like a null one, so a file without it still gives a summary.
  if (cycle == nullptr || cycle->kind == Kind::kNull) return "Items of the last resume: none recorded yet\n";
  const JsonValue* rows = f.Get(cycle, "items", Kind::kArray);
  const std::string time = f.Text(cycle, "time");
  const int64_t count = f.Integer(cycle, "itemCount");
  // After a failed read `rows` may be null, so this has to come before the loop.
  if (f.Failed()) return std::string();
  // Row 0 is the heading, so it takes part in the widths; each later row must have the same eight
  // cells, as `widths` is sized from this one.
  std::vector<std::vector<std::string>> table = {
      {"", "item id", "name", "at suspend", "written", "read back", "settle check", "outcome"}};
  size_t notBack = 0;
  for (const JsonValue& row : rows->items) {
    const std::string outcome = f.Text(&row, "outcome");
    // Other outcomes, "skipped" among them, are marked and counted as not back.
    const bool back = outcome == "came back" || outcome == "read back only";
    notBack += back ? 0 : 1;
    char id[16];
    std::snprintf(id, sizeof(id), "0x%08X", static_cast<unsigned>(f.Integer(&row, "id")));
    std::string settle = f.Text(&row, "settle");
    if (settle.empty()) settle = "-";
    if (settle == "still differs") settle += ": " + ValueCell(row, "settleFound");
    std::string shown = outcome == "skipped" ? "not read before the sleep, not written" : outcome;
    table.push_back({back ? "" : "*", id, f.Text(&row, "name"), ValueCell(row, "suspend"), ValueCell(row, "written"),
                     ValueCell(row, "readBack"), settle, shown});
  }
  if (f.Failed()) return std::string();
  std::vector<size_t> widths(table[0].size(), 0);
  for (const auto& line : table) {
    for (size_t c = 0; c < line.size(); ++c) widths[c] = std::max(widths[c], Width(line[c]));
  }
  std::string out = "Items of the last resume " + time + ": " + std::to_string(count) + ", " +
                    std::to_string(notBack) + " did not come back (marked *)\n";
  for (const auto& line : table) {
    std::string text = " ";
    for (size_t c = 0; c < line.size(); ++c) {
      // One space before the first two cells keeps the mark next to the id; the others get two.
      text += (c < 2 ? " " : "  ") + line[c];
      // The width is the column's largest, so the subtraction cannot go below zero; the last cell
      // needs no padding.
      if (c + 1 < line.size()) text.append(widths[c] - Width(line[c]), ' ');
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out += text + "\n";
  }
  // The file may list fewer rows than it counts: 40 counted with 32 listed gives "... and 8 more".
  // The number marked above covers the listed rows only.
  if (count > static_cast<int64_t>(rows->items.size())) {
    out += "  ... and " + std::to_string(count - static_cast<int64_t>(rows->items.size())) + " more\n";
  }
  return out;
}

}  // namespace

// Reads the format, then the start, the settings, the last resume and at the end the optional
// table. *summary is left alone on failure, and *error is set on each way out with false.
bool SummariseStatus(const std::string& json, std::string* summary, std::string* error,
                     const SummaryOptions& options) {
  JsonValue root;
  std::string why;
  if (!ParseJson(json, &root, &why)) {
    *error = "not JSON: " + why;
    return false;
  }
  Fields f(error);
  if (root.kind != Kind::kObject) {
    *error = "not a JSON object";
    return false;
  }
  // Checked before the other fields, so a file of another format is refused for its format and not
  // for a field it happens to lack.
  const int64_t format = f.Integer(&root, "format");
  if (f.Failed()) return false;
  if (format != 1) {
    *error = "format " + std::to_string(format) + " is not known to this railmind-ctl";
    return false;
  }
  std::string out;
  const std::string state = f.Text(&root, "state");
  std::string stateText = state;
  if (state == "suspended") stateText += " since " + f.Text(&root, "lastSuspend");
  // A file is replaced only while Railmind runs: without one running, its
  // state is the last the ended Railmind wrote, not what holds now.
  if (options.running) {
    out += "Railmind " + f.Text(&root, "version") + ", started " + f.Text(&root, "started") + ", " + stateText + "\n";
  } else {
    out += "Railmind " + f.Text(&root, "version") + ", last seen " + stateText + ", started " + f.Text(&root, "started") +
           "\n";
  }
  // Until the start sequence has finished only what it has looked up so far is known.
  const bool starting = state == "starting";
  const std::string unknown = options.running ? "not yet known" : "not known (Railmind ended while starting)";
  const JsonValue* install = f.Get(&root, "installFolder", Kind::kObject);
  const std::string folder = f.Text(install, "path");
  const std::string registryKey = f.Text(install, "registryKey");
  const int64_t registryStatus = f.Integer(install, "registryStatus");
  // Only when both are empty does the starting case count as not looked up; a key without a folder
  // is shown with "(none)".
  if (starting && folder.empty() && registryKey.empty()) {
    out += "Install folder: " + unknown + "\n";
  } else {
    out += "Install folder: " + (folder.empty() ? std::string("(none)") : folder) + "  [" + registryKey;
    out += registryStatus == 0 ? std::string("]\n") : ", error " + std::to_string(registryStatus) + "]\n";
  }
  const JsonValue* library = f.Get(&root, "library", Kind::kObject);
  const std::string libraryResult = f.Text(library, "result");
  const int64_t libraryError = f.Integer(library, "error");
  const std::string libraryPath = f.Text(library, "path");
  if (starting && libraryResult.empty()) {
    out += "Library: " + unknown + "\n";
  } else {
    out += "Library: " + libraryResult;
    if (libraryError != 0) out += " (error " + std::to_string(libraryError) + ")";
    if (!libraryPath.empty()) out += ", " + libraryPath;
    out += "\n";
  }
  const JsonValue* power = f.Get(&root, "powerItems", Kind::kObject);
  const JsonValue* items = f.Get(power, "items", Kind::kArray);
  const int64_t powerCount = f.Integer(power, "count");
  // A 0 while starting is taken as not counted yet; in any other state it is printed as 0.
  out += "Power items carried: " + (starting && powerCount == 0 ? unknown : std::to_string(powerCount)) + "\n";
  if (items != nullptr) {
    // Their names, a few to a line.
    std::string line;
    for (const JsonValue& item : items->items) {
      const std::string name = f.Text(&item, "name");
      // Lengths are in bytes and leave out the ", ": with 95 in the line a name of 5 still joins,
      // one of 6 starts a new line. A single name over 100 gets a line of its own, as an empty
      // line is not flushed.
      if (!line.empty() && line.size() + name.size() > 100) {
        out += "  " + line + ",\n";
        line.clear();
      }
      line += (line.empty() ? "" : ", ") + name;
    }
    if (!line.empty()) out += "  " + line + "\n";
  }
  const JsonValue* ratio = f.Get(&root, "cpuRatio", Kind::kObject);
  const std::string ratioReason = f.Text(ratio, "reason");
  out += "CPU ratio: " + (starting && ratioReason.empty() ? unknown : ratioReason) + "\n";
  // Each setting and where it came from (files of older versions have none).
  if (root.Find("settings") != nullptr) {
    // The field may be absent, but one that is there and not an array fails the summary.
    const JsonValue* settings = f.Get(&root, "settings", Kind::kArray);
    if (settings != nullptr && !settings->items.empty()) out += "Settings:\n";
    for (const JsonValue& setting : settings != nullptr ? settings->items : std::vector<JsonValue>()) {
      out += "  " + f.Text(&setting, "name") + " = " + std::to_string(f.Integer(&setting, "value")) + " (" +
             f.Text(&setting, "source") + ")\n";
    }
  }

  const JsonValue* resumes = f.Get(&root, "resumes", Kind::kArray);
  const int64_t resumeCount = f.Integer(&root, "resumeCount");
  // `resumes` is null after a failed read, so no use of it may move above this line.
  if (f.Failed()) return false;
  if (resumes->items.empty()) {
    out += "No resume yet\n";
  } else {
    // The last element is taken as the newest resume, so the list has to run from old to new.
    const JsonValue& last = resumes->items.back();
    out += "Resumes: " + std::to_string(resumeCount) + " (the last " + std::to_string(resumes->items.size()) +
           " kept)\n";
    const bool whole = f.Get(&last, "whole", Kind::kBool) != nullptr && last.Find("whole")->boolean;
    out += "Last resume " + f.Text(&last, "time") + ": " + (whole ? "everything came back" : "NOT everything came back") +
           "\n";
    out += "  " + std::to_string(f.Integer(&last, "written")) + " written, " + std::to_string(f.Integer(&last, "differ")) +
           " differ, " + std::to_string(f.Integer(&last, "failed")) + " failed, " +
           std::to_string(f.Integer(&last, "skipped")) + " skipped; CPU ratio " + f.Text(&last, "cpuRatio") + "\n";
    const JsonValue* issues = f.Get(&last, "issues", Kind::kArray);
    if (issues != nullptr) {
      for (const JsonValue& issue : issues->items) {
        const std::string outcome = f.Text(&issue, "outcome");
        // The board's texts of the values, where the last cycle's table has them.
        const std::string resumeTime = f.Text(&last, "time");
        const int64_t id = f.Integer(&issue, "id");
        // TextOf adds nothing when the last cycle has another time or no row for the id, leaving
        // the bare number.
        const std::string written =
            std::to_string(f.Integer(&issue, "written")) + TextOf(root, resumeTime, id, "written");
        out += "  " + ItemHead(f, issue);
        if (outcome == "differs") {
          // Asked for in this branch only, so an issue with another outcome may lack it.
          const JsonValue* readBack = f.Get(&issue, "readBack", Kind::kInteger);
          out += ": expected " + written + ", read back " +
                 std::to_string(readBack != nullptr ? readBack->integer : 0) + TextOf(root, resumeTime, id, "readBack");
        } else if (outcome == "skipped") {
          out += ": not read before the sleep, not written";
        } else {
          out += ": expected " + written + ", failed";
        }
        out += "\n";
      }
      const int64_t issueCount = f.Integer(&last, "issueCount");
      // `issues` can be a shortened list: 12 counted with 10 listed gives "... and 2 more".
      if (issueCount > static_cast<int64_t>(issues->items.size())) {
        out += "  ... and " + std::to_string(issueCount - static_cast<int64_t>(issues->items.size())) + " more\n";
      }
    }
    const JsonValue* locks = f.Get(&last, "lockEvents", Kind::kArray);
    if (locks != nullptr) {
      for (const JsonValue& lock : locks->items) {
        out += "  Firmware lock: " + f.Text(&lock, "outcome") + " (" + f.Text(&lock, "sequence") + ")\n";
      }
    }
    const JsonValue* settle = f.Get(&last, "settle", Kind::kText, true);
    if (settle != nullptr && settle->kind == Kind::kText) out += "  Settle check: " + settle->text + "\n";
  }
  // Files of earlier versions have no such field.
  const JsonValue* unannounced = root.Find("unannouncedSleeps");
  if (unannounced != nullptr) {
    const int64_t count = f.Integer(unannounced, "count");
    const JsonValue* last = f.Get(unannounced, "last", Kind::kObject, true);
    // With a count of 0 or a null `last` nothing is printed, though both fields must still be
    // there.
    if (count > 0 && last != nullptr && last->kind == Kind::kObject) {
      out += "Sleeps not announced by the system: " + std::to_string(count) + "; the last seen " +
             f.Text(last, "time") + " at " + f.Text(last, "seenAt") + ", about " +
             std::to_string(f.Integer(last, "seconds")) + " s: " + f.Text(last, "outcome") + "\n";
    }
  }
  if (options.items) out += ItemTable(f, root);
  // Covers the reads since the last check, whose failures left zeros and empty texts in `out`.
  if (f.Failed()) return false;
  *summary = TerminalSafe(out);  // its names and texts come from the file
  return true;
}

int StatusExitCode(bool running, StatusFileState file) {
  if (!running) return 3;
  // kNotValid breaks out to the return below, which also serves a value outside the enum.
  switch (file) {
    case StatusFileState::kShown:
      return 0;
    case StatusFileState::kMissing:
      return kExitNoStatusFile;
    case StatusFileState::kNotValid:
      break;
  }
  return kExitStatusNotValid;
}

std::string StatusJsonForTerminal(const std::string& json) {
  // In a valid file a carriage return is only white space between values,
  // and DEL and the C1 controls stand only inside text, where their escapes
  // mean the same.
  std::string lines;
  lines.reserve(json.size());
  for (char c : json)
    if (c != '\r') lines.push_back(c);
  return TerminalSafe(lines);
}

}  // namespace railmind::tools
