#include "tools/JsonReader.h"

#include <cstring>
#include <set>

#include "platform/Utf8Encoding.h"
#include "tools/Utf8Text.h"

namespace railmind::tools {
namespace {

class Parser {
 public:
  explicit Parser(const std::string& input) : in_(input) {}

  bool Parse(JsonValue* value, std::string* error) {
    SkipSpace();
    if (!Value(value, 0)) return Fail(error);
    SkipSpace();
    // Without this check, input such as "1 2" or "trueish" would pass on the strength of its first
    // value.
    if (pos_ != in_.size()) {
      why_ = "text after the value";
      return Fail(error);
    }
    return true;
  }

 private:
  bool Fail(std::string* error) {
    if (error != nullptr) *error = why_ + " at byte " + std::to_string(pos_);
    return false;
  }
  bool Stop(const char* why) {
    why_ = why;
    return false;
  }
  // The NUL test is needed because strchr also finds the terminator of its set, so a zero byte
  // would otherwise count as space.
  void SkipSpace() {
    while (pos_ < in_.size() && std::strchr(" \t\r\n", in_[pos_]) != nullptr && in_[pos_] != '\0') ++pos_;
  }
  bool Take(char c) {
    if (pos_ < in_.size() && in_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // Compares before moving, so a misspelt or cut-off word is reported at its first letter.
  bool Word(const char* word) {
    const size_t n = std::strlen(word);
    if (in_.compare(pos_, n, word) != 0) return Stop("unknown word");
    pos_ += n;
    return true;
  }

  bool Value(JsonValue* value, int depth) {
    // Bounds the recursion, and with it the stack that hostile or broken nesting can use. The
    // outermost value has depth 0, so depth kMaxJsonDepth itself still passes.
    if (depth > kMaxJsonDepth) return Stop("nested too deep");
    if (pos_ >= in_.size()) return Stop("unexpected end");
    const char c = in_[pos_];
    if (c == '{') return Object(value, depth);
    if (c == '[') return Array(value, depth);
    if (c == '"') {
      value->kind = JsonValue::Kind::kText;
      return Text(&value->text);
    }
    if (c == 't' || c == 'f') {
      value->kind = JsonValue::Kind::kBool;
      value->boolean = c == 't';
      return Word(c == 't' ? "true" : "false");
    }
    if (c == 'n') {
      value->kind = JsonValue::Kind::kNull;
      return Word("null");
    }
    // Any other character lands here too, which is why Integer's first complaint is "expected a
    // value".
    return Integer(value);
  }

  bool Integer(JsonValue* value) {
    const bool negative = Take('-');
    if (pos_ >= in_.size() || in_[pos_] < '0' || in_[pos_] > '9') return Stop("expected a value");
    // A single 0 is fine, as is -0, which reads as 0; 01 is refused.
    if (in_[pos_] == '0' && pos_ + 1 < in_.size() && in_[pos_ + 1] >= '0' && in_[pos_ + 1] <= '9') {
      return Stop("leading zero");
    }
    uint64_t magnitude = 0;
    while (pos_ < in_.size() && in_[pos_] >= '0' && in_[pos_] <= '9') {
      const uint64_t digit = static_cast<uint64_t>(in_[pos_] - '0');
      // Tested before multiplying, so magnitude never wraps: at 1844674407370955161 a next digit 5
      // still fits 64 bits, a 6 does not.
      if (magnitude > (UINT64_MAX - digit) / 10) return Stop("number too large");
      magnitude = magnitude * 10 + digit;
      ++pos_;
    }
    if (pos_ < in_.size() && (in_[pos_] == '.' || in_[pos_] == 'e' || in_[pos_] == 'E')) {
      return Stop("not an integer");
    }
    // The negative side reaches one further: 9223372036854775808 is accepted only with a minus
    // sign.
    if (magnitude > (negative ? uint64_t{1} << 63 : static_cast<uint64_t>(INT64_MAX))) return Stop("number too large");
    value->kind = JsonValue::Kind::kInteger;
    // Negated while unsigned, since the lowest int64_t has no positive counterpart to negate.
    value->integer = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
  }

  bool Hex4(uint32_t* unit) {
    if (pos_ + 4 > in_.size()) return Stop("short \\u escape");
    *unit = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = in_[pos_++];
      *unit <<= 4;
      if (h >= '0' && h <= '9') {
        *unit |= static_cast<uint32_t>(h - '0');
      } else if (h >= 'a' && h <= 'f') {
        *unit |= static_cast<uint32_t>(h - 'a' + 10);
      } else if (h >= 'A' && h <= 'F') {
        *unit |= static_cast<uint32_t>(h - 'A' + 10);
      } else {
        return Stop("bad \\u escape");
      }
    }
    return true;
  }

  // Expects the cursor on the opening quote, which both callers have checked, and appends the
  // decoded text to *out.
  bool Text(std::string* out) {
    ++pos_;  // the opening quote
    while (true) {
      if (pos_ >= in_.size()) return Stop("unterminated text");
      // Unsigned, or bytes from 0x80 up could turn negative and be taken for control characters.
      const unsigned char c = static_cast<unsigned char>(in_[pos_++]);
      if (c == '"') return true;
      if (c < 0x20) return Stop("control character in text");
      if (c >= 0x80) {
        // Copied as it is only when it is well-formed UTF-8.
        size_t end = --pos_;
        // Only end moves past the character; pos_ stays on its first byte, so an error names where
        // the bad sequence begins.
        char32_t decoded = 0;
        if (!DecodeUtf8(in_, &end, &decoded)) return Stop("invalid UTF-8 in text");
        out->append(in_, pos_, end - pos_);
        pos_ = end;
        continue;
      }
      if (c != '\\') {
        out->push_back(static_cast<char>(c));
        continue;
      }
      if (pos_ >= in_.size()) return Stop("unterminated escape");
      const char e = in_[pos_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out->push_back(e);
          break;
        case 'b':
          out->push_back('\b');
          break;
        case 'f':
          out->push_back('\f');
          break;
        case 'n':
          out->push_back('\n');
          break;
        case 'r':
          out->push_back('\r');
          break;
        case 't':
          out->push_back('\t');
          break;
        case 'u': {
          uint32_t unit = 0;
          if (!Hex4(&unit)) return false;
          // A surrogate stands only as the first half of a pair: a lone one
          // is no character, and the writer never makes one.
          if (unit >= 0xDC00 && unit <= 0xDFFF) return Stop("lone surrogate \\u escape");
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            uint32_t low = 0;
            if (in_.compare(pos_, 2, "\\u") != 0) return Stop("lone surrogate \\u escape");
            pos_ += 2;
            if (!Hex4(&low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return Stop("lone surrogate \\u escape");
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          }
          // A NUL ends the text for every C string it reaches.
          if (unit == 0) return Stop("\\u0000 in text");
          platform::AppendUtf8(static_cast<char32_t>(unit), out);
          break;
        }
        default:
          return Stop("unknown escape");
      }
    }
  }

  bool Array(JsonValue* value, int depth) {
    ++pos_;
    value->kind = JsonValue::Kind::kArray;
    SkipSpace();
    // An empty array ends only here. After a comma a value must follow, so [1,] is refused.
    if (Take(']')) return true;
    while (true) {
      SkipSpace();
      value->items.emplace_back();
      // The pointer into items holds during the nested call, as nothing is added to this vector
      // until it returns.
      if (!Value(&value->items.back(), depth + 1)) return false;
      SkipSpace();
      if (Take(']')) return true;
      if (!Take(',')) return Stop("expected ',' or ']'");
    }
  }

  bool Object(JsonValue* value, int depth) {
    ++pos_;
    value->kind = JsonValue::Kind::kObject;
    SkipSpace();
    if (Take('}')) return true;
    std::set<std::string> keys;
    while (true) {
      SkipSpace();
      if (pos_ >= in_.size() || in_[pos_] != '"') return Stop("expected a key");
      std::string key;
      if (!Text(&key)) return false;
      // Readers differ on which of two equal keys counts: neither does.
      if (!keys.insert(key).second) {
        why_ = "key \"" + TerminalSafe(key) + "\" twice";
        return false;
      }
      SkipSpace();
      if (!Take(':')) return Stop("expected ':'");
      SkipSpace();
      value->members.emplace_back(std::move(key), JsonValue());
      if (!Value(&value->members.back().second, depth + 1)) return false;
      SkipSpace();
      if (Take('}')) return true;
      if (!Take(',')) return Stop("expected ',' or '}'");
    }
  }

  const std::string& in_;
  size_t pos_ = 0;
  std::string why_;
};

}  // namespace

// Null for a value that is no object as well as for an absent key. The result points into members
// and lasts only while they are unchanged.
const JsonValue* JsonValue::Find(const char* key) const {
  if (kind != Kind::kObject) return nullptr;
  for (const auto& member : members)
    if (member.first == key) return &member.second;
  return nullptr;
}

// *value is emptied first and filled as parsing goes, so after a failure it may hold part of the
// input.
bool ParseJson(const std::string& input, JsonValue* value, std::string* error) {
  *value = JsonValue();
  return Parser(input).Parse(value, error);
}

}  // namespace railmind::tools
