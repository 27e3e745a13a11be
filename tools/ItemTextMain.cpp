// railmind-itemtext ID INDEX [ID INDEX]...: prints what an index of a firmware
// item stands for, as the program's item classes show it (the item's
// IndexToString: a voltage, a frequency, an option), one "0xID INDEX TEXT"
// line per pair. The items are looked up in groups 14 and 3 through the
// library of the installed Railmind.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "firmware/AcpiLibrary.h"
#include "firmware/BiosItemTraverser.h"
#include "firmware/FirmwareVocabulary.h"
#include "host/InstallDirLookup.h"
#include "platform/Utf8Encoding.h"

namespace {

constexpr uint32_t kSearchedGroups[] = {railmind::kPowerItemGroup, railmind::kRatioGroup};

bool ParseU32(const char* text, uint32_t* value) {
  errno = 0;
  char* end = nullptr;
  const unsigned long long number = std::strtoull(text, &end, 0);
  if (errno != 0 || end == text || *end != '\0' || number > 0xFFFFFFFFull || text[0] == '-') return false;
  *value = static_cast<uint32_t>(number);
  return true;
}

// UTF-8 of a wide text (UTF-16 on Windows, UTF-32 elsewhere).
std::string ToUtf8(const std::wstring& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = static_cast<uint32_t>(text[i]);
    if (sizeof(wchar_t) == 2 && c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
      const uint32_t low = static_cast<uint32_t>(text[i + 1]);
      if (low >= 0xDC00 && low < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    railmind::platform::AppendUtf8(static_cast<char32_t>(c), &out);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace railmind;
  std::vector<std::pair<uint32_t, uint32_t>> asked;
  for (int arg = 1; arg + 1 < argc; arg += 2) {
    uint32_t id = 0;
    uint32_t index = 0;
    if (!ParseU32(argv[arg], &id) || !ParseU32(argv[arg + 1], &index)) {
      asked.clear();
      break;
    }
    asked.emplace_back(id, index);
  }
  if (asked.empty() || argc % 2 == 0) {
    std::fprintf(stderr,
                 "usage: railmind-itemtext ID INDEX [ID INDEX]...\n"
                 "  prints \"0xID INDEX TEXT\" per pair: what the index stands for (items of groups 14 and 3)\n");
    return 1;
  }

  ReadInstallDir();
  InitAcpiLibrary();
  if (!IsAcpiBound()) {
    std::fprintf(stderr, "railmind-itemtext: the ACPI access library of the installed Railmind cannot be loaded\n");
    return 2;
  }
  std::map<uint32_t, std::unique_ptr<BiosItemW>> items;
  for (uint32_t group : kSearchedGroups) {
    BiosItemTraverserW traverser;
    if (!traverser.Open(group)) continue;
    for (; !traverser.IsEnd(); traverser.Next()) {
      const uint32_t id = traverser.CurrentId();
      if (items.count(id) != 0) continue;
      for (const auto& pair : asked) {
        if (pair.first != id) continue;
        if (std::unique_ptr<BiosItemW> item = traverser.CreateItem()) items[id] = std::move(item);
        break;
      }
    }
  }

  int status = 0;
  for (const auto& [id, index] : asked) {
    auto found = items.find(id);
    std::string text;
    if (found == items.end()) {
      text = "(no such item)";
      status = 2;
    } else if (KindOfId(id) == ItemKind::kBoolean) {
      text = "(boolean)";  // a boolean item has no value texts of its own
    } else {
      text = ToUtf8(found->second->IndexToString(index));
    }
    std::printf("0x%08X %u %s\n", static_cast<unsigned>(id), static_cast<unsigned>(index), text.c_str());
  }
  return status;
}
