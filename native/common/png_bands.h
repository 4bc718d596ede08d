// SPDX-License-Identifier: MIT
// An 8-bit RGB picture as a PNG file, deflated in bands of rows at once (as a parallel gzip does): each
// band is filtered and deflated on a thread of its own, primed with the 32 KiB of filtered rows before
// it and ended on a byte boundary, so the bands join into one zlib stream that differs from a
// single-threaded one by a few bytes a band. Every row gets the Sub filter, the one cheap filter that
// suits flat-coloured rendered pictures; the whole stream goes into one IDAT chunk. Plain C++ on zlib,
// shared by the simulated host's picture export and the client's verification sheet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvela::png {

struct BandedDeflate {
  int level = 6;          // zlib's compression level
  bool filtered = false;  // zlib's strategy for filtered data (Z_FILTERED), as libpng uses for filtered rows
  int bands = 1;          // bands of rows deflated at once, each on its own thread (fewer when a band would
                          // hold less than deflate's 32 KiB window of filtered rows)
};

// A piece of one deflate stream made apart from the others: its raw-deflate bytes (ended on a byte
// boundary; the last piece ends the stream), and the adler-32 and count of the bytes it compresses.
struct DeflatedPiece {
  std::string deflated;
  unsigned long adler = 1;
  size_t length = 0;
};

// The PNG file of an 8-bit RGB picture of width x height pixels whose filtered rows the pieces hold, in
// order: they are joined into one zlib stream (its header naming `level`'s class), which goes into IDAT
// chunks of at most `idat_bytes` each (0: all in one).
std::string rgb_png_file(int width, int height, const std::vector<DeflatedPiece>& pieces, int level,
                         size_t idat_bytes = 0);

// The PNG file of `rgb` (width x height pixels, rows top down, three bytes each, rows packed); empty
// when the size is not positive or zlib fails.
std::string encode_rgb(int width, int height, const uint8_t* rgb, const BandedDeflate& how);

}  // namespace orvela::png
