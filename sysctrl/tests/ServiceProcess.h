// Runs the stand-in system-control service (sysctrl-service) as a real
// process for integration tests: started with a ready file, a stop file and a
// log file in a private temporary folder, and stopped through the stop file.
#pragma once

#include <string>
#include <vector>

namespace railmind::testing {

// A fresh, empty folder under the system's temporary folder.
std::string MakeTemporaryFolder();

class ServiceProcess {
 public:
  explicit ServiceProcess(std::string folder);
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  // Starts the service with `args` and waits until it serves the pipe.
  bool Start(const std::vector<std::string>& args, std::string* error);
  // Asks the service to stop through its stop file and waits for its exit;
  // its exit code, or -1 when it did not stop in time.
  int Stop();
#ifndef _WIN32
  // Sends `signal` and waits for the exit; the exit code, or -1.
  int StopWithSignal(int signal);
#endif
  bool Running() const { return running_; }
  std::vector<std::string> LogLines() const;

 private:
  int WaitForExit();

  std::string folder_;
  std::string readyPath_, stopPath_, logPath_;
  bool running_ = false;
  long long process_ = -1;  // pid or process handle
};

}  // namespace railmind::testing
