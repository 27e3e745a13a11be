/*
 * Reads the format, processor and exported names out of the raw bytes of a PE or ELF file.
 * ReadLibraryFacts clears the result and picks ReadPe or ReadElf by the leading signature; either
 * one follows offsets found in the headers to the names. Reads at such offsets go through Bytes,
 * which returns false instead of reading past the buffer. Facts are filled in as they are found,
 * so a false result can come with some of them already set.
 */
#include "tools/LibraryFile.h"

#include <cstring>

namespace railmind::tools {
namespace {

// Exports beyond this count are dropped and the read still succeeds.
constexpr size_t kMaxExports = 100000;

// Little-endian reads that fail outside the file.
class Bytes {
 public:
  explicit Bytes(const std::string& bytes) : b_(bytes) {}
  bool U16(uint64_t at, uint32_t* v) const { return Read(at, 2, v); }
  bool U32(uint64_t at, uint32_t* v) const { return Read(at, 4, v); }
  bool U64(uint64_t at, uint64_t* v) const {
    uint32_t lo = 0;
    uint32_t hi = 0;
    if (!Read(at, 4, &lo) || !Read(at + 4, 4, &hi)) return false;
    *v = (static_cast<uint64_t>(hi) << 32) | lo;
    return true;
  }
  // A terminated name at `at`, of at most 256 bytes.
  bool Name(uint64_t at, std::string* name) const {
    if (at >= b_.size()) return false;
    const size_t end = b_.find('\0', static_cast<size_t>(at));
    if (end == std::string::npos || end - at > 256) return false;
    *name = b_.substr(static_cast<size_t>(at), end - static_cast<size_t>(at));
    return true;
  }
  uint64_t Size() const { return b_.size(); }

