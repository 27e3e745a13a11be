// railmind-profile FILE: prints a profile file as a table; refuses a
// malformed file with a reason and exit code 2.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "tools/ProfileReader.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: railmind-profile FILE\n");
    return 1;
  }
  std::ifstream file(argv[1], std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "railmind-profile: cannot open %s\n", argv[1]);
    return 2;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  railmind::tools::ProfileContents contents;
  std::string error;
  if (!railmind::tools::ParseProfile(bytes, &contents, &error)) {
    std::fprintf(stderr, "railmind-profile: %s: %s\n", argv[1], error.c_str());
    return 2;
  }
  std::fputs(railmind::tools::FormatProfile(contents).c_str(), stdout);
  return 0;
}
