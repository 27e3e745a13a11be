/*
 * Builds and recognises the temporary names of replacement files. Prefix makes the common start
 * for the maker, the recogniser and the wildcard pattern, so they agree on it; the digits, dash
 * and ending are spelled out in each of the three and must change together. The atomic counter is
 * the only shared state, and only the maker advances it.
 */
#include "platform/ReplacementName.h"

#include <atomic>

namespace railmind::platform {
namespace {

// Shared by every writer of the process, so two replacements of one file in
// one process never pick the same name.
std::atomic<uint64_t> replacementCounter{0};

// Converts character by character, so it suits only ASCII text, which is all that this file
// passes.
template <class Char>
std::basic_string<Char> Widen(std::string_view text) {
  return std::basic_string<Char>(text.begin(), text.end());
}

template <class Char>
std::basic_string<Char> Prefix(std::basic_string_view<Char> name, ReplacementForm form) {
  std::basic_string<Char> prefix;
  if (form == ReplacementForm::kHidden) prefix += Char('.');
  prefix += name;
  prefix += Char('.');
  return prefix;
}

// Skips a run of ASCII digits at `at`; false when there is none.
template <class Char>
bool SkipDigits(std::basic_string_view<Char> text, size_t* at) {
  const size_t start = *at;
  while (*at < text.size() && text[*at] >= Char('0') && text[*at] <= Char('9')) ++*at;
  return *at != start;
}

}  // namespace

template <class Char>
bool IsReplaceableName(std::basic_string_view<Char> name) {
  const std::basic_string<Char> dot = Widen<Char>("."), dotDot = Widen<Char>("..");
  return !name.empty() && name != dot && name != dotDot;
}

template <class Char>
std::basic_string<Char> NewReplacementName(std::basic_string_view<Char> name, uint64_t pid, ReplacementForm form) {
  // fetch_add returns the value before the increment: with pid 12, a first hidden name for "a.oc"
  // is ".a.oc.12-0.tmp".
  const uint64_t number = replacementCounter.fetch_add(1);
  return Prefix(name, form) + Widen<Char>(std::to_string(pid) + "-" + std::to_string(number) + ".tmp");
}

template <class Char>
bool IsReplacementName(std::basic_string_view<Char> candidate, std::basic_string_view<Char> name,
                       ReplacementForm form) {
  if (!IsReplaceableName(name)) return false;
  const std::basic_string<Char> prefix = Prefix(name, form);
  if (candidate.substr(0, prefix.size()) != prefix) return false;
  size_t at = prefix.size();
  // The bounds test must come before the index; at++ then steps over the dash to the second
  // number.
  if (!SkipDigits(candidate, &at) || at >= candidate.size() || candidate[at++] != Char('-')) return false;
  if (!SkipDigits(candidate, &at)) return false;
  // Comparing the whole rest rejects anything after the ending, as in "a.oc.12-0.tmp.bak".
  return candidate.substr(at) == Widen<Char>(".tmp");
}

template <class Char>
std::basic_string<Char> ReplacementPattern(std::basic_string_view<Char> name, ReplacementForm form) {
  // Looser than IsReplacementName: "a.oc.x-y.tmp" fits the pattern but has no digits.
  return Prefix(name, form) + Widen<Char>("*-*.tmp");
}

// The template bodies are visible only here, so other files can link only against the character
// types instantiated below.
template bool IsReplaceableName(std::string_view);
template bool IsReplaceableName(std::wstring_view);
template std::string NewReplacementName(std::string_view, uint64_t, ReplacementForm);
template std::wstring NewReplacementName(std::wstring_view, uint64_t, ReplacementForm);
template bool IsReplacementName(std::string_view, std::string_view, ReplacementForm);
template bool IsReplacementName(std::wstring_view, std::wstring_view, ReplacementForm);
template std::string ReplacementPattern(std::string_view, ReplacementForm);
template std::wstring ReplacementPattern(std::wstring_view, ReplacementForm);

}  // namespace railmind::platform
