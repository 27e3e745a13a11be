// Test harness: the CPU ratio manager's firmware sequences, as the program
// runs them, in a process of its own (not part of the product). Two of these
// at once against one board show what the machine-wide firmware lock is for:
// with --unlocked they interleave, with --locked each stays whole.
//
//   firmware-sequences --locked|--unlocked ROUNDS
//
// Binds the library from the install folder, makes the manager (its start-up
// reads), then ROUNDS times takes a snapshot and restores it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "firmware/AcpiLibrary.h"
#include "firmware/FirmwareLock.h"
#include "host/InstallDirLookup.h"
#include "settings/CPURatioManager.h"

namespace {

// A FirmwareLock, or nothing.
class MaybeLocked {
 public:
  explicit MaybeLocked(bool locked) {
    if (locked) lock_ = std::make_unique<railmind::FirmwareLock>();
  }

 private:
  std::unique_ptr<railmind::FirmwareLock> lock_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "--locked") != 0 && std::strcmp(argv[1], "--unlocked") != 0)) {
    std::fprintf(stderr, "usage: firmware-sequences --locked|--unlocked ROUNDS\n");
    return 2;
  }
  const bool locked = std::strcmp(argv[1], "--locked") == 0;
  const long rounds = std::strtol(argv[2], nullptr, 10);
  railmind::ReadInstallDir();
  std::unique_ptr<railmind::CPURatioManager> ratio;
  {
    const MaybeLocked sequence(locked);
    ratio = std::make_unique<railmind::CPURatioManager>();
  }
  if (ratio->GetCount() == 0) {
    std::fprintf(stderr, "firmware-sequences: no CPU ratio on this board\n");
    return 1;
  }
  for (long round = 0; round < rounds; ++round) {
    {
      const MaybeLocked sequence(locked);
      ratio->Snapshot();
    }
    const MaybeLocked sequence(locked);
    ratio->Restore();
  }
  return 0;
}
