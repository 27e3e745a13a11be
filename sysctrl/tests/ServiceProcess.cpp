/*
 * Runs the service program as a child process and steers it through files in one folder. Start
 * launches it with the paths of a ready, a stop and a log file, then polls until the ready file
 * exists. Stop writes the stop file, StopWithSignal sends a signal instead, and both end in
 * WaitForExit, which collects the exit code. The running_ flag ties the steps together: it is set
 * once a process exists and cleared when the wait for its exit begins, so a second stop returns -1
 * at once.
 */
#include "sysctrl/tests/ServiceProcess.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#ifdef _WIN32
#include <process.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace railmind::testing {

namespace {

namespace fs = std::filesystem;

// Wine starts processes slowly; these bound every wait.
constexpr auto kStartLimit = std::chrono::seconds(60);
constexpr auto kStopLimit = std::chrono::seconds(30);

bool Exists(const std::string& path) { return fs::exists(fs::path(path)); }

// Tests the condition before the deadline, so one that already holds succeeds without a sleep, and
// one that comes true during the last sleep still counts.
template <class Condition>
bool WaitUntil(Condition condition, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::string ServicePath() {
  std::string path = RAILMIND_SYSCTRL_SERVICE_PATH;
#ifdef _WIN32
  // The build names the program by its Unix path; Wine shows it on drive Z:.
  if (!path.empty() && path[0] == '/') {
    // A path such as "/opt/a/service" turns into "\opt\a\service" here and into "Z:\opt\a\service"
    // below.
    for (char& c : path) {
      if (c == '/') c = '\\';
    }
    path = "Z:" + path;
  }
#endif
  return path;
}

}  // namespace

// The time stamp and the running counter make up the name. create_directory returns false both for
// a name already taken and for an error; either way the next counter value is tried, and after 100
// failures the result is an empty string.
std::string MakeTemporaryFolder() {
  static int counter = 0;
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path folder =
        fs::temp_directory_path() / ("railmind-pipe-" + std::to_string(stamp) + "-" + std::to_string(++counter));
    std::error_code error;
    if (fs::create_directory(folder, error)) return folder.string();
  }
  return std::string();
}

ServiceProcess::ServiceProcess(std::string folder)
    : folder_(std::move(folder)),
      readyPath_((fs::path(folder_) / "ready").string()),
      stopPath_((fs::path(folder_) / "stop").string()),
      logPath_((fs::path(folder_) / "service.log").string()) {}

ServiceProcess::~ServiceProcess() {
  if (running_) Stop();
}

bool ServiceProcess::Start(const std::vector<std::string>& args, std::string* error) {
  // A ready file left by an earlier run would end the wait below before the new service is up.
  std::remove(stopPath_.c_str());
  std::remove(readyPath_.c_str());
  std::remove(logPath_.c_str());
  std::vector<std::string> command = {ServicePath(), "--ready-file", readyPath_, "--stop-file",
                                      stopPath_,     "--log",        logPath_};
  command.insert(command.end(), args.begin(), args.end());
#ifdef _WIN32
  // The C run time joins the arguments with spaces and quotes nothing.
  std::vector<std::wstring> wide;
  for (const std::string& arg : command) {
    std::wstring text(arg.begin(), arg.end());
    if (text.empty() || text.find(L' ') != std::wstring::npos) text = L"\"" + text + L"\"";
    wide.push_back(text);
  }
  // These pointers refer into the strings of `wide`, so `wide` must be complete before the first
  // one is taken and must not change until the spawn.
  std::vector<const wchar_t*> argv;
  for (const std::wstring& arg : wide) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  const intptr_t handle = _wspawnv(_P_NOWAIT, argv[0], argv.data());
  if (handle == -1) {
    *error = "cannot start " + command[0];
    return false;
  }
  process_ = handle;
#else
  // A 32-bit build under emulation: the emulator does not follow exec, so the
  // service starts through the same wrapper as this test (native32's run32).
  const char* wrapper = std::getenv("RAILMIND_EXEC");
  // With a wrapper set, it becomes argv[0] and so the program that is spawned; the service path
  // moves to its first argument.
  if (wrapper != nullptr && *wrapper != '\0') command.insert(command.begin(), wrapper);
  std::vector<char*> argv;
  for (std::string& arg : command) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    *error = "cannot start " + command[0];
    return false;
  }
  process_ = pid;
#endif
  // Set before the wait for readiness, because Stop does nothing while this is false and the
  // failure path below relies on it.
  running_ = true;
  if (!WaitUntil([&] { return Exists(readyPath_); }, kStartLimit)) {
    *error = "the service did not get ready";
    Stop();
    return false;
  }
  return true;
}

int ServiceProcess::Stop() {
  if (!running_) return -1;
  // The temporary stream closes at the end of this statement, so the file is written out before
  // the wait begins.
  std::ofstream(stopPath_) << "stop\n";
  return WaitForExit();
}

#ifndef _WIN32
int ServiceProcess::StopWithSignal(int signal) {
  if (!running_) return -1;
  kill(static_cast<pid_t>(process_), signal);
  return WaitForExit();
}
#endif

int ServiceProcess::WaitForExit() {
  // Cleared first, so that the destructor does not try to stop the process again, however this
  // wait ends.
  running_ = false;
#ifdef _WIN32
  // The service removes its ready file as its last step; only then is the
  // (unbounded) wait for the process sure to end soon.
  if (!WaitUntil([&] { return !Exists(readyPath_); }, kStopLimit)) return -1;
  int status = -1;
  if (_cwait(&status, static_cast<intptr_t>(process_), 0) == -1) return -1;
  return status;
#else
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child still runs and its pid once it has been
  // reaped, which lets the wait keep to a limit.
  const bool exited =
      WaitUntil([&] { return waitpid(static_cast<pid_t>(process_), &status, WNOHANG) == static_cast<pid_t>(process_); },
                kStopLimit);
  if (!exited) {
    // SIGKILL cannot be caught or ignored, so the blocking waitpid that follows can reap the
    // child.
    kill(static_cast<pid_t>(process_), SIGKILL);
    waitpid(static_cast<pid_t>(process_), &status, 0);
    return -1;
  }
  // A child ended by a signal has no exit code and gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

std::vector<std::string> ServiceProcess::LogLines() const {
  std::vector<std::string> lines;
  std::ifstream log(logPath_);
  for (std::string line; std::getline(log, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

}  // namespace railmind::testing
