// railmind-profile FILE: prints a profile file as a table; refuses a
// malformed file with a reason and exit code 2.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/TextConversion.h"
#include "tools/FileText.h"
#include "tools/ProfileReader.h"

int main(int argc, char** argv) {
  using namespace railmind;
  if (argc != 2) {
    std::fprintf(stderr, "usage: railmind-profile FILE\n");
    return 1;
  }
  // The name as given on the command line (the C runtime's code page), read
  // as every tool reads a file: a regular file only, never waiting on a FIFO.
  std::vector<wchar_t> path(32768);
  platform::AnsiToWide(argv[1], path.data(), path.size());
  std::string bytes;
  switch (tools::ReadSmallFile(path.data(), 1024 * 1024, &bytes)) {
    case tools::FileRead::kRead:
      break;
    case tools::FileRead::kNotRegular:
      std::fprintf(stderr, "railmind-profile: %s: not a regular file\n", argv[1]);
      return 2;
    case tools::FileRead::kTooLarge:
      std::fprintf(stderr, "railmind-profile: %s: larger than any profile\n", argv[1]);
      return 2;
    case tools::FileRead::kMissing:
    case tools::FileRead::kFailed:
      std::fprintf(stderr, "railmind-profile: cannot open %s\n", argv[1]);
      return 2;
  }
  tools::ProfileContents contents;
  std::string error;
  if (!tools::ParseProfile(std::vector<uint8_t>(bytes.begin(), bytes.end()), &contents, &error)) {
    std::fprintf(stderr, "railmind-profile: %s: %s\n", argv[1], error.c_str());
    return 2;
  }
  std::fputs(tools::FormatProfile(contents).c_str(), stdout);
  return 0;
}
