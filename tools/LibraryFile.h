// What a library file is, read from its bytes without loading it: its
// format and machine (PE or ELF) and the names it exports. For the bug
// report, which must never load the board maker's library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace railmind::tools {

struct LibraryFacts {
  std::string Format;   // "PE32", "PE32+", "ELF32", "ELF64"
  std::string Machine;  // "i386 (0x14c)", "x86-64 (0x8664)", ...
  std::vector<std::string> Exports;
};

// False with the reason in *error when `bytes` are no PE or ELF library this
// reader understands (every offset is checked against the file's size).
bool ReadLibraryFacts(const std::string& bytes, LibraryFacts* facts, std::string* error);

}  // namespace railmind::tools
