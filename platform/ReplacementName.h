// The name of the new file that a replacement writes beside its final file.
//
// A writer names the file and a cleaner in another process (a later start of
// the program, another account's, the Windows uninstaller) recognises it by
// that name, so the rule lives here once for both back ends. Two forms exist
// on disk and both stay as they are:
//   beside  "<name>.<pid>-<n>.tmp"   Windows; the uninstaller deletes
//                                    "<name>.*-*.tmp" by this form
//   hidden  ".<name>.<pid>-<n>.tmp"  POSIX; a dot file, out of listings
// The pid and a per-process counter keep concurrent writers apart.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace railmind::platform {

enum class ReplacementForm {
  kBeside,  // "<name>.<pid>-<n>.tmp"
  kHidden,  // ".<name>.<pid>-<n>.tmp"
};

// True when a replacement may be made for a file called `name` (the last part
// of its path): not empty and not "." or "..".
template <class Char>
bool IsReplaceableName(std::basic_string_view<Char> name);

// The name of a new file for the file called `name`, written by process
// `pid`; each call gives the next number of this process's counter.
template <class Char>
std::basic_string<Char> NewReplacementName(std::basic_string_view<Char> name, uint64_t pid, ReplacementForm form);

// True when `candidate` is exactly a name that NewReplacementName gives for
// `name` in `form` (any pid, any number), and nothing else.
template <class Char>
bool IsReplacementName(std::basic_string_view<Char> candidate, std::basic_string_view<Char> name, ReplacementForm form);

// A wildcard pattern ('*' for any run of characters) that matches at least
// every such name for `name`: for listings that filter before
// IsReplacementName decides.
template <class Char>
std::basic_string<Char> ReplacementPattern(std::basic_string_view<Char> name, ReplacementForm form);

}  // namespace railmind::platform
