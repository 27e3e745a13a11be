// ovacpi-sim: shows and changes the simulated board beside the library.
#include <iostream>
#include <string>
#include <vector>

#include "sim/ovacpi/lib/SimFiles.h"
#include "sim/ovacpi/tool/Commands.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return railmind::ovacpi::RunTool(args, railmind::ovacpi::ModuleFolder().u8string(), std::cout, std::cerr);
}
