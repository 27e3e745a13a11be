// Fuzz target: railmind-ctl's reading of a status file, any bytes, through
// the JSON reader, the summary and what `status --json` prints. Checks on
// every input: every text the reader hands back is well-formed UTF-8 without
// a NUL, and nothing that reaches the terminal holds a control character
// (the C0 controls but newline and tab, DEL, the C1 controls); printed JSON
// reads back as the same value.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/ReaderChecks.h"
#include "tools/JsonReader.h"
#include "tools/StatusSummary.h"
#include "tools/Utf8Text.h"

namespace {

using railmind::tools::JsonValue;

void Require(bool condition, const char* what) {
  railmind::fuzzing::Require(condition, "StatusFileFuzzer", what);
}

// Nothing a terminal would act on.
bool ShowsNoControl(const std::string& text) {
  size_t at = 0;
  char32_t c = 0;
  while (at < text.size()) {
    if (!railmind::tools::DecodeUtf8(text, &at, &c)) return false;
    if ((c < 0x20 && c != '\n' && c != '\t') || (c >= 0x7F && c <= 0x9F)) return false;
  }
  return true;
}

void CheckTexts(const JsonValue& value) {
  Require(railmind::fuzzing::WellFormedUtf8(value.text, true), "a text that is not UTF-8 or holds a NUL");
  for (const JsonValue& item : value.items) CheckTexts(item);
  for (const auto& member : value.members) {
    Require(railmind::fuzzing::WellFormedUtf8(member.first, true), "a key that is not UTF-8 or holds a NUL");
    CheckTexts(member.second);
  }
}

bool Same(const JsonValue& a, const JsonValue& b) {
  if (a.kind != b.kind || a.boolean != b.boolean || a.integer != b.integer || a.text != b.text ||
      a.items.size() != b.items.size() || a.members.size() != b.members.size()) {
    return false;
  }
  for (size_t i = 0; i < a.items.size(); ++i)
    if (!Same(a.items[i], b.items[i])) return false;
  for (size_t i = 0; i < a.members.size(); ++i)
    if (a.members[i].first != b.members[i].first || !Same(a.members[i].second, b.members[i].second)) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  JsonValue value;
  std::string error;
  const bool parsed = railmind::tools::ParseJson(input, &value, &error);
  if (parsed) CheckTexts(value);
  std::string summary;
  std::string why;
  const bool summarised = railmind::tools::SummariseStatus(input, &summary, &why);
  Require(!summarised || parsed, "a summary of what is not JSON");
  if (!summarised) {
    Require(!why.empty(), "a refusal without a reason");
    Require(ShowsNoControl(why), "a control character in the reason");
    return 0;
  }
  Require(ShowsNoControl(summary), "a control character in the summary");
  const std::string printed = railmind::tools::StatusJsonForTerminal(input);
  Require(ShowsNoControl(printed), "a control character in the printed JSON");
  JsonValue again;
  Require(railmind::tools::ParseJson(printed, &again, &error), "printed JSON that does not read back");
  Require(Same(value, again), "printed JSON that reads back as another value");
  return 0;
}
