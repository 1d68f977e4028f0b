#include "groups/store/store_file_writer.hpp"

#include <algorithm>
#include <cmath>

namespace kestrune::store {

void append_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t plain = 0;  // start of the run of bytes that need no escape
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
    out.append(text.substr(plain, i - plain));
    plain = i + 1;
    switch (byte) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\r':
        out.append("\\r");
        break;
      default:
        out.append("\\u00");
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 0xf]);
    }
  }
  out.append(text.substr(plain));
  out.push_back('"');
}

void append_double(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out.append("null");
    return;
  }
  if (std::signbit(value)) out.push_back('-');
  value = std::fabs(value);
  if (value == 0.0) {
    out.append("0.0");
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
      out.append("0.");
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out.append(digits);
    } else if (count > exponent + 1) {  // 12.5
      out.append(digits.substr(0, static_cast<std::size_t>(exponent + 1)));
      out.push_back('.');
      out.append(digits.substr(static_cast<std::size_t>(exponent + 1)));
    } else {  // 3.0, 1200.0
      out.append(digits);
      out.append(static_cast<std::size_t>(exponent + 1 - count), '0');
      out.append(".0");
    }
    return;
  }
  out.push_back(digits.front());
  if (count > 1) {
    out.push_back('.');
    out.append(digits.substr(1));
  }
  out.push_back('e');
  out.push_back(exponent < 0 ? '-' : '+');
  append_integer(out, exponent < 0 ? -exponent : exponent);
}

void append_compact(std::string& out, std::string_view fileText) {
  // Outside strings the form's only white space is its layout; inside them every byte stays.
  std::size_t i = 0;
  const std::size_t size = fileText.size();
  out.reserve(out.size() + size);
  while (i < size) {
    const std::size_t start = i;
    while (i < size && fileText[i] != ' ' && fileText[i] != '\n' && fileText[i] != '"') ++i;
    out.append(fileText.substr(start, i - start));
    if (i == size) break;
    if (fileText[i] != '"') {
      ++i;
      continue;
    }
    // A string, to its closing quote; an escaped quote or backslash stays inside.
    const std::size_t open = i++;
    while (i < size && fileText[i] != '"') i += fileText[i] == '\\' ? 2 : 1;
    i = std::min(i + 1, size);
    out.append(fileText.substr(open, i - open));
  }
}

namespace {

template <class Entries, class Append>
std::string file_text(const Entries& entries, std::size_t valuesSize, Append&& append_value) {
  if (entries.empty()) return "{}";
  std::size_t size = 4 + valuesSize;
  for (const auto& entry : entries) size += entry.first.size() + 8;
  std::string out;
  out.reserve(size);
  out.append("{\n");
  bool first = true;
  for (const auto& [key, value] : entries) {
    if (!first) out.append(",\n");
    first = false;
    append_indent(out, 1);
    append_string(out, key);
    out.append(": ");
    append_value(out, value);
  }
  out.append("\n}");
  return out;
}

}  // namespace

std::string store_file_text(const SharedEntries& entries) {
  // Each value is already in its form: the file is its entries framed, made in one piece.
  std::size_t valuesSize = 0;
  for (const auto& entry : entries) valuesSize += entry.second->fileText.size();
  return file_text(entries, valuesSize,
                   [](std::string& out, const SharedValue& value) { out.append(value->fileText); });
}

std::string store_file_text(const StoreEntries& entries) {
  return file_text(entries, 0, [](std::string& out, const Json& value) { append_file_value(out, value, 1); });
}

}  // namespace kestrune::store
