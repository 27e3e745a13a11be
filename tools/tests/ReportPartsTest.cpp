// Parts of railmind-ctl's report: the library file reader (never loading the
// library) over a real library, cut short and damaged, and the user's name
// hidden in paths.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tools/LibraryFile.h"
#include "tools/Report.h"

namespace railmind::tools {
namespace {

std::string ReadAll(const char* path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

TEST(LibraryFileTest, TheSimulatedLibraryExportsEveryEntryPoint) {
  const std::string bytes = ReadAll(RAILMIND_SIM_LIBRARY);
  ASSERT_FALSE(bytes.empty());
  LibraryFacts facts;
  std::string error;
  ASSERT_TRUE(ReadLibraryFacts(bytes, &facts, &error)) << error;
  EXPECT_FALSE(facts.Format.empty());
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

TEST(ReportTest, TheUserNameIsHiddenInPaths) {
  struct Row {
    const char* text;
    const char* expected;
  };
  const Row rows[] = {
      {"/home/ann/.local/state/railmind/status.json", "/home/<user>/.local/state/railmind/status.json"},
      {"C:\\Users\\Ann\\AppData\\Local\\Railmind", "C:\\Users\\<user>\\AppData\\Local\\Railmind"},
      {"folder /home/ann\n", "folder /home/<user>\n"},
      {"\"/home/ann\"", "\"/home/<user>\""},
      {"/home/anna/x", "/home/anna/x"},          // another name that starts alike
      {"Annual report, ann", "Annual report, ann"},  // not a path
  };
  for (const Row& row : rows) EXPECT_EQ(HideUserName(row.text, "ann"), row.expected) << row.text;
  EXPECT_EQ(HideUserName("/home/ann", ""), "/home/ann");
}

}  // namespace
}  // namespace railmind::tools
