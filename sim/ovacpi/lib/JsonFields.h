// Small readers for the JSON fields of the board and state files: numbers
// may be written as JSON integers or as "0x..." hexadecimal texts.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace railmind::ovacpi {

// A number in [min, max]: a JSON integer, or a text in decimal or 0x-hex.
bool ReadInteger(const nlohmann::json& value, int64_t min, int64_t max, int64_t* out);
bool ReadU32(const nlohmann::json& value, uint32_t* out);
// Parses "123", "0x7B" or "-5" into *out; false on anything else.
bool ParseIntegerText(const std::string& text, int64_t* out);
std::string Hex32(uint32_t value);  // "0x0000007B"

}  // namespace railmind::ovacpi
