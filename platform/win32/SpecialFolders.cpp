/*
 * Asks the shell for the current path of a CSIDL folder, as ANSI or wide text, and returns it
 * without trailing separators. Both forms take the same steps, so a change to one belongs in the
 * other.
 */
#include "platform/SpecialFolders.h"
#include "platform/win32/WindowsSupport.h"

namespace railmind::platform {
namespace {

// Either kind of separator goes, however many there are: "D:\Data\/" becomes "D:\Data". The empty
// check comes first because back() needs a character.
template <class String>
void DropTrailingSeparators(String* path) {
  while (!path->empty() && (path->back() == '\\' || path->back() == '/')) path->pop_back();
}

// The shell creates the folder when missing; only exactly S_OK counts (S_FALSE
// means the folder does not exist).
class Win32SpecialFolders : public SpecialFolders {
 public:
  ErrorOr<std::string> GetPathA(int csidl) override {
    char buffer[MAX_PATH + 1] = {};
    const HRESULT result = ::SHGetFolderPathA(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, buffer);
    if (result != S_OK) return win32::StatusFromHresult(result);
    buffer[MAX_PATH] = '\0';
    std::string path = buffer;
    DropTrailingSeparators(&path);
    return path;
  }

  ErrorOr<std::wstring> GetPathW(int csidl) override {
    wchar_t buffer[MAX_PATH + 1] = {};
    const HRESULT result = ::SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, buffer);
    if (result != S_OK) return win32::StatusFromHresult(result);
    buffer[MAX_PATH] = L'\0';
    std::wstring path = buffer;
    DropTrailingSeparators(&path);
    return path;
  }
};

}  // namespace

template <>
SpecialFolders& SystemService<SpecialFolders>() {
  static Win32SpecialFolders folders;
  return folders;
}

}  // namespace railmind::platform
