// Large answers compressed for the scheme road: what is compressed must come back byte for byte
// through an ordinary gzip reader, and what would not shrink goes as it is.
#include "shell/answer_compression.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

namespace wickmere {
namespace {

// Undoes one gzip member as the page's engine does, with zlib's own reader.
std::string gunzip(const std::string& data) {
  z_stream stream{};
  EXPECT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
  std::string out;
  char buffer[64 * 1024];
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof(buffer);
    status = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof(buffer) - stream.avail_out);
  }
  EXPECT_EQ(status, Z_STREAM_END);
  EXPECT_EQ(stream.avail_in, 0u) << "bytes after the gzip member";
  inflateEnd(&stream);
  return out;
}

std::string inventory_text(std::size_t items) {
  std::string text = R"({"items":[)";
  for (std::size_t i = 0; i < items; ++i) {
    if (i > 0) text += ',';
    text += R"({"id":"i)" + std::to_string(1718000000000 + i * 7919) + R"(","name":"Teekanne \u00e9 no. )" +
            std::to_string(i) + R"(","cost":)" + std::to_string(i % 97) + R"(.25,"status":"listed"})";
  }
  return text + R"(],"nextNumber":)" + std::to_string(items + 1) + "}";
}

std::string noise(std::size_t size) {
  std::mt19937_64 random(7);
  std::string text(size, '\0');
  for (char& c : text) c = static_cast<char>(random());
  return text;
}

TEST(AnswerCompression, WhatIsCompressedComesBackWholeAndSmaller) {
  for (const std::string& body : {inventory_text(2000), inventory_text(20000), std::string(kCompressedAnswerFloor, 'a')}) {
    auto gzipped = gzip_answer_body(body);
    ASSERT_TRUE(gzipped.has_value()) << body.size();
    EXPECT_LT(gzipped->size(), body.size() / 4) << body.size();
    EXPECT_EQ(gunzip(*gzipped), body) << body.size();
  }
}

TEST(AnswerCompression, SmallOrIncompressibleAnswersGoAsTheyAre) {
  struct Case {
    const char* name;
    std::string body;
  };
  for (const Case& c : {Case{"empty", ""}, Case{"one byte under the floor", std::string(kCompressedAnswerFloor - 1, 'a')},
                        Case{"random bytes", noise(256 * 1024)}}) {
    EXPECT_FALSE(gzip_answer_body(c.body).has_value()) << c.name;
  }
}

}  // namespace
}  // namespace wickmere
