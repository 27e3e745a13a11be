// Windows side of SimFiles: the module that holds this code, and LockFileEx
// for the lock. The simulator stands in for an outside component and is not
// part of the program, so it reaches Windows directly (through the one
// wrapper of the Windows headers).
#include "platform/win32/WindowsSupport.h"
#include "sim/ovacpi/lib/SimFiles.h"

namespace railmind::ovacpi {

std::filesystem::path ModuleFolder() {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&ModuleFolder), &module)) {
    return {};
  }
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
  return std::filesystem::path(path).parent_path();
}

namespace {

class Win32FolderLock : public FolderLock {
 public:
  explicit Win32FolderLock(HANDLE file) : file_(file) {}
  ~Win32FolderLock() override {
    OVERLAPPED overlapped{};
    UnlockFileEx(file_, 0, 1, 0, &overlapped);
    CloseHandle(file_);
  }

 private:
  HANDLE file_;
};

}  // namespace

std::unique_ptr<FolderLock> FolderLock::Acquire(const std::filesystem::path& folder, std::string* error) {
  const std::filesystem::path path = folder / kLockFileName;
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = "cannot open " + path.string() + " (error " + std::to_string(GetLastError()) + ")";
    return nullptr;
  }
  OVERLAPPED overlapped{};
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &overlapped)) {
    *error = "cannot lock " + path.string() + " (error " + std::to_string(GetLastError()) + ")";
    CloseHandle(file);
    return nullptr;
  }
  return std::make_unique<Win32FolderLock>(file);
}

}  // namespace railmind::ovacpi
