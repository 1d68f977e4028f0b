// The file's form written from its two sources, the JSON library's tree and the SIMD parser's
// document, must agree byte for byte: a value set by the page and the same value read back from
// the file at the next start are written the same way.
#include <gtest/gtest.h>

#include <simdjson.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <random>
#include <string>

#include "groups/store/simd_file_form.hpp"
#include "groups/store/store_file_writer.hpp"

namespace kestrune::store {
namespace {

// The value's file form from each source; the second is none when the SIMD parser refuses the
// text (the store then reads it as a tree, so only the first source ever writes it).
struct BothForms {
  std::string fromTree;
  std::optional<std::string> fromDocument;
};

BothForms both_forms(const std::string& text) {
  BothForms forms;
  forms.fromTree = entry_file_text(Json::parse(text));
  thread_local simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (parser.parse(text).get(root) == simdjson::SUCCESS) forms.fromDocument = entry_file_text(root);
  return forms;
}

// The compact form as it was first made, a byte at a time: the form a get answers with must not
// change with the way it is made.
std::string compact_a_byte_at_a_time(std::string_view fileText) {
  std::string out;
  std::size_t i = 0;
  const std::size_t size = fileText.size();
  while (i < size) {
    const std::size_t start = i;
    while (i < size && fileText[i] != ' ' && fileText[i] != '\n' && fileText[i] != '"') ++i;
    out.append(fileText.substr(start, i - start));
    if (i == size) break;
    if (fileText[i] != '"') {
      ++i;
      continue;
    }
    const std::size_t open = i++;
    while (i < size && fileText[i] != '"') i += fileText[i] == '\\' ? 2 : 1;
    i = std::min(i + 1, size);
    out.append(fileText.substr(open, i - open));
  }
  return out;
}

// Random JSON text in the shapes and spellings a page or a hand-edited file can give.
class RandomJson {
 public:
  explicit RandomJson(std::uint64_t seed) : m_random(seed) {}

  std::string document() {
    std::string out;
    value(out, 0);
    return out;
  }

  // A double from random bits, in one of the spellings that read back as it. (A whole double
  // spelled without an exponent past 64 bits is left out: the SIMD parser refuses it, so only
  // the tree ever writes it.)
  void double_text(std::string& out) {
    double value;
    do value = std::bit_cast<double>(m_random());
    while (!std::isfinite(value));
    char buffer[400];
    std::to_chars_result done;
    switch (pick(5)) {
      case 0:
        done = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
        break;
      case 1:
        done = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 17);
        break;
      case 2:
        done = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
        break;
      case 3: {  // as the page's encoding writes a number of ordinary size: no exponent
        value = std::ldexp(std::frexp(value, &m_exponent), static_cast<int>(pick(100)) - 40);
        done = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
        break;
      }
      default: {  // an amount as a page sends it
        const double amount = static_cast<double>(pick(1'000'000)) / 100.0;
        done = std::to_chars(buffer, buffer + sizeof buffer, amount);
      }
    }
    out.append(buffer, done.ptr);
  }

 private:
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(m_random); }

  void space(std::string& out) {
    static constexpr std::string_view kSpaces[] = {"", "", "", " ", "\n  ", "\t", "\r\n"};
    out.append(kSpaces[pick(std::size(kSpaces))]);
  }

  void string(std::string& out, bool asKey) {
    // Keys from a few letters, so that objects get equal keys and keys that share a start.
    static constexpr std::string_view kPieces[] = {"a",
                                                   "b",
                                                   "B",
                                                   "aa",
                                                   "id",
                                                   "\\\"",
                                                   "\\\\",
                                                   "\\/",
                                                   "\\n",
                                                   "\\t",
                                                   "\\b",
                                                   "\\f",
                                                   "\\r",
                                                   "\\u0000",
                                                   "\\u001b",
                                                   "\\u007f",
                                                   "\\u00e9",
                                                   "\xc3\xa9",
                                                   "\\ud83d\\ude00",
                                                   "\xf0\x9f\x98\x80",
                                                   " ",
                                                   "\x7f",
                                                   "z"};
    out.push_back('"');
    const std::size_t length = asKey ? 1 + pick(2) : pick(6);
    for (std::size_t i = 0; i < length; ++i) out.append(kPieces[pick(asKey ? 8 : std::size(kPieces))]);
    out.push_back('"');
  }

