// Fuzz target: the report's reading of a library file (PE or ELF headers and
// the names it exports), any bytes, never loaded. Checks on every input: a
// file read or refused names a format only of the four it knows, and an
// export name never runs past the file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/ReaderChecks.h"
#include "tools/LibraryFile.h"

namespace {

void Require(bool condition, const char* what) {
  railmind::fuzzing::Require(condition, "LibraryFileFuzzer", what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  railmind::tools::LibraryFacts facts;
  std::string error;
  const bool read = railmind::tools::ReadLibraryFacts(bytes, &facts, &error);
  Require(read || !error.empty(), "a refusal without a reason");
  Require(facts.Format.empty() || facts.Format == "PE32" || facts.Format == "PE32+" || facts.Format == "ELF32" ||
              facts.Format == "ELF64",
          "an unknown format");
  Require(facts.Format.empty() || !facts.Machine.empty(), "a format without its machine");
  for (const std::string& name : facts.Exports) {
    Require(name.size() <= 256 && name.size() < size, "an export name longer than the file allows");
    Require(name.find('\0') == std::string::npos, "an export name past its terminator");
  }
  return 0;
}
