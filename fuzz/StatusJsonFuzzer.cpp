// Fuzz target: the status file's JSON writer, texts of any wide characters
// (lone surrogates, values past U+10FFFF, controls, NUL), read back by
// railmind-ctl's reader. Checks on every input: the output is well-formed
// UTF-8 and valid JSON, and each text reads back as the writer's UTF-8 of it.
//
// Input: [flags u8] then the characters. Flags bit 0: 2-byte units (as a
// Windows build holds text) or 4-byte units (any value); bits 1-2: one to
// four texts, the characters shared out in order.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/ReaderChecks.h"
#include "status/JsonWriter.h"
#include "tools/JsonReader.h"
#include "tools/Utf8Text.h"

namespace {

void Require(bool condition, const char* what) {
  railmind::fuzzing::Require(condition, "StatusJsonFuzzer", what);
}

// What a reader gets back: the writer's UTF-8, a NUL written as U+FFFD.
std::string Expected(const std::wstring& text) {
  std::string out;
  for (char c : railmind::status::ToUtf8(text)) out += c == '\0' ? std::string("\xEF\xBF\xBD") : std::string(1, c);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const unsigned unit = (data[0] & 1) != 0 ? 2 : 4;
  const size_t count = 1 + ((data[0] >> 1) & 3);
  std::wstring all;
  for (size_t at = 1; at + unit <= size; at += unit) {
    uint32_t v = 0;
    for (unsigned i = 0; i < unit; ++i) v |= static_cast<uint32_t>(data[at + i]) << (8 * i);
    all.push_back(static_cast<wchar_t>(v));
  }
  std::vector<std::wstring> texts;
  const size_t share = all.size() / count;
  for (size_t i = 0; i < count; ++i)
    texts.push_back(all.substr(i * share, i + 1 == count ? std::wstring::npos : share));

  railmind::status::JsonWriter json;
  json.BeginObject();
  json.Key("name");
  json.Text(texts[0]);
  json.Key("texts");
  json.BeginArray();
  for (const std::wstring& text : texts) json.Text(text);
  json.EndArray();
  json.EndObject();
  const std::string& out = json.Output();

  Require(railmind::fuzzing::WellFormedUtf8(out, false), "output that is not UTF-8");
  railmind::tools::JsonValue value;
  std::string error;
  Require(railmind::tools::ParseJson(out, &value, &error), "output that does not read back");
  const railmind::tools::JsonValue* name = value.Find("name");
  const railmind::tools::JsonValue* list = value.Find("texts");
  Require(name != nullptr && name->text == Expected(texts[0]), "the name read back changed");
  Require(list != nullptr && list->items.size() == texts.size(), "the list read back changed");
  for (size_t i = 0; i < texts.size(); ++i) Require(list->items[i].text == Expected(texts[i]), "a text read back changed");
  return 0;
}
