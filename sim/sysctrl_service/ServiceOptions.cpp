/*
 * Turns the command line into a ServiceOptions, and from that makes the reply bytes and the log
 * text for a request. The parser writes straight into the caller's struct: defaults stand for
 * options not given, a repeated option takes its last value, and a failed parse leaves the earlier
 * ones set. ReplyTo does not look at Mode, so holding a reply back is left to the server that
 * calls it.
 */
#include "sim/sysctrl_service/ServiceOptions.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace railmind::sim {

namespace {

bool ParseNumber(const char* text, unsigned long long limit, unsigned long long* value) {
  // strtoull would accept "-1" and wrap it to its largest value, so a leading minus is refused
  // first.
  if (text == nullptr || *text == '\0' || *text == '-') return false;
  // strtoull sets errno on overflow but does not clear it on success, so an old error would reject
  // a good number.
  errno = 0;
  char* end = nullptr;
  // Base 0 lets the prefix choose: "0x10" is 16, "010" is 8 and "10" is ten.
  const unsigned long long parsed = std::strtoull(text, &end, 0);
  if (errno != 0 || *end != '\0' || parsed > limit) return false;
  *value = parsed;
  return true;
}

bool ParseHex(const char* text, std::vector<uint8_t>* bytes) {
  bytes->clear();
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  const size_t length = std::strlen(text);
  // An empty string passes and yields no bytes, which is how --raw "" asks for an empty reply.
  if (length % 2 != 0) return false;
  for (size_t i = 0; i < length; i += 2) {
    const int high = digit(text[i]);
    const int low = digit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    // For "8F", high is 8 and low is 15, giving 0x8F.
    bytes->push_back(static_cast<uint8_t>(high << 4 | low));
  }
  return true;
}

void AppendWord(std::vector<uint8_t>* bytes, uint32_t word) {
  // Lowest byte first: 0x80000001 becomes 01 00 00 80, the same order in which ReplyTo matches the
  // query.
  for (int shift = 0; shift < 32; shift += 8) bytes->push_back(static_cast<uint8_t>(word >> shift));
}

}  // namespace

std::string ServiceUsage() {
  return "usage: sysctrl-service [options]\n"
         "  --status N --state N --extra N  reply words to request 0x80000001 (default 1 0 0)\n"
         "  --reply-size N                  cut or zero-pad those words to N bytes (0 to 65536)\n"
         "  --raw HEX                       reply with exactly these bytes (\"\" for none)\n"
         "  --hang                          accept requests and never reply\n"
         "  --busy                          keep the only pipe instance taken\n"
         "  --pipe NAME                     serve another pipe name\n"
         "  --log FILE                      one line per request (default: stdout)\n"
         "  --ready-file FILE               written once the pipe is served\n"
         "  --stop-file FILE                stop when this file appears\n"
         "Stops on SIGTERM/SIGINT (POSIX), Ctrl-C (Windows) or the stop file.\n";
}

bool ParseServiceOptions(int argc, char** argv, ServiceOptions* options, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    auto needValue = [&]() -> bool {
      if (value == nullptr) {
        *error = option + " needs a value";
        return false;
      }
      // Captured by reference, so this moves the loop past the value, which would otherwise be
      // parsed as the next option.
      ++i;
      return true;
    };
    unsigned long long number = 0;
    if (option == "--status" || option == "--state" || option == "--extra") {
      if (!needValue()) return false;
      if (!ParseNumber(value, 0xFFFFFFFFull, &number)) {
        *error = option + " needs a 32-bit number, not \"" + value + "\"";
        return false;
      }
      uint32_t& word = option == "--status" ? options->Status : option == "--state" ? options->State : options->Extra;
      word = static_cast<uint32_t>(number);
    } else if (option == "--reply-size") {
      if (!needValue()) return false;
      if (!ParseNumber(value, 65536, &number)) {
        *error = "--reply-size needs a size from 0 to 65536, not \"" + std::string(value) + "\"";
        return false;
      }
      options->ReplySize = static_cast<long>(number);
    } else if (option == "--raw") {
      if (!needValue()) return false;
      if (!ParseHex(value, &options->RawReply) || options->RawReply.size() > 65536) {
        *error = "--raw needs hexadecimal bytes (at most 65536)";
        return false;
      }
      // A separate flag, because an empty RawReply is a valid reply and cannot mean "not given".
      options->HasRawReply = true;
    } else if (option == "--hang") {
      options->Mode = ServiceMode::kHang;
    } else if (option == "--busy") {
      options->Mode = ServiceMode::kBusy;
    } else if (option == "--pipe") {
      if (!needValue()) return false;
      if (*value == '\0') {
        *error = "--pipe needs a name";
        return false;
      }
      options->PipeName.clear();
      // The cast keeps a byte above 0x7F from being sign-extended where char is signed.
      for (const char* c = value; *c != '\0'; ++c) options->PipeName.push_back(static_cast<unsigned char>(*c));
    } else if (option == "--log") {
      if (!needValue()) return false;
      options->LogPath = value;
    } else if (option == "--ready-file") {
      if (!needValue()) return false;
      options->ReadyPath = value;
    } else if (option == "--stop-file") {
      if (!needValue()) return false;
      options->StopPath = value;
    } else {
      *error = "unknown option \"" + option + "\"";
      return false;
    }
  }
  return true;
}

std::vector<uint8_t> ReplyTo(const ServiceOptions& options, const uint8_t* request, size_t size) {
  std::vector<uint8_t> reply;
  // The size is tested first, so a shorter request is never indexed beyond its end.
  const bool query = size == 4 && request[0] == 0x01 && request[1] == 0x00 && request[2] == 0x00 && request[3] == 0x80;
  if (!query) {
    // Other requests always get these 12 bytes, FF FF FF FF and eight zeros, whatever --raw or
    // --reply-size says.
    AppendWord(&reply, kUnknownRequestStatus);
    AppendWord(&reply, 0);
    AppendWord(&reply, 0);
    return reply;
  }
  // Raw bytes go out as given, so --reply-size has no effect beside --raw.
  if (options.HasRawReply) return options.RawReply;
  AppendWord(&reply, options.Status);
  AppendWord(&reply, options.State);
  AppendWord(&reply, options.Extra);
  // With the default words, size 6 gives 01 00 00 00 00 00 and size 16 adds four zeros; -1 leaves
  // all 12 bytes.
  if (options.ReplySize >= 0) reply.resize(static_cast<size_t>(options.ReplySize), 0);
  return reply;
}

std::string DescribeRequest(const uint8_t* request, size_t size) {
  std::string line = "request";
  // At most 16 bytes are printed, but the count is the full size: a 20-byte request shows 16, then
  // " ..." and "(20 bytes)".
  const size_t shown = size < 16 ? size : 16;
  for (size_t i = 0; i < shown; ++i) {
    // Holds a space, two hex digits and the terminator.
    char byte[4];
    std::snprintf(byte, sizeof byte, " %02X", request[i]);
    line += byte;
  }
  if (shown < size) line += " ...";
  line += " (" + std::to_string(size) + " bytes)";
  return line;
}

}  // namespace railmind::sim
