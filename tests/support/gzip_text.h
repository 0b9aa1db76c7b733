#pragma once
// Text compressed as a gzip member, for the tests that feed boardsim compressed frame logs.
#include <zlib.h>

#include <string>

namespace test_support {

// A gzip stream at its best compression, to deflate_more() into; deflateEnd() it after.
inline void start_gzip(z_stream& z) {
  z = z_stream{};
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
}

// `text` through the stream `z`, flushed as `flush` says: what comes out of it. The buffer is as
// large as deflate can need; what it left unused is cut off with erase, which only shortens (resize
// also has a growing path, which GCC flags with the impossible length it would have).
inline std::string deflate_more(z_stream& z, const std::string& text, int flush) {
  std::string out(deflateBound(&z, text.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, flush);
  out.erase(out.size() - z.avail_out);
  return out;
}

// `text` as one gzip member. With `flush` Z_SYNC_FLUSH the member is left unfinished after the last
// whole byte of `text`, as a writer that stalls leaves it.
inline std::string gzip(const std::string& text, int flush = Z_FINISH) {
  z_stream z;
  start_gzip(z);
  std::string out = deflate_more(z, text, flush);
  deflateEnd(&z);
  return out;
}

}  // namespace test_support
