// The journal's native protocol (systemd's "Native Journal Protocol"): one
// datagram per entry to the journal's socket, <root>/run/systemd/journal/socket,
// so an entry is never torn nor glued to another. Fields are KEY=value lines;
// a value that holds a line feed goes as KEY, a line feed, its length as 64
// bits little-endian, the bytes and a line feed. An entry too large for one
// datagram goes in a sealed memory file whose descriptor the datagram carries,
// as the protocol allows.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/ErrorCodes.h"

namespace railmind::platform::posix {

using JournalFields = std::vector<std::pair<std::string, std::string>>;

// The entry's bytes for these fields.
std::string SerializeJournalEntry(const JournalFields& fields);

// "<root>/run/systemd/journal/socket".
std::string JournalSocketPath();

// Sends one entry without waiting: an error (the socket missing, the journal
// busy) leaves nothing half sent.
Status SendJournalEntry(const std::string& entry);

// Whether stderr is the stream systemd connected to the journal: the
// JOURNAL_STREAM variable holds its "device:inode" in decimal (any other
// text names no stream), which a redirected stderr no longer matches.
bool StderrIsJournal();

}  // namespace railmind::platform::posix
