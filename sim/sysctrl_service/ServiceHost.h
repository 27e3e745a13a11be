// What both servers of the stand-in service share: the request log, the
// ready signal and the stop file.
#pragma once

#include <cstdio>
#include <string>

#include "sim/sysctrl_service/ServiceOptions.h"

namespace railmind::sim {

// One line per event, flushed at once so tests can read it while the
// service runs.
class ServiceLog {
 public:
  explicit ServiceLog(const std::string& path);
  ~ServiceLog();
  ServiceLog(const ServiceLog&) = delete;
  ServiceLog& operator=(const ServiceLog&) = delete;
  bool IsOpen() const { return file_ != nullptr; }
  void Line(const std::string& text);

 private:
  std::FILE* file_;
  bool owned_;
};

// Prints "ready" and writes the ready file (complete when it appears).
bool AnnounceReady(const ServiceOptions& options);
// Removes the ready file at stop, so a restarted service is waited for anew.
void WithdrawReady(const ServiceOptions& options);
bool StopFileExists(const ServiceOptions& options);

// Serves the pipe until stopped; the process exit code.
int Serve(const ServiceOptions& options, ServiceLog& log);

// How often a waiting server looks at the stop file.
inline constexpr int kStopPollMs = 50;

}  // namespace railmind::sim
