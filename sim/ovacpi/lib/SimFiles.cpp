/*
 * Reads, replaces and appends whole files in binary mode, so line ends stay as written on each
 * platform.
 */
#include "sim/ovacpi/lib/SimFiles.h"

#include <fstream>
#include <sstream>
#include <system_error>

namespace railmind::ovacpi {

bool ReadWholeFile(const std::filesystem::path& path, std::string* text, bool* missing) {
  std::error_code ec;
  *missing = !std::filesystem::exists(path, ec);
  if (*missing) return false;
  std::ifstream in(path, std::ios::binary);
  // False with *missing false means the file is there but cannot be read.
  if (!in) return false;
  std::ostringstream out;
  out << in.rdbuf();
  // Only the input is checked: inserting an empty file sets failbit on `out`, yet is a good read.
  if (in.bad()) return false;
  *text = out.str();
  return true;
}

bool ReplaceWholeFile(const std::filesystem::path& path, const std::string& text, std::string* error) {
  std::filesystem::path temporary = path;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    if (!out) {
      *error = "cannot write " + temporary.string();
      return false;
    }
  }
  // The block above has closed the stream, as Windows may refuse to rename an open file.
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  if (ec) {
    *error = "cannot replace " + path.string() + ": " + ec.message();
    std::filesystem::remove(temporary, ec);
    return false;
  }
  return true;
}

bool AppendLine(const std::filesystem::path& path, const std::string& line) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << line << '\n';
  out.flush();
  return static_cast<bool>(out);
}

}  // namespace railmind::ovacpi