 private:
  bool Read(uint64_t at, unsigned n, uint32_t* v) const {
    // The offset is compared first so that the subtraction cannot wrap: with 10 bytes, an offset
    // of 8 leaves 2, and a read of 4 fails.
    if (at > b_.size() || b_.size() - at < n) return false;
    *v = 0;
    for (unsigned i = 0; i < n; ++i) *v |= static_cast<uint32_t>(static_cast<uint8_t>(b_[at + i])) << (8 * i);
    return true;
  }
  const std::string& b_;
};

std::string Hex(uint32_t v) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  // Runs at least once so that 0 gives "0x0"; digits come out lowest first and are put in front.
  do {
    out.insert(out.begin(), digits[v & 0xF]);
    v >>= 4;
  } while (v != 0);
  return "0x" + out;
}

std::string PeMachine(uint32_t machine) {
  const char* name = machine == 0x14c ? "i386" : machine == 0x8664 ? "x86-64" : machine == 0xaa64 ? "arm64" : "other";
  return std::string(name) + " (" + Hex(machine) + ")";
}

std::string ElfMachine(uint32_t machine) {
  const char* name = machine == 3 ? "i386" : machine == 62 ? "x86-64" : machine == 183 ? "arm64" : "other";
  return std::string(name) + " (" + std::to_string(machine) + ")";
}

bool Fail(std::string* error, const char* why) {
  *error = why;
  return false;
}

bool ReadPe(const Bytes& f, LibraryFacts* facts, std::string* error) {
  uint32_t peOffset = 0;
  uint32_t signature = 0;
  // The four bytes at 0x3C locate the PE signature, which reads as 0x00004550 for 'P', 'E' and two
  // nulls.
  if (!f.U32(0x3C, &peOffset) || !f.U32(peOffset, &signature) || signature != 0x00004550) {
    return Fail(error, "an MZ file without a PE header");
  }
  // Widened to 64 bits, so a peOffset near 4 GiB cannot wrap round to a small offset that passes
  // the bounds check.
  const uint64_t coff = peOffset + 4ull;
  uint32_t machine = 0, sections = 0, optionalSize = 0, magic = 0;
  if (!f.U16(coff, &machine) || !f.U16(coff + 2, &sections) || !f.U16(coff + 16, &optionalSize) ||
      !f.U16(coff + 20, &magic)) {
    return Fail(error, "a PE header cut short");
  }
  facts->Machine = PeMachine(machine);
  if (magic != 0x10b && magic != 0x20b) return Fail(error, "an unknown PE optional header");
  facts->Format = magic == 0x10b ? "PE32" : "PE32+";
  const uint64_t optional = coff + 20;
  const uint64_t directories = optional + (magic == 0x10b ? 96 : 112);
  uint32_t exportRva = 0, exportSize = 0;
  // The export entry is the first data directory and takes 8 bytes, so the optional header must
  // reach 96 + 8 = 104 bytes, or 112 + 8 = 120 for PE32+.
  if (optionalSize < (magic == 0x10b ? 104u : 120u) || !f.U32(directories, &exportRva) ||
      !f.U32(directories + 4, &exportSize)) {
    return true;  // no export directory
  }
  if (exportRva == 0) return true;
  const uint64_t sectionTable = optional + optionalSize;
  // An RVA as a file offset, through the section that holds it.
  const auto offsetOf = [&](uint32_t rva, uint64_t* offset) {
    for (uint32_t s = 0; s < sections && s < 96; ++s) {
      const uint64_t header = sectionTable + 40ull * s;
      uint32_t virtualSize = 0, virtualAddress = 0, rawSize = 0, rawOffset = 0;
      if (!f.U32(header + 8, &virtualSize) || !f.U32(header + 12, &virtualAddress) || !f.U32(header + 16, &rawSize) ||
          !f.U32(header + 20, &rawOffset)) {
        return false;
      }
      // The larger size is used, so an address in either the memory or the file extent counts. RVA
      // 0x2010 in a section at 0x2000 with raw offset 0x600 becomes 0x610.
      const uint32_t span = virtualSize > rawSize ? virtualSize : rawSize;
      if (rva >= virtualAddress && rva - virtualAddress < span) {
        *offset = static_cast<uint64_t>(rawOffset) + (rva - virtualAddress);
        return *offset < f.Size();
      }
    }
    return false;
  };
  uint64_t directory = 0;
  uint32_t nameCount = 0, namesRva = 0;
  uint64_t names = 0;
  // With no names the table address is not resolved, since it may be 0; exports known only by
  // ordinal are not listed.
  if (!offsetOf(exportRva, &directory) || !f.U32(directory + 24, &nameCount) || !f.U32(directory + 32, &namesRva) ||
      (nameCount != 0 && !offsetOf(namesRva, &names))) {
    return Fail(error, "a damaged export directory");
  }
  for (uint32_t i = 0; i < nameCount && i < kMaxExports; ++i) {
    uint32_t nameRva = 0;
    uint64_t nameAt = 0;
    std::string name;
    if (!f.U32(names + 4ull * i, &nameRva) || !offsetOf(nameRva, &nameAt) || !f.Name(nameAt, &name)) {
      return Fail(error, "a damaged export name table");
    }
    facts->Exports.push_back(name);
  }
  return true;
}

bool ReadElf(const Bytes& f, const std::string& bytes, LibraryFacts* facts, std::string* error) {
  const bool is64 = bytes.size() > 4 && bytes[4] == 2;
  // Byte 4 is the class (1 for 32 bits, 2 for 64) and byte 5 the byte order. The 64-byte minimum
  // also covers the header fields read below, which end at 0x3E.
  if (bytes.size() < 64 || (bytes[4] != 1 && bytes[4] != 2) || bytes[5] != 1) {
    return Fail(error, "an ELF file that is not little-endian 32 or 64 bits");
  }
  facts->Format = is64 ? "ELF64" : "ELF32";
  uint32_t machine = 0;
  f.U16(18, &machine);
  facts->Machine = ElfMachine(machine);
  uint64_t sectionTable = 0;
  uint32_t entrySize = 0, count = 0;
  if (is64) {
    if (!f.U64(0x28, &sectionTable) || !f.U16(0x3A, &entrySize) || !f.U16(0x3C, &count)) return Fail(error, "cut short");
  } else {
    uint32_t table = 0;
    if (!f.U32(0x20, &table) || !f.U16(0x2E, &entrySize) || !f.U16(0x30, &count)) return Fail(error, "cut short");
    sectionTable = table;
  }
  // Section s: type, offset, size, link, entry size.
  const auto section = [&](uint32_t s, uint32_t* type, uint64_t* offset, uint64_t* size, uint32_t* link) {
    const uint64_t h = sectionTable + static_cast<uint64_t>(entrySize) * s;
    if (!f.U32(h + 4, type)) return false;
    if (is64) return f.U64(h + 0x18, offset) && f.U64(h + 0x20, size) && f.U32(h + 0x28, link);
    uint32_t o = 0, z = 0;
    if (!f.U32(h + 0x10, &o) || !f.U32(h + 0x14, &z) || !f.U32(h + 0x18, link)) return false;
    *offset = o;
    *size = z;
    return true;
  };
  for (uint32_t s = 0; s < count && s < 4096; ++s) {
    uint32_t type = 0, link = 0, strType = 0, strLink = 0;
    uint64_t offset = 0, size = 0, strOffset = 0, strSize = 0;
    if (!section(s, &type, &offset, &size, &link)) return Fail(error, "a damaged section table");
    if (type != 11) continue;  // SHT_DYNSYM
    // The link of a dynamic symbol section is the index of the string section that holds its
    // names.
    if (!section(link, &strType, &strOffset, &strSize, &strLink)) return Fail(error, "a damaged symbol table");
    const uint64_t symbolSize = is64 ? 24 : 16;
    for (uint64_t at = offset; at + symbolSize <= offset + size && facts->Exports.size() < kMaxExports; at += symbolSize) {
      uint32_t nameOffset = 0, info = 0, shndx = 0;
      if (!f.U32(at, &nameOffset)) return Fail(error, "a damaged symbol table");
      // Reads st_info and the byte after it as 16 bits; the mask below keeps the first. The 32-bit
      // and 64-bit layouts order the fields differently.
      if (!f.U16(at + (is64 ? 4 : 12), &info) || !f.U16(at + (is64 ? 6 : 14), &shndx)) {
        return Fail(error, "a damaged symbol table");
      }
      info &= 0xFF;
      const uint32_t bind = info >> 4;
      // Keeps named symbols defined here with global (1) or weak (2) binding, so imports, whose
      // section index is 0, drop out; info 0x12 gives bind 1.
      if (shndx == 0 || nameOffset == 0 || (bind != 1 && bind != 2) || nameOffset >= strSize) continue;
      std::string name;
      if (!f.Name(strOffset + nameOffset, &name)) return Fail(error, "a damaged string table");
      facts->Exports.push_back(name);
    }
    return true;
  }
  return true;
}

}  // namespace

bool ReadLibraryFacts(const std::string& bytes, LibraryFacts* facts, std::string* error) {
  *facts = LibraryFacts();
  const Bytes f(bytes);
  if (bytes.size() >= 2 && bytes[0] == 'M' && bytes[1] == 'Z') return ReadPe(f, facts, error);
  // The literal is split because E is a hex digit and would otherwise be taken into the \x7f
  // escape.
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), "\x7f" "ELF", 4) == 0) return ReadElf(f, bytes, facts, error);
  return Fail(error, "neither a PE nor an ELF file");
}

}  // namespace railmind::tools
