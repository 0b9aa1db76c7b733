/*
 * Loads a PNG into a cairo surface that the reader owns until it is destroyed; copying is disabled
 * because two owners would destroy it twice. Check ok() before reading pixels, since a failed load
 * still yields a surface object, one in an error state.
 */
#pragma once
// Reads back a PNG written by the timeline for pixel checks.
#include <cairo.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

class PngReader {
 public:
  explicit PngReader(const std::string& path)
      : surface_(cairo_image_surface_create_from_png(path.c_str())) {}
  ~PngReader() { cairo_surface_destroy(surface_); }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  bool ok() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(surface_); }
  int height() const { return cairo_image_surface_get_height(surface_); }

  // r, g, b of an opaque pixel.
  std::array<std::uint8_t, 3> at(int x, int y) const {
    cairo_surface_flush(surface_);
    const unsigned char* row = cairo_image_surface_get_data(surface_) +
                               y * cairo_image_surface_get_stride(surface_);
    std::uint32_t p;
    std::memcpy(&p, row + 4 * x, 4);
    // Cairo keeps a pixel as a native-endian 32-bit value with red in bits 16-23: 0xFFFF8000 gives
    // {255, 128, 0}.
    return {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
            static_cast<std::uint8_t>(p)};
  }

 private:
  cairo_surface_t* surface_;
};