  void number(std::string& out) {
    char buffer[32];
    std::to_chars_result done{};
    switch (pick(8)) {
      case 0:
        done = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(m_random()));
        break;
      case 1:
        done = std::to_chars(buffer, buffer + sizeof buffer, m_random());
        break;
      case 2: {
        static constexpr std::string_view kEdges[] = {"0",
                                                      "-0",
                                                      "9223372036854775807",
                                                      "-9223372036854775808",
                                                      "9223372036854775808",
                                                      "18446744073709551615",
                                                      "9007199254740993",
                                                      "1E2",
                                                      "1e-7",
                                                      "-0.0",
                                                      "0.0",
                                                      "1.5e+300",
                                                      "4.9e-324",
                                                      "1e-400",
                                                      "123456789e-30"};
        out.append(kEdges[pick(std::size(kEdges))]);
        return;
      }
      case 3:
        done = std::to_chars(buffer, buffer + sizeof buffer, static_cast<int>(pick(100000)) - 50000);
        break;
      default:
        double_text(out);
        return;
    }
    out.append(buffer, done.ptr);
  }

  void value(std::string& out, int depth) {
    space(out);
    const std::size_t kind = depth >= 6 ? 2 + pick(5) : pick(8);
    switch (kind) {
      case 0:
      case 7: {
        out.push_back('{');
        const std::size_t members = pick(6);
        for (std::size_t i = 0; i < members; ++i) {
          if (i) out.push_back(',');
          space(out);
          string(out, true);
          space(out);
          out.push_back(':');
          value(out, depth + 1);
        }
        space(out);
        out.push_back('}');
        break;
      }
      case 1: {
        out.push_back('[');
        const std::size_t elements = pick(6);
        for (std::size_t i = 0; i < elements; ++i) {
          if (i) out.push_back(',');
          value(out, depth + 1);
        }
        space(out);
        out.push_back(']');
        break;
      }
      case 2:
        string(out, false);
        break;
      case 3:
      case 4:
        number(out);
        break;
      default: {
        static constexpr std::string_view kLiterals[] = {"true", "false", "null"};
        out.append(kLiterals[pick(3)]);
      }
    }
    space(out);
  }

  std::mt19937_64 m_random;
  int m_exponent = 0;
};

TEST(FileFormSources, RandomDocumentsAreWrittenTheSameFromBothSources) {
  RandomJson random(20240610);
  std::size_t compared = 0;
  for (int i = 0; i < 200'000; ++i) {
    const std::string text = random.document();
    const BothForms forms = both_forms(text);
    if (!forms.fromDocument) continue;
    ++compared;
    ASSERT_EQ(*forms.fromDocument, forms.fromTree) << "document " << i << ": " << text;
  }
  // Integers past 64 bits and doubles past the largest are the SIMD parser's to refuse; that
  // must stay rare, or the comparison proves little.
  EXPECT_GT(compared, 190'000u);
}

TEST(FileFormSources, TheCompactFormIsTheFileFormWithoutItsLayout) {
  RandomJson random(1718);
  for (int i = 0; i < 50'000; ++i) {
    const std::string text = random.document();
    const std::string form = entry_file_text(Json::parse(text));
    std::string compact = "kept:";
    append_compact(compact, form);
    ASSERT_EQ(compact, "kept:" + compact_a_byte_at_a_time(form)) << "document " << i << ": " << text;
    ASSERT_EQ(Json::parse(compact.substr(5)), Json::parse(text)) << "document " << i << ": " << text;
  }
  // Texts no form ends so, which must still end where the first way ended them: a string left
  // open, an escape as the last byte, indents longer and shorter than one eight-byte step.
  for (std::string_view text : {"", "\"ab", "\"a\\", "\"a\\\"", "[\n  1,\n        2,\n         3,\n                 4\n]",
                                "{\n  \"a b\": \"c\\\\\",\n  \"d\": [\n    \"\\\" \"\n  ]\n}"}) {
    std::string compact;
    append_compact(compact, text);
    EXPECT_EQ(compact, compact_a_byte_at_a_time(text)) << text;
  }
}

TEST(FileFormSources, AFewMillionDoublesAreWrittenTheSameFromBothSources) {
  RandomJson random(7);
  for (int document = 0; document < 1000; ++document) {
    std::string text = "[";
    for (int i = 0; i < 3000; ++i) {
      if (i) text.push_back(',');
      random.double_text(text);
    }
    text.push_back(']');
    const BothForms forms = both_forms(text);
    ASSERT_TRUE(forms.fromDocument.has_value()) << "document " << document;
    ASSERT_EQ(*forms.fromDocument, forms.fromTree) << "document " << document;
  }
}

}  // namespace
}  // namespace kestrune::store
