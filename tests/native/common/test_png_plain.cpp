// SPDX-License-Identifier: MIT
#include "common/png_plain.h"

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "common/png_bands.h"

namespace {

// Most significant byte first, as PNG stores its integers: 300 goes out as 00 00 01 2C.
void put32(std::string& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>((v >> s) & 0xFF));
}

// The length counts the data alone, while the checksum covers the type and the data but not the
// length.
void chunk(std::string& out, const std::string& type, const std::string& data) {
  put32(out, static_cast<uint32_t>(data.size()));
  const std::string body = type + data;
  out += body;
  put32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// The filtered rows of `rgb`, row y with filter filters[y % size], as the PNG specification defines them.
std::string filtered(int w, int h, const std::vector<uint8_t>& rgb, const std::vector<int>& filters) {
  const size_t row = static_cast<size_t>(w) * 3;
  std::string out;
  for (int y = 0; y < h; ++y) {
    const int type = filters[static_cast<size_t>(y) % filters.size()];
    out.push_back(static_cast<char>(type));
    const uint8_t* cur = &rgb[row * y];
    const uint8_t* up = y > 0 ? cur - row : nullptr;
    for (size_t i = 0; i < row; ++i) {
      // The bytes to the left, above and above left, taken from the unfiltered picture. The step
      // is three because each pixel has three bytes; neighbours outside the picture count as 0.
      const int a = i >= 3 ? cur[i - 3] : 0, b = up ? up[i] : 0, c = up && i >= 3 ? up[i - 3] : 0;
      int pred = 0;
      if (type == 1) pred = a;
      if (type == 2) pred = b;
      if (type == 3) pred = (a + b) / 2;
      if (type == 4) {
        const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        // The order of the comparisons settles ties: left first, then above, then above left. With
        // a = 30, b = 15, c = 20, p is 25 and the distances are 5, 10 and 5, so a is taken.
        pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      // The difference wraps modulo 256: 5 predicted as 10 is stored as 251, and adding 10 back
      // gives 5. A type above 4 leaves the prediction at 0, so the row keeps its raw bytes behind
      // an undefined filter number.
      out.push_back(static_cast<char>(cur[i] - pred));
    }
  }
  return out;
}

// The defaults describe a plain 8-bit RGB picture whose five rows use each filter once. Tests
// change single fields from there. The filter list must not be empty, since rows pick from it by
// remainder.
struct Png {
  int width = 7, height = 5, colour = 2, interlace = 0;
  std::vector<int> filters{0, 1, 2, 3, 4};
  std::vector<std::pair<std::string, std::string>> extra;  // chunks after IHDR
  std::string trailing;                                     // bytes after the rows in the stream
  bool bad_crc = false;
};

// The colour and interlace values reach only the header; the rows are always laid out as three
// bytes per pixel, top to bottom.
std::string make(const Png& p, const std::vector<uint8_t>& rgb) {
  std::string out = "\x89PNG\r\n\x1a\n";
  std::string header;
  put32(header, static_cast<uint32_t>(p.width));
  put32(header, static_cast<uint32_t>(p.height));
  header += {'\x08', static_cast<char>(p.colour), '\0', '\0', static_cast<char>(p.interlace)};
  chunk(out, "IHDR", header);
  for (const auto& [type, data] : p.extra) chunk(out, type, data);
  const std::string raw = filtered(p.width, p.height, rgb, p.filters) + p.trailing;
  std::string z(compressBound(raw.size()), '\0');
  // Holds the buffer's capacity going in and the compressed size coming out, hence the resize
  // after the call.
  uLongf n = z.size();
  compress(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
  z.resize(n);
  // Split in two IDAT chunks, as writers of large pictures do.
  chunk(out, "IDAT", z.substr(0, n / 2));
  const size_t second = out.size();
  chunk(out, "IDAT", z.substr(n / 2));
  // Skips the four length and four type bytes to flip a bit in the chunk's first data byte. Its
  // checksum is already written, so the two no longer agree.
  if (p.bad_crc) out[second + 8] ^= 1;
  chunk(out, "IEND", "");
  return out;
}

std::vector<uint8_t> noise(int w, int h, unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  for (auto& v : rgb) v = static_cast<uint8_t>(gen());
  return rgb;
}

TEST(PlainPng, EveryFilterGivesBackThePixels) {
  for (const std::vector<int>& filters : std::vector<std::vector<int>>{{0}, {1}, {2}, {3}, {4}, {4, 3, 2, 1, 0}}) {
    Png p;
    p.filters = filters;
    // The seed differs for each filter list, and a fixed seed gives the same pixels on every run.
    const auto rgb = noise(p.width, p.height, static_cast<unsigned>(filters.size() * 7 + filters[0]));
    auto got = orvela::png::read_plain_rgb(make(p, rgb));
    ASSERT_TRUE(got) << filters[0];
    EXPECT_EQ(got->width, p.width);
    EXPECT_EQ(got->height, p.height);
    EXPECT_EQ(got->rgb, rgb) << filters[0];
  }
  // Text and the physical size say nothing of the pixels.
  Png p;
  // The explicit length keeps the text beyond the embedded zero byte, which would otherwise end
  // the string.
  p.extra = {{"tEXt", std::string("Software\0orvela", 15)}, {"pHYs", std::string(9, '\1')}};
  const auto rgb = noise(p.width, p.height, 3);
  auto got = orvela::png::read_plain_rgb(make(p, rgb));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->rgb, rgb);
}

TEST(PlainPng, TheBandedWritersFilesReadBack) {
  for (int bands : {1, 8}) {
    const int w = 300, h = 400;
    auto rgb = noise(w, h, static_cast<unsigned>(bands));
    for (size_t i = 0; i < rgb.size() / 2; ++i) rgb[i] = 255;  // a white half, as pictures have
    auto got = orvela::png::read_plain_rgb(orvela::png::encode_rgb(w, h, rgb.data(), {1, false, bands}));
    ASSERT_TRUE(got) << bands;
    EXPECT_EQ(got->rgb, rgb) << bands;
  }
}

// What the full decoder must take: pixels meant otherwise than as plain RGB, and files with a fault it
// names.
TEST(PlainPng, OtherFilesAreLeftToTheFullDecoder) {
  const auto rgb = noise(7, 5, 11);
  // Each case departs from the readable default in one respect, so a refusal can be traced to it.
  std::vector<Png> cases(9);
  cases[0].extra = {{"gAMA", std::string("\0\0\xaf\xc8", 4)}};
  cases[1].extra = {{"tRNS", std::string(6, '\0')}};
  cases[2].extra = {{"iCCP", std::string("x\0\0", 3)}};
  cases[3].extra = {{"sBIT", std::string("\5\6\5", 3)}};
  cases[4].bad_crc = true;
  cases[5].trailing = "more";
  cases[6].filters = {5};
  cases[7].interlace = 1;
  cases[8].colour = 6;
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_FALSE(orvela::png::read_plain_rgb(make(cases[i], rgb))) << i;
  std::string whole = make(Png{}, rgb);
  // The closing chunk takes 12 bytes, so this also removes the second IDAT's checksum and its last
  // four data bytes.
  EXPECT_FALSE(orvela::png::read_plain_rgb(whole.substr(0, whole.size() - 20)));  // cut short
  EXPECT_FALSE(orvela::png::read_plain_rgb("GIF89a"));
}

}  // namespace
