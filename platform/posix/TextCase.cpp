#include "platform/TextCase.h"

#include <locale.h>
#include <wctype.h>

namespace railmind::platform {
namespace {

locale_t Unicode() {
  static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return locale;
}

wint_t Upper(wchar_t c) {
  const locale_t locale = Unicode();
  if (locale != static_cast<locale_t>(0)) return ::towupper_l(static_cast<wint_t>(c), locale);
  return c >= L'a' && c <= L'z' ? static_cast<wint_t>(c - L'a' + L'A') : static_cast<wint_t>(c);
}

}  // namespace

bool SameTextIgnoringCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

}  // namespace railmind::platform
