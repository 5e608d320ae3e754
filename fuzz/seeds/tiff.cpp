// TIFF seeds written by libtiff itself: bilevel with each fax and run-length compression and
// both fill orders, gray of several depths and both photometrics, RGB with three and four
// samples, contiguous and in separate planes, palettes of 4, 8 and 10 bits; a few pixels each.
#include <string>
#include <vector>

#include <tiffio.h>

#include "seeds.h"

namespace {

// The members with defaults come last, so most table rows can stop at the compression. A row that
// sets a later one, such as the predictor, must also spell out those before it.
struct Picture {
  const char* name;
  uint32_t cols, rows;
  uint16_t bits, samples, photometric, compression;
  uint16_t fillOrder = FILLORDER_MSB2LSB;
  uint16_t planar = PLANARCONFIG_CONTIG;
  uint16_t predictor = 1;
  uint32_t group3 = 0;
};

// Sets the tags, then writes the scanlines. The tags must be complete before the first scanline,
// because libtiff fixes the layout there.
void writeTiff(const std::string& folder, const Picture& p) {
  const std::string path = folder + "/" + p.name;
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  // libtiff's default error handler has already printed the reason.
  if (tiff == nullptr) std::exit(1);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, p.cols);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, p.rows);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, p.bits);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, p.samples);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, p.photometric);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, p.compression);
  TIFFSetField(tiff, TIFFTAG_FILLORDER, p.fillOrder);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, p.planar);
  // Two rows a strip gives even these small pictures several strips: five rows make three, the
  // last of a single row.
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 2u);
  // The predictor and the Group 3 options belong to particular codecs, and libtiff knows these
  // tags only once the matching compression is set. They therefore follow the compression tag and
  // are skipped at their neutral values.
  if (p.predictor != 1) TIFFSetField(tiff, TIFFTAG_PREDICTOR, p.predictor);
  if (p.group3 != 0) TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS, p.group3);
  // A palette needs three tables of 2^bits 16-bit entries, held here one after another in a single
  // vector. At 4 bits that is 48 values, and green starts at index 16 with 16 * 4099 = 65584,
  // which wraps to 48. libtiff copies the tables, so the vector may go at the end of the block.
  if (p.photometric == PHOTOMETRIC_PALETTE) {
    const size_t entries = size_t{1} << p.bits;
    std::vector<uint16_t> map(3 * entries);
    for (size_t i = 0; i < map.size(); ++i) map[i] = static_cast<uint16_t>(i * 4099);
    TIFFSetField(tiff, TIFFTAG_COLORMAP, map.data(), map.data() + entries, map.data() + 2 * entries);
  }
  // The size depends on the width, depth, samples and planar tags set above. Seven 3-bit pixels
  // take 21 bits, so 3 bytes; five RGB pixels take 15 bytes contiguous but 5 in separate planes.
  const tmsize_t size = TIFFScanlineSize(tiff);
  std::vector<unsigned char> line(static_cast<size_t>(size));
  // Contiguous data is written in one pass, since each scanline already holds all the samples.
  const uint16_t planes = p.planar == PLANARCONFIG_SEPARATE ? p.samples : 1;
  for (uint16_t plane = 0; plane < planes; ++plane)
    for (uint32_t r = 0; r < p.rows; ++r) {
      // This fills packed bytes, not samples, so one loop serves every depth. The line is filled
      // again for each row because libtiff may alter the buffer it is given.
      for (size_t i = 0; i < line.size(); ++i) line[i] = static_cast<unsigned char>((r * 29 + i * 13 + plane * 85) % 256);
      TIFFWriteScanline(tiff, line.data(), r, plane);
    }
  // Closing writes out the last strip and the directory, without which the file can't be read.
  TIFFClose(tiff);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = seeds::folder(argc, argv);
  const Picture pictures[] = {
      {"bilevel.tif", 13, 5, 1, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE},
      {"bilevel-white-g3.tif", 13, 5, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX3},
      {"bilevel-g3-2d-lsb.tif", 13, 5, 1, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_CCITTFAX3, FILLORDER_LSB2MSB,
       PLANARCONFIG_CONTIG, 1, GROUP3OPT_2DENCODING},
      {"bilevel-g4.tif", 13, 5, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4},
      {"bilevel-packbits.tif", 13, 5, 1, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_PACKBITS},
      {"gray2.tif", 7, 3, 2, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE},
      {"gray3-white.tif", 7, 3, 3, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_NONE},
      {"gray4-lzw.tif", 7, 3, 4, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW},
      {"gray7.tif", 7, 3, 7, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_PACKBITS},
      {"gray8-predictor.tif", 7, 3, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, FILLORDER_MSB2LSB,
       PLANARCONFIG_CONTIG, PREDICTOR_HORIZONTAL},
      {"rgb-lzw.tif", 5, 4, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW},
      {"rgba-packbits.tif", 5, 4, 8, 4, PHOTOMETRIC_RGB, COMPRESSION_PACKBITS},
      {"rgb-planes.tif", 5, 4, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, FILLORDER_MSB2LSB, PLANARCONFIG_SEPARATE},
      {"palette4.tif", 6, 3, 4, 1, PHOTOMETRIC_PALETTE, COMPRESSION_NONE},
      {"palette8-lzw.tif", 6, 3, 8, 1, PHOTOMETRIC_PALETTE, COMPRESSION_LZW},
      {"palette10.tif", 6, 3, 10, 1, PHOTOMETRIC_PALETTE, COMPRESSION_NONE},
  };
  for (const Picture& p : pictures) writeTiff(folder, p);
  return 0;
}
