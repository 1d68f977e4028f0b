#include "groups/store/store_file_writer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace kestrune::store {

namespace {

// Where the first byte of `text` from `from` on that the form escapes stands (a control
// character, a quote, a backslash); the text's size when there is none. Eight bytes at a time:
// a key or a name escapes nothing, and is passed over in a few steps.
std::size_t next_escape(std::string_view text, std::size_t from) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  const auto has_zero = [](std::uint64_t word) { return (word - kOnes) & ~word & kHigh; };
  std::size_t i = from;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    // `has_zero` is nonzero exactly when some byte of its word is zero. A control character is
    // a byte whose top three bits are clear.
    if (has_zero(word & (kOnes * 0xe0)) | has_zero(word ^ (kOnes * '"')) | has_zero(word ^ (kOnes * '\\'))) break;
  }
  for (; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == '"' || byte == '\\') return i;
  }
  return i;
}

}  // namespace

void append_string(FormText& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.put('"');
  std::size_t plain = 0;  // start of the run of bytes that need no escape
  for (std::size_t i = next_escape(text, 0); i < text.size(); i = next_escape(text, i + 1)) {
    const auto byte = static_cast<unsigned char>(text[i]);
    out.put(text.substr(plain, i - plain));
    plain = i + 1;
    switch (byte) {
      case '"':
        out.put("\\\"");
        break;
      case '\\':
        out.put("\\\\");
        break;
      case '\b':
        out.put("\\b");
        break;
      case '\t':
        out.put("\\t");
        break;
      case '\n':
        out.put("\\n");
        break;
      case '\f':
        out.put("\\f");
        break;
      case '\r':
        out.put("\\r");
        break;
      default:
        out.put("\\u00");
        out.put(kHex[byte >> 4]);
        out.put(kHex[byte & 0xf]);
    }
  }
  out.put(text.substr(plain));
  out.put('"');
}

namespace {

void zeros(FormText& out, std::size_t count) {
  std::memset(out.room(count), '0', count);
  out.advance(count);
}

}  // namespace

void append_double(FormText& out, double value) {
  if (!std::isfinite(value)) {
    out.put("null");
    return;
  }
  if (std::signbit(value)) out.put('-');
  value = std::fabs(value);
  if (value == 0.0) {
    out.put("0.0");
    return;
  }
  // The shortest scientific form that reads back as the same double ("1.5e-07"), taken apart
  // into its significant digits and the exponent of the first one.
  char buffer[40];
  auto done = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view text(buffer, static_cast<std::size_t>(done.ptr - buffer));
  const std::size_t e = text.find('e');
  char digitBuffer[24];
  std::size_t digitCount = 0;
  for (char c : text.substr(0, e))
    if (c != '.') digitBuffer[digitCount++] = c;
  const std::string_view digits(digitBuffer, digitCount);
  int exponent = 0;
  std::string_view exponentText = text.substr(e + 1);
  if (exponentText.front() == '+') exponentText.remove_prefix(1);
  std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);

  const auto count = static_cast<int>(digits.size());
  if (exponent >= -5 && exponent < 16) {
    if (exponent < 0) {  // 0.00001234
      out.put("0.");
      zeros(out, static_cast<std::size_t>(-exponent - 1));
      out.put(digits);
    } else if (count > exponent + 1) {  // 12.5
      out.put(digits.substr(0, static_cast<std::size_t>(exponent + 1)));
      out.put('.');
      out.put(digits.substr(static_cast<std::size_t>(exponent + 1)));
    } else {  // 3.0, 1200.0
      out.put(digits);
      zeros(out, static_cast<std::size_t>(exponent + 1 - count));
      out.put(".0");
    }
    return;
  }
  out.put(digits.front());
  if (count > 1) {
    out.put('.');
    out.put(digits.substr(1));
  }
  out.put('e');
  out.put(exponent < 0 ? '-' : '+');
  append_integer(out, exponent < 0 ? -exponent : exponent);
}

void append_compact(std::string& out, std::string_view fileText) {
  // Outside strings the form's only white space is its layout: a line feed with the indent after
  // it, and the space after a key's colon. Inside them every byte stays.
  constexpr std::uint64_t kEightSpaces = 0x2020202020202020ull;
  out.reserve(out.size() + fileText.size());
  FormText form(out);
  const std::size_t size = fileText.size();
  std::size_t i = 0;
  while (i < size) {
    const char c = fileText[i];
    if (c == '"') {
      // A string, to its closing quote, passed over in runs up to the next byte that could end
      // it; an escaped quote or backslash stays inside.
      std::size_t end = next_escape(fileText, i + 1);
      while (end < size && fileText[end] != '"') end = next_escape(fileText, end + (fileText[end] == '\\' ? 2 : 1));
      end = std::min(end + 1, size);
      form.put(fileText.substr(i, end - i));
      i = end;
    } else if (c == '\n') {
      // An indent is passed over eight spaces at a time, then the rest.
      ++i;
      std::uint64_t word;
      while (i + 8 <= size && (std::memcpy(&word, fileText.data() + i, 8), word == kEightSpaces)) i += 8;
      while (i < size && fileText[i] == ' ') ++i;
    } else {
      if (c != ' ') form.put(c);
      ++i;
    }
  }
}

namespace {

template <class Entries, class Append>
std::string file_text(const Entries& entries, std::size_t valuesSize, Append&& append_value) {
  if (entries.empty()) return "{}";
  std::size_t size = 4 + valuesSize;
  for (const auto& entry : entries) size += entry.first.size() + 8;
  std::string text;
  text.reserve(size);
  {
    FormText out(text);
    out.put("{\n");
    bool first = true;
    for (const auto& [key, value] : entries) {
      if (!first) out.put(",\n");
      first = false;
      append_indent(out, 1);
      append_string(out, key);
      out.put(": ");
      append_value(out, value);
    }
    out.put("\n}");
  }
  return text;
}

}  // namespace

std::string store_file_text(const SharedEntries& entries) {
  // Each value is already in its form: the file is its entries framed, made in one piece.
  std::size_t valuesSize = 0;
  for (const auto& entry : entries) valuesSize += entry.second->fileText.size();
  return file_text(entries, valuesSize,
                   [](FormText& out, const SharedValue& value) { out.put(value->fileText); });
}

std::string store_file_text(const StoreEntries& entries) {
  return file_text(entries, 0, [](FormText& out, const Json& value) { append_file_value(out, value, 1); });
}

}  // namespace kestrune::store
