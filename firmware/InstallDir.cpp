/*
 * Keeps one text in a fixed array that is rewritten in place, so a pointer returned earlier shows
 * the new text.
 */
#include "firmware/InstallDir.h"

#include <algorithm>
#include <iterator>

namespace railmind {
namespace {

wchar_t g_installDir[kInstallDirChars];

}  // namespace

void SetInstallDir(const wchar_t* folder) {
  // Zeroing the whole array first terminates a copy of whatever length.
  std::fill(std::begin(g_installDir), std::end(g_installDir), L'\0');
  if (folder == nullptr) return;
  for (size_t i = 0; i < kInstallDirChars - 1 && folder[i] != L'\0'; ++i) g_installDir[i] = folder[i];
}

const wchar_t* InstallDir() { return g_installDir; }

}  // namespace railmind
