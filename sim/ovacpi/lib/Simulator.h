// What the library's entry points do, on one simulator folder. The exported
// C functions forward to one Simulator on the library's own folder; tests
// may make their own on any folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

#include "sim/ovacpi/lib/SimFolder.h"

namespace railmind::ovacpi {

inline constexpr uint32_t kResultSuccess = 1;
inline constexpr uint32_t kResultFailure = 0;

class Simulator {
 public:
  explicit Simulator(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // Reads the board file again and makes sure the state file exists. 1 on
  // success, 0 when the board or state cannot be had.
  int32_t Init();
  uint32_t GetItem(uint32_t id, uint32_t* value);
  // Modes 1 and 2 are accepted alike; any other mode fails.
  uint32_t SetItem(uint32_t id, uint32_t value, uint32_t mode);
  uint32_t GetGroup(uint32_t group, void* buffer, uint32_t* size);
  uint32_t CallMethod(const void* entryData, void* buffer, uint32_t* size);

 private:
  bool EnsureBoard(std::string* error);

  std::mutex mutex_;  // one call at a time within the process
  SimFolder folder_;
};

}  // namespace railmind::ovacpi
