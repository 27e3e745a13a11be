// Railmind.exe carries the message of every event in its message table, as
// Event Viewer reads it: the executable loaded as data and each event id
// formatted with FormatMessage and its inserts. The result must be the text
// the program reports elsewhere.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "events/Events.h"
#include "platform/win32/WindowsSupport.h"

namespace railmind::events {
namespace {

class ExeAsData {
 public:
  explicit ExeAsData(const wchar_t* path)
      : module_(::LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
  ~ExeAsData() {
    if (module_ != nullptr) ::FreeLibrary(module_);
  }
  ExeAsData(const ExeAsData&) = delete;
  ExeAsData& operator=(const ExeAsData&) = delete;
  HMODULE get() const { return module_; }

 private:
  HMODULE module_;
};

std::wstring Widen(const char* text) { return std::wstring(text, text + std::char_traits<char>::length(text)); }

// The message `id` of `module` with the inserts; *found false when the table
// has no such message.
std::wstring FormatFromModule(HMODULE module, uint32_t id, const std::vector<std::wstring>& inserts, bool* found) {
  std::vector<DWORD_PTR> arguments;
  for (const std::wstring& insert : inserts) arguments.push_back(reinterpret_cast<DWORD_PTR>(insert.c_str()));
  wchar_t* buffer = nullptr;
  const DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                       module, id, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<LPWSTR>(&buffer), 0,
                       reinterpret_cast<va_list*>(arguments.data()));
  *found = length != 0;
  std::wstring text(buffer != nullptr ? buffer : L"", length);
  if (buffer != nullptr) ::LocalFree(buffer);
  // FormatMessage breaks lines with CR LF where the program's text has LF.
  std::wstring lf;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') continue;
    lf += text[i];
  }
  return lf;
}

TEST(MessageTableTest, EveryEventIdHasItsMessageInRailmindExe) {
  const std::wstring path = Widen(RAILMIND_EXE_PATH);
  ExeAsData exe(path.c_str());
  ASSERT_NE(exe.get(), nullptr) << RAILMIND_EXE_PATH << ": error " << ::GetLastError();

  const std::vector<std::wstring> inserts = {L"<one>", L"<two>", L"<three>", L"<four>", L"<five>", L"<six>"};
  for (const EventDefinition& event : AllEvents()) {
    const uint32_t id = static_cast<uint32_t>(event.Id);
    SCOPED_TRACE(id);
    bool found = false;
    const std::wstring text = FormatFromModule(exe.get(), id, inserts, &found);
    ASSERT_TRUE(found) << "no message " << id << ": error " << ::GetLastError();
    EXPECT_EQ(text, FormatEventText(event.Message, inserts));
  }

  // The look-up fails for an id that is not an event, so the rows above are
  // real finds.
  bool found = true;
  FormatFromModule(exe.get(), 5, inserts, &found);
  EXPECT_FALSE(found);
}

}  // namespace
}  // namespace railmind::events
