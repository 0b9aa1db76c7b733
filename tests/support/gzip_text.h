#pragma once
// Text compressed as a gzip member, for the tests that feed boardsim compressed frame logs.
#include <zlib.h>

#include <string>

namespace test_support {

// `text` as one gzip member. With `flush` Z_SYNC_FLUSH the member is left unfinished after the last
// whole byte of `text`, as a writer that stalls leaves it.
inline std::string gzip(const std::string& text, int flush = Z_FINISH) {
  z_stream z{};
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, text.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, flush);
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return out;
}

}  // namespace test_support
