#include "groups/store/store_file_writer.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace kestrune::store {
namespace {

void append_indent(std::string& out, int depth) { out.append(static_cast<std::size_t>(depth) * 2, ' '); }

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

const Json& value_of(const Json& value) { return value; }
const Json& value_of(const SharedValue& value) { return *value; }

template <class Integer>
void append_integer(std::string& out, Integer value) {
  char digits[24];
  auto done = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, done.ptr);
}

}  // namespace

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

void append_file_value(std::string& out, const Json& value, int depth) {
  switch (value.type()) {
    case Json::value_t::object: {
      if (value.empty()) {
        out.append("{}");
        return;
      }
      out.append("{\n");
      bool first = true;
      // nlohmann keeps object members in a std::map over std::string, whose order is the order
      // of the keys' bytes.
      for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) {
        if (!first) out.append(",\n");
        first = false;
        append_indent(out, depth + 1);
        append_string(out, key);
        out.append(": ");
        append_file_value(out, member, depth + 1);
      }
      out.push_back('\n');
      append_indent(out, depth);
      out.push_back('}');
      return;
    }
    case Json::value_t::array: {
      if (value.empty()) {
        out.append("[]");
        return;
      }
      out.append("[\n");
      bool first = true;
      for (const Json& element : value.get_ref<const Json::array_t&>()) {
        if (!first) out.append(",\n");
        first = false;
        append_indent(out, depth + 1);
        append_file_value(out, element, depth + 1);
      }
      out.push_back('\n');
      append_indent(out, depth);
      out.push_back(']');
      return;
    }
    case Json::value_t::string:
      append_string(out, value.get_ref<const std::string&>());
      return;
    case Json::value_t::boolean:
      out.append(value.get<bool>() ? "true" : "false");
      return;
    case Json::value_t::number_integer:
      append_integer(out, value.get<std::int64_t>());
      return;
    case Json::value_t::number_unsigned:
      append_integer(out, value.get<std::uint64_t>());
      return;
    case Json::value_t::number_float:
      append_double(out, value.get<double>());
      return;
    case Json::value_t::null:
    case Json::value_t::discarded:
    case Json::value_t::binary:
      out.append("null");
      return;
  }
}

namespace {

template <class Entries>
std::string file_text(const Entries& entries) {
  if (entries.empty()) return "{}";
  std::string out;
  out.append("{\n");
  bool first = true;
  for (const auto& [key, value] : entries) {
    if (!first) out.append(",\n");
    first = false;
    append_indent(out, 1);
    append_string(out, key);
    out.append(": ");
    append_file_value(out, value_of(value), 1);
  }
  out.append("\n}");
  return out;
}

}  // namespace

std::string store_file_text(const StoreEntries& entries) { return file_text(entries); }
std::string store_file_text(const SharedEntries& entries) { return file_text(entries); }

}  // namespace kestrune::store
