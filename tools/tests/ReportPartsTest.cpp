// Parts of railmind-ctl's report: the library file reader (never loading the
// library) over a real library, cut short and damaged, and the user's name
// hidden.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/LibraryFile.h"
#include "tools/Report.h"

namespace railmind::tools {
namespace {

std::string ReadAll(const char* path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// What the simulated library of this build is: its format and machine.
struct OwnLibrary {
  const char* format;
  const char* machine;
};
#if defined(_WIN64)
constexpr OwnLibrary kOwn = {"PE32+", "x86-64 (0x8664)"};
#elif defined(_WIN32)
constexpr OwnLibrary kOwn = {"PE32", "i386 (0x14c)"};
#elif defined(__x86_64__)
constexpr OwnLibrary kOwn = {"ELF64", "x86-64 (62)"};
#elif defined(__i386__)
constexpr OwnLibrary kOwn = {"ELF32", "i386 (3)"};
#endif

TEST(LibraryFileTest, TheSimulatedLibraryExportsEveryEntryPoint) {
  const std::string bytes = ReadAll(RAILMIND_SIM_LIBRARY);
  ASSERT_FALSE(bytes.empty());
  LibraryFacts facts;
  std::string error;
  ASSERT_TRUE(ReadLibraryFacts(bytes, &facts, &error)) << error;
  // The build's own format and machine, each read from its own field.
  EXPECT_EQ(facts.Format, kOwn.format);
  EXPECT_EQ(facts.Machine, kOwn.machine);
  for (const char* name : {"AcpiInit", "AcpiGetItem", "AcpiSetItem", "AcpiGetArgData"}) {
    bool found = false;
    for (const std::string& exported : facts.Exports) found = found || exported == name;
    EXPECT_TRUE(found) << name;
  }
}

// Any prefix and any damaged byte of a real library is read or refused,
// never read outside the bytes (the sanitizer builds check that too).
TEST(LibraryFileTest, CutShortOrDamagedFilesAreReadWithinTheirBytes) {
  const std::string bytes = ReadAll(RAILMIND_SIM_LIBRARY);
  ASSERT_GT(bytes.size(), 4096u);
  LibraryFacts facts;
  std::string error;
  for (size_t cut : {size_t{0}, size_t{1}, size_t{3}, size_t{4}, size_t{63}, size_t{64}, size_t{65}, size_t{200},
                     size_t{4096}, bytes.size() / 2, bytes.size() - 1}) {
    SCOPED_TRACE(cut);
    ReadLibraryFacts(bytes.substr(0, cut), &facts, &error);
  }
  uint32_t seed = 12345;
  for (int round = 0; round < 300; ++round) {
    std::string damaged = bytes.substr(0, 8192);
    for (int flips = 0; flips < 4; ++flips) {
      seed = seed * 1103515245u + 12345u;
      damaged[(seed >> 8) % damaged.size()] = static_cast<char>(seed >> 24);
    }
    ReadLibraryFacts(damaged, &facts, &error);
  }
}

// Every form of the user's name goes, wherever it stands as a word; names
// that only start or end alike stay.
TEST(ReportTest, TheUserNameIsHidden) {
  const std::vector<std::wstring> ann = {L"ann"};
  // The profile folder "ann.CONTOSO" and its short form besides the name.
  const std::vector<std::wstring> domain = {L"ann", L"ann.CONTOSO", L"ANN~1.CON"};
  struct Row {
    const char* text;
    std::vector<std::wstring> names;
    const char* expected;
  };
  const Row rows[] = {
      {"/home/ann/.local/state/railmind/status.json", ann, "/home/<user>/.local/state/railmind/status.json"},
      {"C:\\Users\\Ann\\AppData\\Local\\Railmind", ann, "C:\\Users\\<user>\\AppData\\Local\\Railmind"},
      {"/home/ann/x", {L"ANN"}, "/home/<user>/x"},  // the name in another case than the text
      {"folder /home/ann\n", ann, "folder /home/<user>\n"},
      {"\"/home/ann\"", ann, "\"/home/<user>\""},
      {"/home/ann", ann, "/home/<user>"},
      {"ann", ann, "<user>"},
      // Followed by a character no name holds.
      {"(C:\\Users\\ann)", ann, "(C:\\Users\\<user>)"},
      {"users ann, bob", ann, "users <user>, bob"},
      {"'ann'", ann, "'<user>'"},
      {"ann\tsigned in\r\n", ann, "<user>\tsigned in\r\n"},
      {"ann@contoso.com", ann, "<user>@contoso.com"},
      {"Annual report, ann", ann, "Annual report, <user>"},
      // A profile folder with a suffix, and its short form.
      {"C:\\Users\\ann.CONTOSO\\AppData", ann, "C:\\Users\\<user>.CONTOSO\\AppData"},
      {"C:\\Users\\ann.000\\AppData", ann, "C:\\Users\\<user>.000\\AppData"},
      {"C:\\Users\\ann.CONTOSO\\AppData", domain, "C:\\Users\\<user>\\AppData"},
      {"C:\\Users\\ANN~1.CON\\AppData", domain, "C:\\Users\\<user>\\AppData"},
      {"C:\\Users\\ann~1.con\\AppData", domain, "C:\\Users\\<user>\\AppData"},
      // Not the name.
      {"/home/anna/x", ann, "/home/anna/x"},
      {"/home/joann/x", ann, "/home/joann/x"},
      {"C:\\Users\\jo.ann\\x", ann, "C:\\Users\\jo.ann\\x"},
      {"C:\\Users\\ann_b\\x", ann, "C:\\Users\\ann_b\\x"},
      {"Annual report", ann, "Annual report"},
      {"/home/ann", {}, "/home/ann"},
      {"/home/ann", {L""}, "/home/ann"},
      // Beyond ASCII, in another case.
      {"C:\\Users\\J\xc3\x9cRGEN\\x", {L"J\u00fcrgen"}, "C:\\Users\\<user>\\x"},
      {"C:\\Users\\\xd0\x9e\xd0\x9b\xd0\xac\xd0\x93\xd0\x90\\x", {L"\u041e\u043b\u044c\u0433\u0430"},
       "C:\\Users\\<user>\\x"},
      {"C:\\Users\\J\xc3\xbcrgenX\\x", {L"J\u00fcrgen"}, "C:\\Users\\J\xc3\xbcrgenX\\x"},
      // Bytes that are not UTF-8 stay as they are and end a word.
      {"\xff/home/ann\xfe", ann, "\xff/home/<user>\xfe"},
  };
  for (const Row& row : rows) EXPECT_EQ(HideUserNames(row.text, row.names), row.expected) << row.text;
}

}  // namespace
}  // namespace railmind::tools
