// `railmind-ctl report`: one plain-text file for a bug report. It reads
// the registry, files and the status file only: it never loads the board
// maker's library and never calls the firmware. The user's name is left out.
#pragma once

#include <string>
#include <vector>

namespace railmind::tools {

std::string MakeReport();

// The forms of the user's name a report leaves out: the account's name, and
// the last component of the profile folder and of its 8.3 short form.
std::vector<std::wstring> NamesToHide();

// `text` with each of `names` replaced by "<user>" wherever it stands as a
// word: with a character that cannot be part of a name (or the text's end)
// on each side, or a ".suffix" after it ("ann.CONTOSO", "ann.000"), in any
// case (as the system compares names, see platform/TextCase.h).
std::string HideUserNames(const std::string& text, std::vector<std::wstring> names);

}  // namespace railmind::tools
