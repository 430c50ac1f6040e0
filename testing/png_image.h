/*
 * ReadPng walks the chunks after the 8-byte signature, takes size and colour type from IHDR, joins
 * all IDAT data, inflates it with zlib's uncompress, then undoes each row's filter into
 * PngImage.pixels. Rows are rebuilt top to bottom, because every filter but 0 predicts from bytes
 * already rebuilt. At then reads the red, green and blue of one pixel and leaves any alpha byte
 * aside.
 */
#pragma once

// A PNG file as rsvg-convert writes it (8-bit RGBA or RGB, not interlaced)
// read into its pixels, for the tests of the pictures.

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace diskmaps::testing {

struct Rgb {
  int red = 0;
  int green = 0;
  int blue = 0;
};

struct PngImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int channels = 4;
  std::vector<std::uint8_t> pixels;  // rows of width × channels bytes

  Rgb At(std::uint32_t x, std::uint32_t y) const {
    // With width 10 and 4 channels, pixel (2, 1) starts at (1 × 10 + 2) × 4 = 48.
    const std::size_t at = (std::size_t{y} * width + x) * channels;
    return {pixels[at], pixels[at + 1], pixels[at + 2]};
  }
};

inline std::uint32_t BigEndian32(std::string_view bytes, std::size_t at) {
  return std::uint32_t{static_cast<std::uint8_t>(bytes[at])} << 24 |
         std::uint32_t{static_cast<std::uint8_t>(bytes[at + 1])} << 16 |
         std::uint32_t{static_cast<std::uint8_t>(bytes[at + 2])} << 8 |
         std::uint32_t{static_cast<std::uint8_t>(bytes[at + 3])};
}

// Returns whichever of left a, up b and up-left c lies nearest to a + b − c, ties going to a, then
// b: a=10, b=20, c=15 gives p=15 and distances 5, 5, 0, so c.
inline int Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = p > a ? p - a : a - p;
  const int pb = p > b ? p - b : b - p;
  const int pc = p > c ? p - c : c - p;
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

inline std::optional<PngImage> ReadPng(std::string_view file) {
  // Only signature bytes 1 to 3 are compared.
  if (file.size() < 8 || file.substr(1, 3) != "PNG") return std::nullopt;
  PngImage image;
  std::string compressed;
  // A chunk is a 4-byte length, 4-byte type, its data and a 4-byte CRC, hence 12 plus length; the
  // CRC is skipped.
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::uint32_t length = BigEndian32(file, at);
    const std::string_view type = file.substr(at + 4, 4);
    const std::string_view data = file.substr(at + 8, length);
    if (type == "IHDR") {
      image.width = BigEndian32(data, 0);
      image.height = BigEndian32(data, 4);
      // Byte 8 is the bit depth and byte 12 the interlace method, so only 8-bit, non-interlaced
      // images pass.
      if (data[8] != 8 || data[12] != 0) return std::nullopt;
      if (data[9] == 6) {
        image.channels = 4;
      } else if (data[9] == 2) {
        image.channels = 3;
      } else {
        return std::nullopt;
      }
    } else if (type == "IDAT") {
      compressed += data;
    }
    at += 12 + length;
  }
  const std::size_t stride = std::size_t{image.width} * image.channels;
  // Each inflated row starts with one filter byte, hence stride + 1 per row; the inflated size
  // must match exactly.
  std::vector<std::uint8_t> raw((stride + 1) * image.height);
  uLongf raw_size = raw.size();
  if (uncompress(raw.data(), &raw_size,
                 reinterpret_cast<const Bytef*>(compressed.data()),
                 compressed.size()) != Z_OK ||
      raw_size != raw.size()) {
    return std::nullopt;
  }
  image.pixels.resize(stride * image.height);
  const int bpp = image.channels;
  for (std::size_t y = 0; y < image.height; ++y) {
    const int filter = raw[y * (stride + 1)];
    const std::uint8_t* in = &raw[y * (stride + 1) + 1];
    std::uint8_t* out = &image.pixels[y * stride];
    const std::uint8_t* up = y > 0 ? out - stride : nullptr;
    for (std::size_t i = 0; i < stride; ++i) {
      // Left, up and up-left are the same channel's bytes, bpp back and one row up, or 0 outside
      // the image.
      const int a = i >= static_cast<std::size_t>(bpp) ? out[i - bpp] : 0;
      const int b = up != nullptr ? up[i] : 0;
      const int c =
          up != nullptr && i >= static_cast<std::size_t>(bpp) ? up[i - bpp] : 0;
      int predicted = 0;
      switch (filter) {
        case 1:
          predicted = a;
          break;
        case 2:
          predicted = b;
          break;
        case 3:
          predicted = (a + b) / 2;
          break;
        case 4:
          predicted = Paeth(a, b, c);
          break;
        default:
          break;
      }
      // The sum wraps modulo 256 through the cast; filter 0 or an unknown filter adds nothing.
      out[i] = static_cast<std::uint8_t>(in[i] + predicted);
    }
  }
  return image;
}

}  // namespace diskmaps::testing
