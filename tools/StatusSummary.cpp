#include "tools/StatusSummary.h"

#include <cstdint>

#include "tools/JsonReader.h"
#include "tools/Utf8Text.h"

namespace railmind::tools {
namespace {

using Kind = JsonValue::Kind;

// Reads the fields a summary needs, refusing a file that lacks one.
class Fields {
 public:
  explicit Fields(std::string* error) : error_(error) {}

  const JsonValue* Get(const JsonValue* object, const char* key, Kind kind, bool nullable = false) {
    if (failed_) return nullptr;
    const JsonValue* value = object != nullptr ? object->Find(key) : nullptr;
    if (value != nullptr && (value->kind == kind || (nullable && value->kind == Kind::kNull))) return value;
    failed_ = true;
    *error_ = std::string("field \"") + key + "\" missing or of the wrong kind";
    return nullptr;
  }
  std::string Text(const JsonValue* object, const char* key) {
    const JsonValue* value = Get(object, key, Kind::kText, true);
    return value != nullptr && value->kind == Kind::kText ? value->text : std::string();
  }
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
  return f.Text(&item, "name") + "(" + std::to_string(static_cast<int32_t>(static_cast<uint32_t>(id))) + ")";
}

}  // namespace

bool SummariseStatus(const std::string& json, std::string* summary, std::string* error) {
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
  const int64_t format = f.Integer(&root, "format");
  if (f.Failed()) return false;
  if (format != 1) {
    *error = "format " + std::to_string(format) + " is not known to this railmind-ctl";
    return false;
  }
  std::string out;
  const std::string state = f.Text(&root, "state");
  out += "Railmind " + f.Text(&root, "version") + ", started " + f.Text(&root, "started") + ", " + state;
  if (state == "suspended") out += " since " + f.Text(&root, "lastSuspend");
  out += "\n";
  const JsonValue* install = f.Get(&root, "installFolder", Kind::kObject);
  const std::string folder = f.Text(install, "path");
  out += "Install folder: " + (folder.empty() ? std::string("(none)") : folder) + "  [" + f.Text(install, "registryKey");
  const int64_t registryStatus = f.Integer(install, "registryStatus");
  out += registryStatus == 0 ? std::string("]\n") : ", error " + std::to_string(registryStatus) + "]\n";
  const JsonValue* library = f.Get(&root, "library", Kind::kObject);
  out += "Library: " + f.Text(library, "result");
  const int64_t libraryError = f.Integer(library, "error");
  if (libraryError != 0) out += " (error " + std::to_string(libraryError) + ")";
  const std::string libraryPath = f.Text(library, "path");
  if (!libraryPath.empty()) out += ", " + libraryPath;
  out += "\n";
  const JsonValue* power = f.Get(&root, "powerItems", Kind::kObject);
  const JsonValue* items = f.Get(power, "items", Kind::kArray);
  out += "Power items carried: " + std::to_string(f.Integer(power, "count")) + "\n";
  if (items != nullptr) {
    // Their names, a few to a line.
    std::string line;
    for (const JsonValue& item : items->items) {
      const std::string name = f.Text(&item, "name");
      if (!line.empty() && line.size() + name.size() > 100) {
        out += "  " + line + ",\n";
        line.clear();
      }
      line += (line.empty() ? "" : ", ") + name;
    }
    if (!line.empty()) out += "  " + line + "\n";
  }
  const JsonValue* ratio = f.Get(&root, "cpuRatio", Kind::kObject);
  out += "CPU ratio: " + f.Text(ratio, "reason") + "\n";
  // Each setting and where it came from (files of older versions have none).
  if (root.Find("settings") != nullptr) {
    const JsonValue* settings = f.Get(&root, "settings", Kind::kArray);
    if (settings != nullptr && !settings->items.empty()) out += "Settings:\n";
    for (const JsonValue& setting : settings != nullptr ? settings->items : std::vector<JsonValue>()) {
      out += "  " + f.Text(&setting, "name") + " = " + std::to_string(f.Integer(&setting, "value")) + " (" +
             f.Text(&setting, "source") + ")\n";
    }
  }

  const JsonValue* resumes = f.Get(&root, "resumes", Kind::kArray);
  const int64_t resumeCount = f.Integer(&root, "resumeCount");
  if (f.Failed()) return false;
  if (resumes->items.empty()) {
    out += "No resume yet\n";
  } else {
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
        const std::string written = std::to_string(f.Integer(&issue, "written"));
        out += "  " + ItemHead(f, issue);
        if (outcome == "differs") {
          const JsonValue* readBack = f.Get(&issue, "readBack", Kind::kInteger);
          out += ": expected " + written + ", read back " + std::to_string(readBack != nullptr ? readBack->integer : 0);
        } else if (outcome == "skipped") {
          out += ": never read, not written";
        } else {
          out += ": expected " + written + ", failed";
        }
        out += "\n";
      }
      const int64_t issueCount = f.Integer(&last, "issueCount");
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
    if (count > 0 && last != nullptr && last->kind == Kind::kObject) {
      out += "Sleeps not announced by the system: " + std::to_string(count) + "; the last seen " +
             f.Text(last, "time") + " at " + f.Text(last, "seenAt") + ", about " +
             std::to_string(f.Integer(last, "seconds")) + " s: " + f.Text(last, "outcome") + "\n";
    }
  }
  if (f.Failed()) return false;
  *summary = TerminalSafe(out);  // its names and texts come from the file
  return true;
}

int StatusExitCode(bool running, StatusFileState file) {
  if (!running) return 3;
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
