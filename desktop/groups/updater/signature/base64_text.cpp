/*
 * Decodes standard Base64 strictly. A table built at compile time maps each alphabet byte to its
 * 6-bit value and every other byte to a marker. decode_base64 uses the table three times: to check
 * every symbol, to check the symbol count against the padding, and to pack the symbols into bytes
 * six bits at a time. Each failing step returns an error text in place of the bytes.
 */
#include "groups/updater/signature/base64_text.hpp"

#include <array>

namespace kestrune::updater {
namespace {

// The 64 symbols take the values 0 to 63, so 0xff can never be a real symbol's value.
constexpr std::uint8_t kNotASymbol = 0xff;

constexpr std::array<std::uint8_t, 256> make_symbol_values() {
  std::array<std::uint8_t, 256> values{};
  values.fill(kNotASymbol);
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    values[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  }
  return values;
}

constexpr auto kSymbolValues = make_symbol_values();

std::string invalid_symbol(std::string_view what, std::size_t offset, unsigned char byte) {
  return "Invalid " + std::string(what) + " " + std::to_string(byte) + ", offset " + std::to_string(offset) + ".";
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view text) {
  // The symbols end at the first "="; only padding may follow them.
  const std::size_t symbols = std::min(text.find('='), text.size());
  for (std::size_t i = 0; i < symbols; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (kSymbolValues[byte] == kNotASymbol) return std::unexpected(invalid_symbol("symbol", i, byte));
  }
  for (std::size_t i = symbols; i < text.size(); ++i) {
    if (text[i] != '=') {
      return std::unexpected(invalid_symbol("symbol", symbols, static_cast<unsigned char>('=')));
    }
  }
  // One leftover symbol carries only 6 bits, too few for a byte; two or three leftover symbols
  // give one or two bytes.
  if (symbols % 4 == 1) return std::unexpected("Invalid input length: " + std::to_string(symbols));

  const std::size_t padding = text.size() - symbols;
  // Example: 6 symbols need (4 - 6 % 4) % 4 = 2 padding characters, giving 8 characters in all, a
  // multiple of 4.
  if (text.size() % 4 != 0 || padding != (4 - symbols % 4) % 4) return std::unexpected("Invalid padding");

  std::vector<std::uint8_t> bytes;
  bytes.reserve(symbols / 4 * 3 + 2);
  std::uint32_t accumulator = 0;
  int bits = 0;
  for (std::size_t i = 0; i < symbols; ++i) {
    accumulator = (accumulator << 6) | kSymbolValues[static_cast<unsigned char>(text[i])];
    bits += 6;
    // With three symbols the bit count runs 6, then 12 (a byte out, 4 left), then 10 (a byte out,
    // 2 left): two bytes and two spare bits.
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<std::uint8_t>(accumulator >> bits));
      accumulator &= (1u << bits) - 1;
    }
  }
  // The bits left over from the last symbol carry nothing; a canonical text has them at zero.
  if (accumulator != 0) {
    return std::unexpected(
        invalid_symbol("last symbol", symbols - 1, static_cast<unsigned char>(text[symbols - 1])));
  }
  return bytes;
}

}  // namespace kestrune::updater
