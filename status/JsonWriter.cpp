/*
 * Builds indented JSON by appending to one string. Every value goes through BeforeValue, which
 * writes the comma, line break and indent unless a key has just done so. Open and Close keep a
 * stack with one flag per open bracket, and its depth sets the indent. Nothing checks the order of
 * calls, so the caller must pair the brackets and write a key before each object member.
 */
#include "status/JsonWriter.h"

#include "platform/Utf8Encoding.h"

namespace railmind::status {
namespace {

constexpr uint32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, uint32_t c) { platform::AppendUtf8(static_cast<char32_t>(c), &out); }

bool IsHighSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The code point at text[*i], stepping over a surrogate pair.
uint32_t CodePointAt(const std::wstring& text, size_t* i) {
  uint32_t c = static_cast<uint32_t>(text[*i]);
  if (sizeof(wchar_t) == 2 && IsHighSurrogate(c) && *i + 1 < text.size() &&
      IsLowSurrogate(static_cast<uint32_t>(text[*i + 1]))) {
    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Stepping *i makes the caller's
    // loop pass over the low half.
    c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint32_t>(text[*i + 1]) - 0xDC00);
    ++*i;
  } else if (IsHighSurrogate(c) || IsLowSurrogate(c) || c > 0x10FFFF) {
    c = kReplacement;
  }
  return c;
}

void AppendEscaped(std::string& out, const std::wstring& text) {
  static const char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (size_t i = 0; i < text.size(); ++i) {
    const uint32_t c = CodePointAt(text, &i);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case 0:  // read back, "\u0000" would cut a C string short: readers refuse it
        AppendUtf8(out, kReplacement);
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u00";
          out.push_back(kHex[(c >> 4) & 0xF]);
          out.push_back(kHex[c & 0xF]);
        } else {
          AppendUtf8(out, c);
        }
    }
  }
  out.push_back('"');
}

}  // namespace

void JsonWriter::BeforeValue() {
  // Key has already placed the comma and indent for this member, so its value follows on the same
  // line.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (hasMember_.empty()) return;
  if (hasMember_.back()) out_.push_back(',');
  hasMember_.back() = true;
  out_.push_back('\n');
  out_.append(2 * hasMember_.size(), ' ');
}

void JsonWriter::Open(char bracket) {
  BeforeValue();
  out_.push_back(bracket);
  hasMember_.push_back(false);
}

void JsonWriter::Close(char bracket) {
  // Needs an open bracket, since back() on an empty vector is undefined. Without a member the
  // bracket closes on the same line, as in "[]".
  const bool any = hasMember_.back();
  hasMember_.pop_back();
  if (any) {
    out_.push_back('\n');
    out_.append(2 * hasMember_.size(), ' ');
  }
  out_.push_back(bracket);
  if (hasMember_.empty()) out_.push_back('\n');
}

void JsonWriter::BeginObject() { Open('{'); }
void JsonWriter::EndObject() { Close('}'); }
void JsonWriter::BeginArray() { Open('['); }
void JsonWriter::EndArray() { Close(']'); }

void JsonWriter::Key(const char* key) {
  BeforeValue();
  out_.push_back('"');
  out_ += key;
  out_ += "\": ";
  afterKey_ = true;
}

void JsonWriter::Text(const std::wstring& text) {
  BeforeValue();
  AppendEscaped(out_, text);
}

void JsonWriter::Number(uint64_t value) {
  BeforeValue();
  out_ += std::to_string(value);
}

void JsonWriter::SignedNumber(int64_t value) {
  BeforeValue();
  out_ += std::to_string(value);
}

void JsonWriter::Bool(bool value) {
  BeforeValue();
  out_ += value ? "true" : "false";
}

void JsonWriter::Null() {
  BeforeValue();
  out_ += "null";
}

std::string ToUtf8(const std::wstring& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) AppendUtf8(out, CodePointAt(text, &i));
  return out;
}

std::wstring Bounded(const std::wstring& text, size_t maxUnits) {
  if (text.size() <= maxUnits) return text;
  // A text of 100 units cut to 64 keeps 61 and the dots; if the 61st is a high surrogate, it keeps
  // 60 and the result is 63 long. Below 3 the dots are cut too: a limit of 2 gives "..".
  size_t keep = maxUnits >= 3 ? maxUnits - 3 : 0;
  if (keep > 0 && IsHighSurrogate(static_cast<uint32_t>(text[keep - 1]))) --keep;
  return text.substr(0, keep) + std::wstring(L"...").substr(0, maxUnits - keep);
}

}  // namespace railmind::status
