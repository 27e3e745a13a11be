// Fuzz target: the profile decoder of the tools, any bytes. Checks on every
// input: a profile taken is exactly its header and records, written back to
// the same bytes, and its table has a line per record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/ReaderChecks.h"
#include "tools/ProfileReader.h"

namespace {

void Require(bool condition, const char* what) {
  railmind::fuzzing::Require(condition, "ProfileFuzzer", what);
}

void PutWord(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  railmind::tools::ProfileContents contents;
  std::string error;
  if (!railmind::tools::ParseProfile(bytes, &contents, &error)) {
    Require(!error.empty(), "a refusal without a reason");
    return 0;
  }
  std::vector<uint8_t> again(contents.Signature.begin(), contents.Signature.end());
  PutWord(&again, contents.Version);
  PutWord(&again, static_cast<uint32_t>(contents.Records.size()));
  for (const auto& record : contents.Records) {
    PutWord(&again, record.ItemId);
    PutWord(&again, record.Value);
  }
  Require(again == bytes, "a profile that does not write back to its bytes");
  const std::string table = railmind::tools::FormatProfile(contents);
  size_t lines = 0;
  for (char c : table) lines += c == '\n';
  Require(lines == 3 + (contents.Records.empty() ? 0 : 1 + contents.Records.size()), "a table line per record");
  return 0;
}
