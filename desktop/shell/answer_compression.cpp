#include "shell/answer_compression.hpp"

#include <zlib.h>

#include <limits>

namespace wickmere {

namespace {

// zlib's window bits, plus 16 for a gzip header and trailer instead of zlib's own.
constexpr int kGzipWindowBits = 15 + 16;
constexpr int kMemoryLevel = 8;

}  // namespace

std::optional<std::string> gzip_answer_body(std::string_view body) {
  if (body.size() < kCompressedAnswerFloor || body.size() > std::numeric_limits<uInt>::max()) return std::nullopt;
  z_stream stream{};
  // The fastest level: it shrinks an inventory's JSON about tenfold in half the time the
  // default level takes, which would shrink it only a sixth further.
  if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, kGzipWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
    return std::nullopt;
  }
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  stream.avail_in = static_cast<uInt>(body.size());
  int finished = Z_STREAM_ERROR;
  std::string out;
  // Room for the bound, which holds the whole output, so that one call ends the stream; the
  // room is not filled first, and the text keeps only what was written.
  out.resize_and_overwrite(deflateBound(&stream, static_cast<uLong>(body.size())), [&](char* room, std::size_t size) {
    stream.next_out = reinterpret_cast<Bytef*>(room);
    stream.avail_out = static_cast<uInt>(size);
    finished = deflate(&stream, Z_FINISH);
    return static_cast<std::size_t>(stream.total_out);
  });
  deflateEnd(&stream);
  if (finished != Z_STREAM_END || out.size() >= body.size()) return std::nullopt;
  return out;
}

}  // namespace wickmere
