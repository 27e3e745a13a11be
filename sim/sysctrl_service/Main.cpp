// sysctrl-service: a stand-in for the system-control service, for tests and
// demos. Serves "ORVEL SYSTEM CONTROL PIPE" and answers the state query with
// the reply it is told to give.
#include <cstdio>
#include <string>

#include "sim/sysctrl_service/ServiceHost.h"
#include "sim/sysctrl_service/ServiceOptions.h"

int main(int argc, char** argv) {
  using namespace railmind::sim;
  ServiceOptions options;
  std::string error;
  if (argc > 1 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::fputs(ServiceUsage().c_str(), stdout);
    return 0;
  }
  if (!ParseServiceOptions(argc, argv, &options, &error)) {
    std::fprintf(stderr, "sysctrl-service: %s\n%s", error.c_str(), ServiceUsage().c_str());
    return 2;
  }
  ServiceLog log(options.LogPath);
  if (!log.IsOpen()) {
    std::fprintf(stderr, "sysctrl-service: cannot open the log file %s\n", options.LogPath.c_str());
    return 2;
  }
  return Serve(options, log);
}
