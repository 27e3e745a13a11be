// HKEY_LOCAL_MACHINE as a folder tree under the root prefix.
#include "platform/Registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/posix/ErrorTranslation.h"
#include "platform/posix/Root.h"
#include "platform/posix/UniqueFd.h"
#include "platform/posix/Utf8.h"

namespace railmind::platform {
namespace {

using posix::UniqueFd;

// A key or value name may only ever name something inside its parent folder.
bool IsSafeComponent(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// "A\B\C" -> {"A", "B", "C"}; false for an absolute name or an empty component.
bool SplitKeyName(const std::wstring& subKey, std::vector<std::string>* parts) {
  if (subKey.empty()) return true;  // the root key itself
  size_t start = 0;
  while (true) {
    const size_t end = subKey.find(L'\\', start);
    const std::string part = posix::WideToUtf8(subKey.substr(start, end == std::wstring::npos ? end : end - start));
    if (!IsSafeComponent(part)) return false;
    parts->push_back(part);
    if (end == std::wstring::npos) return true;
    start = end + 1;
  }
}

class PosixRegistry : public Registry {
 public:
  ErrorOr<RegistryKey> OpenLocalMachineKey(const wchar_t* subKey) override {
    std::vector<std::string> parts;
    if (!SplitKeyName(subKey != nullptr ? subKey : L"", &parts)) return kErrorFileNotFound;
    UniqueFd dir(::open(posix::RegistryDir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.IsValid()) return kErrorFileNotFound;  // no registry at all: no key exists
    for (const std::string& part : parts) {
      // Links inside the registry are never followed, so no key leaves it.
      UniqueFd next(::openat(dir.Get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!next.IsValid()) return posix::LookupStatusFromErrno(errno);
      dir = std::move(next);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    const RegistryKey handle = nextHandle_++;
    open_[handle] = std::move(dir);
    return handle;
  }

  Status QueryValue(RegistryKey key, const wchar_t* valueName, void* data, uint32_t* dataSize) override {
    if (dataSize == nullptr && data != nullptr) return kErrorInvalidParameter;
    std::string name = posix::WideToUtf8(valueName != nullptr ? valueName : L"");
    if (name.empty()) name = "(Default)";  // the key's unnamed value
    if (!IsSafeComponent(name)) return kErrorFileNotFound;

    UniqueFd file;
    int openError = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = open_.find(key);
      if (it == open_.end()) return kErrorInvalidHandle;
      file.Reset(::openat(it->second.Get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
      openError = errno;
    }
    if (!file.IsValid()) return posix::LookupStatusFromErrno(openError);
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0) return posix::LastErrorStatus();
    if (!S_ISREG(info.st_mode)) return kErrorFileNotFound;  // a sub-key or something odd, not a value

    const uint64_t size = static_cast<uint64_t>(info.st_size);
    const uint32_t capacity = dataSize != nullptr ? *dataSize : 0;
    if (dataSize != nullptr) *dataSize = size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
    if (data == nullptr) return kSuccess;  // a size query
    if (size > capacity) return kErrorMoreData;

    auto* out = static_cast<unsigned char*>(data);
    size_t done = 0;
    while (done < size) {
      const ssize_t n = ::read(file.Get(), out + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return posix::LastErrorStatus();
      if (n == 0) break;  // shrank meanwhile
      done += static_cast<size_t>(n);
    }
    *dataSize = static_cast<uint32_t>(done);
    return kSuccess;
  }

  Status CloseKey(RegistryKey key) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_.erase(key) == 1 ? kSuccess : kErrorInvalidHandle;
  }

 private:
  std::mutex mutex_;
  std::map<RegistryKey, UniqueFd> open_;
  RegistryKey nextHandle_ = 1;
};

}  // namespace

template <>
Registry& SystemService<Registry>() {
  static PosixRegistry registry;
  return registry;
}

}  // namespace railmind::platform
