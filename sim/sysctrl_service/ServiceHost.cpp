/*
 * Gives both servers their log and the file signals they share with whoever started them. An empty
 * path leaves a file signal unused and sends the log to stdout.
 */
#include "sim/sysctrl_service/ServiceHost.h"

namespace railmind::sim {

ServiceLog::ServiceLog(const std::string& path)
    : file_(path.empty() ? stdout : std::fopen(path.c_str(), "a")), owned_(!path.empty()) {}

ServiceLog::~ServiceLog() {
  // Only a file opened here is closed; stdout is borrowed and stays open.
  if (owned_ && file_ != nullptr) std::fclose(file_);
}

void ServiceLog::Line(const std::string& text) {
  if (file_ == nullptr) return;
  std::fprintf(file_, "%s\n", text.c_str());
  std::fflush(file_);
}

bool AnnounceReady(const ServiceOptions& options) {
  std::printf("ready\n");
  std::fflush(stdout);
  if (options.ReadyPath.empty()) return true;
  const std::string temporary = options.ReadyPath + ".tmp";
  std::FILE* file = std::fopen(temporary.c_str(), "w");
  if (file == nullptr) return false;
  const bool written = std::fputs("ready\n", file) >= 0;
  if (std::fclose(file) != 0 || !written) return false;
  // The text was finished under the temporary name, so a watcher cannot find a half-written file.
  // The old file goes first because rename on Windows fails when the target exists.
  std::remove(options.ReadyPath.c_str());
  return std::rename(temporary.c_str(), options.ReadyPath.c_str()) == 0;
}

void WithdrawReady(const ServiceOptions& options) {
  if (!options.ReadyPath.empty()) std::remove(options.ReadyPath.c_str());
}

bool StopFileExists(const ServiceOptions& options) {
  if (options.StopPath.empty()) return false;
  std::FILE* file = std::fopen(options.StopPath.c_str(), "r");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

}  // namespace railmind::sim
