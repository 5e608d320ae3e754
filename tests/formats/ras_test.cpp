// Sun rasterfiles: files made by hand, by the netpbm tools and by ImageMagick, the bytes the
// writer gives, and the fatal errors of malformed files.
#include <netpbm/ppm.h>

#include "helpers.h"

namespace formats_test {
namespace {

void be32(Bytes* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<unsigned char>(v >> shift));
}

// A rasterfile: header fields, then map and data as given.
Bytes raster(uint32_t width, uint32_t height, uint32_t depth, uint32_t type, uint32_t maptype, const Bytes& map,
             const Bytes& data, int64_t length = -1) {
  Bytes out;
  be32(&out, 0x59A66A95);
  be32(&out, width);
  be32(&out, height);
  be32(&out, depth);
  be32(&out, static_cast<uint32_t>(length < 0 ? static_cast<int64_t>(data.size()) : length));
  be32(&out, type);
  be32(&out, maptype);
  be32(&out, static_cast<uint32_t>(map.size()));
  out.insert(out.end(), map.begin(), map.end());
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

uint32_t field(const Bytes& file, int index) {
  const unsigned char* p = file.data() + 4 * index;
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// Every pixel as red, green, blue, whatever the colour space.
std::vector<int> rgbPixels(const Image* image) {
  std::vector<int> out;
  const Matrix* m = image->image_ptr[0];
  for (uint32_t i = 0; i < m->rows * m->cols; ++i)
    for (int b = 0; b < 3; ++b) out.push_back(image->image_ptr[image->bands == 3 ? b : 0]->real_rows[0][i]);
  return out;
}

class RasFiles : public ScratchDir {
 protected:
  // Writes image (not consumed) through daxotoras and returns the file's bytes.
  Bytes written(Image* image, int type, const std::string& name = "out.ras") {
    const std::string path = file(name);
    FILE* stream = std::fopen(path.c_str(), "wb");
    daxotoras(image, path.c_str(), stream, type, 0);
    std::fclose(stream);
    return readFile(path);
  }
  Image* readBytes(const Bytes& bytes) {
    const std::string path = file("in.ras");
    writeFile(path, bytes);
    return read_Image(path.c_str(), 0);
  }
};

// Pictures of every kind the writer distinguishes.
struct Picture {
  const char* label;
  int space;
  int bands;
  int (*sample)(int b, int r, int c);
};
const Picture kPictures[] = {
    {"bitmap", BINARY, 1, [](int, int r, int c) { return (r * 3 + c) % 4 == 0 ? 0 : 255; }},
    {"gray", GRAY_SCALE, 1, [](int, int r, int c) { return (r * 37 + c * 11) % 256; }},
    {"white_and_black", RGB, 3, [](int, int r, int c) { return (r + c) % 3 == 0 ? 0 : 255; }},
    {"few_colours", RGB, 3, [](int b, int r, int c) { return ((r * 5 + c) % 7) * (40 + b * 30) % 256; }},
    {"many_colours", RGB, 3, [](int b, int r, int c) { return (b * 70 + r * 37 + c * 11) % 256; }},
};
constexpr uint32_t kRows = 19, kCols = 21;  // odd width: row padding in every depth

Image* pictureImage(const Picture& p) {
  return patternImage(RAS, p.space, p.bands, kRows, kCols, p.sample);
}

// Depth-1 rasters of this netpbm's pnmtorast have blank rows, so the tool's own bitmaps are left
// out of the comparisons with it.
bool depthOne(const Picture& p) { return p.space == BINARY || std::string(p.label) == "white_and_black"; }

TEST_F(RasFiles, WrittenFilesReadBackThroughTheOtherTools) {
  REQUIRE_TOOL(rasttopnm, "rasttopnm");
  setQuiet_DAXO();
  const std::string convert = tool("convert");
  for (const Picture& p : kPictures) {
    for (int type : {1, 2}) {
      SCOPED_TRACE(std::string(p.label) + " type " + std::to_string(type));
      ImageHolder image(pictureImage(p));
      written(image.get(), type);
      int status = 0;
      run(rasttopnm + " " + file("out.ras") + " > " + file("back.pnm") + " 2>/dev/null", &status);
      ASSERT_EQ(status, 0);
      ImageHolder back(read_Image(file("back.pnm").c_str(), 0));
      ASSERT_NE(back.get(), nullptr);
      EXPECT_EQ(rgbPixels(back.get()), rgbPixels(image.get()));
      // ImageMagick's decoder of byte-encoded rows loses the end of rasters with padded rows.
      if (!convert.empty() && type == 1) {
        run(convert + " " + file("out.ras") + " -depth 8 ppm:" + file("im.ppm") + " 2>/dev/null", &status);
        ASSERT_EQ(status, 0);
        ImageHolder im(read_Image(file("im.ppm").c_str(), 0));
        ASSERT_NE(im.get(), nullptr);
        EXPECT_EQ(rgbPixels(im.get()), rgbPixels(image.get()));
      }
      // Our own reader gives the same pixels, in the colour space the file can tell.
      ImageHolder ours(read_Image(file("out.ras").c_str(), 0));
      ASSERT_NE(ours.get(), nullptr);
      EXPECT_EQ(ours->image_format, RAS);
      EXPECT_EQ(rgbPixels(ours.get()), rgbPixels(image.get()));
    }
  }
}

// The same picture written by pnmtorast and by us: the same bytes, standard and byte-encoded
// (the same palette order, the same runs, the same 24-bit fallback).
TEST_F(RasFiles, WrittenFilesAreThoseOfTheNetpbmTool) {
  REQUIRE_TOOL(pnmtorast, "pnmtorast");
  setQuiet_DAXO();
  for (const Picture& p : kPictures) {
    if (depthOne(p)) continue;
    ImageHolder image(pictureImage(p));
    const std::string source = file("source.pnm");
    FILE* stream = std::fopen(source.c_str(), "wb");
    daxotopnm(image.get(), source.c_str(), stream, 0);
    std::fclose(stream);
    for (int type : {1, 2}) {
      SCOPED_TRACE(std::string(p.label) + " type " + std::to_string(type));
      int status = 0;
      run(pnmtorast + (type == 1 ? " -standard " : " -rle ") + source + " > " + file("tool.ras") + " 2>/dev/null", &status);
      ASSERT_EQ(status, 0);
      EXPECT_EQ(written(image.get(), type), readFile(file("tool.ras")));
    }
  }
}

TEST_F(RasFiles, ReadsFilesOfTheNetpbmToolsAndImageMagick) {
  REQUIRE_TOOL(pnmtorast, "pnmtorast");
  setQuiet_DAXO();
  const std::string convert = tool("convert");
  for (const Picture& p : kPictures) {
    SCOPED_TRACE(p.label);
    ImageHolder image(pictureImage(p));
    const std::string source = file("source.pnm");
    FILE* stream = std::fopen(source.c_str(), "wb");
    daxotopnm(image.get(), source.c_str(), stream, 0);
    std::fclose(stream);
    std::vector<std::string> commands;
    if (!depthOne(p)) commands = {pnmtorast + " -standard " + source, pnmtorast + " -rle " + source};
    if (!convert.empty()) commands.push_back(convert + " " + source + " sun:-");
    for (const std::string& command : commands) {
      SCOPED_TRACE(command);
      int status = 0;
      run(command + " > " + file("tool.ras") + " 2>/dev/null", &status);
      ASSERT_EQ(status, 0);
      ImageHolder back(read_Image(file("tool.ras").c_str(), 0));
      ASSERT_NE(back.get(), nullptr);
      EXPECT_EQ(rgbPixels(back.get()), rgbPixels(image.get()));
    }
  }
}

// Hand-made files of each depth, type and map kind, and what the reader makes of them.
TEST_F(RasFiles, DepthsTypesAndMapsReadAsTheirTableSays) {
  struct Case {
    const char* label;
    Bytes file;
    int space;
    std::vector<std::vector<int>> bands;
  } cases[] = {
      // Width 10: two bytes a row; bit 1 is black.
      {"depth1_no_map", raster(10, 2, 1, 1, 0, {}, {0xA0, 0x40, 0x00, 0xC0}), BINARY,
       {{0, 255, 0, 255, 255, 255, 255, 255, 255, 0, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0}}},
      {"depth1_gray_map", raster(3, 1, 1, 1, 1, {10, 200, 10, 200, 10, 200}, {0x40, 0x00}), GRAY_SCALE, {{10, 200, 10}}},
      {"depth1_colour_map", raster(2, 1, 1, 1, 1, {1, 2, 3, 4, 5, 6}, {0x40, 0x00}), RGB, {{1, 2}, {3, 4}, {5, 6}}},
      {"depth8_no_map", raster(3, 1, 8, 1, 0, {}, {7, 8, 9, 0}), GRAY_SCALE, {{7, 8, 9}}},
      {"depth8_gray_map", raster(2, 1, 8, 1, 1, {50, 60, 50, 60, 50, 60}, {1, 0}), GRAY_SCALE, {{60, 50}}},
      // Indexes past the end of the map read as black.
      {"depth8_colour_map", raster(3, 1, 8, 1, 1, {1, 2, 3, 4, 5, 6}, {1, 0, 9, 0}), RGB, {{2, 1, 0}, {4, 3, 0}, {6, 5, 0}}},
      {"depth24_bgr", raster(2, 1, 24, 1, 0, {}, {1, 2, 3, 4, 5, 6}), RGB, {{3, 6}, {2, 5}, {1, 4}}},
      {"depth24_rgb_order", raster(2, 1, 24, 3, 0, {}, {1, 2, 3, 4, 5, 6}), RGB, {{1, 4}, {2, 5}, {3, 6}}},
      {"depth32_pad_bgr", raster(1, 2, 32, 1, 0, {}, {9, 1, 2, 3, 9, 4, 5, 6}), RGB, {{3, 6}, {2, 5}, {1, 4}}},
      {"depth32_pad_rgb_order", raster(1, 2, 32, 3, 0, {}, {9, 1, 2, 3, 9, 4, 5, 6}), RGB, {{1, 4}, {2, 5}, {3, 6}}},
      {"depth8_byte_encoded", raster(5, 1, 8, 2, 0, {}, {0x80, 0x03, 7, 0x80, 0x00, 0x00}), GRAY_SCALE,
       {{7, 7, 7, 7, 0x80}}},
      // Rows of 4 bytes (a pad byte each): the run of 9 goes on through the pad into the third
      // row, whose rest the data does not reach.
      {"depth24_run_across_rows", raster(1, 3, 24, 2, 0, {}, {0x80, 0x08, 5}), RGB, {{5, 5, 0}, {5, 5, 0}, {5, 5, 5}}},
      {"depth32_byte_encoded", raster(1, 2, 32, 2, 0, {}, {9, 0x80, 0x02, 4, 0x80, 0x00, 6, 7, 8}), RGB,
       {{4, 8}, {4, 7}, {4, 6}}},
  };
  setQuiet_DAXO();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ImageHolder image(readBytes(c.file));
    ASSERT_NE(image.get(), nullptr);
    EXPECT_EQ(image->color_space, c.space);
    ASSERT_EQ(image->bands, c.bands.size());
    for (size_t b = 0; b < c.bands.size(); ++b) EXPECT_EQ(band(image.get(), static_cast<int>(b)), c.bands[b]) << b;
  }

  // A 24-bit raster with a full map looks every byte up in its own array.
  Bytes map(768);
  for (int i = 0; i < 256; ++i) {
    map[i] = static_cast<unsigned char>(255 - i);
    map[256 + i] = static_cast<unsigned char>(i / 2);
    map[512 + i] = 7;
  }
  ImageHolder mapped(readBytes(raster(1, 1, 24, 1, 1, map, {10, 20, 30, 0})));
  ASSERT_NE(mapped.get(), nullptr);
  EXPECT_EQ(rgbPixels(mapped.get()), (std::vector<int>{225, 10, 7}));
}

// Byte-encoded data that does not fit the pixrect: a run past its end is cut there, data that
// ends early leaves the rest 0, a marker that is the last byte is a plain 0x80 and a count
// without its value is dropped (the last two as rasttopnm reads them).
TEST_F(RasFiles, MalformedRunsStayInsideThePixrect) {
  struct Case {
    const char* label;
    Bytes data;
    std::vector<int> samples;
  } cases[] = {
      {"run_past_the_end", {0x80, 0xFF, 5, 9, 9, 9}, {5, 5, 5, 5}},
      {"data_ends_early", {3}, {3, 0, 0, 0}},
      {"dangling_marker", {1, 2, 0x80}, {1, 2, 0x80, 0}},
      {"dangling_count", {1, 0x80, 0x05}, {1, 0, 0, 0}},
  };
  setQuiet_DAXO();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ImageHolder image(readBytes(raster(4, 1, 8, 2, 0, {}, c.data)));
    ASSERT_NE(image.get(), nullptr);
    EXPECT_EQ(band(image.get(), 0), c.samples);
  }
}

TEST_F(RasFiles, ByteEncodingOfRuns) {
  struct Case {
    const char* label;
    std::vector<int> row;  // each gray row (a pad byte 0 after an odd length)
    Bytes encoded;
    uint32_t rows = 1;
  } cases[] = {
      {"run_of_300", std::vector<int>(300, 0x41), {0x80, 0xFF, 0x41, 0x80, 0x2B, 0x41}},
      {"trailing_single_marker", {7, 9, 3, 0x80}, {7, 9, 3, 0x80, 0x00}},
      {"two_markers", {0x80, 0x80, 1, 1}, {0x80, 0x01, 0x80, 1, 1}},
      {"three_equal", {4, 4, 4, 5}, {0x80, 0x02, 4, 5}},
      {"run_of_256", std::vector<int>(256, 0), {0x80, 0xFF, 0}},
      {"run_of_258", std::vector<int>(258, 0), {0x80, 0xFF, 0, 0, 0}},
      // Runs go on from one row into the next.
      {"run_across_rows", {7, 7, 7, 7}, {0x80, 0x07, 7}, 2},
      {"run_of_256_across_rows", std::vector<int>(200, 9), {0x80, 0xFF, 9, 0x80, 0x8F, 9}, 2},
      {"pad_bytes_end_the_runs", {5, 5, 5}, {0x80, 0x02, 5, 0, 0x80, 0x02, 5, 0}, 2},
      // Runs of one among others: a marker and a pair well inside a long stretch.
      {"marker_and_pair_in_plain_bytes",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0x80, 12, 13, 14, 15, 16, 17, 18, 19, 20, 20, 22, 23, 24},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0x80, 0, 12, 13, 14, 15, 16, 17, 18, 19, 20, 20, 22, 23, 24}},
  };
  setQuiet_DAXO();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto cols = static_cast<uint32_t>(c.row.size());
    ImageHolder image(patternImage(RAS, GRAY_SCALE, 1, c.rows, cols, [&](int, int, int col) { return c.row[col]; }));
    const Bytes file = written(image.get(), 2);
    ASSERT_EQ(file.size(), 32u + 768u + c.encoded.size());
    EXPECT_EQ(field(file, 4), c.encoded.size());  // length: the encoded size
    EXPECT_EQ(field(file, 5), 2u);
    EXPECT_EQ(Bytes(file.begin() + 32 + 768, file.end()), c.encoded);
    ImageHolder back(readBytes(file));
    ASSERT_NE(back.get(), nullptr);
    std::vector<int> samples;
    for (uint32_t r = 0; r < c.rows; ++r) samples.insert(samples.end(), c.row.begin(), c.row.end());
    EXPECT_EQ(band(back.get(), 0), samples);
  }
}

TEST_F(RasFiles, HeadersAndMapsOfEachKindWritten) {
  setQuiet_DAXO();
  // A depth-1 file read and written again gives the same bytes.
  const Bytes bitmap = raster(10, 2, 1, 1, 0, {}, {0xA0, 0x40, 0x00, 0xC0});
  {
    ImageHolder image(readBytes(bitmap));
    ASSERT_NE(image.get(), nullptr);
    EXPECT_EQ(written(image.get(), 1), bitmap);
  }
  // Gray: depth 8 with the 256-entry gray ramp.
  {
    ImageHolder image(makeImage(RAS, GRAY_SCALE, 1, 3, {{0, 128, 255}}));
    const Bytes file = written(image.get(), 1);
    Bytes ramp(768);
    for (int i = 0; i < 768; ++i) ramp[i] = static_cast<unsigned char>(i % 256);
    EXPECT_EQ(file, raster(3, 1, 8, 1, 1, ramp, {0, 128, 255, 0}));
  }
  // White and black only: depth 1 without a map, black as bit 1.
  {
    ImageHolder image(makeImage(RAS, RGB, 1, 3, {{255, 0, 255}, {255, 0, 255}, {255, 0, 255}}));
    EXPECT_EQ(written(image.get(), 1), raster(3, 1, 1, 1, 0, {}, {0x40, 0x00}));
  }
  // One colour that is neither: white and black are inserted before it.
  {
    ImageHolder image(makeImage(RAS, RGB, 1, 2, {{10, 10}, {20, 20}, {30, 30}}));
    const Bytes file = written(image.get(), 1);
    ASSERT_EQ(field(file, 3), 8u);
    ASSERT_EQ(field(file, 7), 768u);
    const unsigned char* map = file.data() + 32;
    EXPECT_EQ((std::vector<int>{map[0], map[256], map[512], map[1], map[257], map[513], map[2], map[258], map[514], map[3]}),
              (std::vector<int>{255, 255, 255, 0, 0, 0, 10, 20, 30, 0}));
    EXPECT_EQ(Bytes(file.begin() + 800, file.end()), (Bytes{2, 2}));
  }
  // 1000 colours: a standard 24-bit raster of blue, green, red even when byte encoding was asked.
  {
    ImageHolder image(patternImage(RAS, RGB, 3, 10, 100, [](int b, int r, int c) {
      return b == 0 ? r : b == 1 ? c : (r * 100 + c) % 7;
    }));
    setVerbose_DAXO();
    ::testing::internal::CaptureStderr();
    const Bytes file = written(image.get(), 2);
    const std::string messages = ::testing::internal::GetCapturedStderr();
    setQuiet_DAXO();
    EXPECT_NE(messages.find("daxotoras: Too many colors - proceeding to write a 24-bit non-mapped"), std::string::npos);
    EXPECT_NE(messages.find("daxotoras: 257 colors found"), std::string::npos) << messages;
    EXPECT_EQ(field(file, 3), 24u);
    EXPECT_EQ(field(file, 4), 10u * 300u);
    EXPECT_EQ(field(file, 5), 1u);
    EXPECT_EQ(field(file, 6), 0u);
    EXPECT_EQ(field(file, 7), 0u);
    // Row 1, column 2: red 1, green 2, blue 102 % 7 = 4.
    EXPECT_EQ((Bytes(file.begin() + 32 + 300 + 6, file.begin() + 32 + 300 + 9)), (Bytes{4, 2, 1}));
  }
}

// White goes to index 0 and black to 1, the other colours following in the histogram's order.
TEST_F(RasFiles, PaletteStartsWithWhiteAndBlack) {
  setQuiet_DAXO();
  struct Case {
    const char* label;
    std::vector<std::vector<int>> bands;  // a 1 x 4 picture
  } cases[] = {
      {"red_and_blue", {{255, 0, 255, 0}, {0, 0, 0, 0}, {0, 255, 0, 255}}},
      {"white_among_them", {{255, 9, 255, 40}, {0, 9, 255, 40}, {0, 9, 255, 40}}},
      {"black_and_white_among_them", {{0, 200, 255, 7}, {0, 100, 255, 8}, {0, 50, 255, 9}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ImageHolder image(makeImage(RAS, RGB, 1, 4, {c.bands[0], c.bands[1], c.bands[2]}));
    // The histogram order, as libnetpbm gives it.
    pixel** pixels = ppm_allocarray(4, 1);
    for (int i = 0; i < 4; ++i) PPM_ASSIGN(pixels[0][i], c.bands[0][i], c.bands[1][i], c.bands[2][i]);
    int colors = 0;
    colorhist_vector hist = ppm_computecolorhist(pixels, 4, 1, 256, &colors);
    std::vector<std::vector<int>> expected = {{255, 255, 255}, {0, 0, 0}};
    for (int i = 0; i < colors; ++i) {
      std::vector<int> rgb = {static_cast<int>(PPM_GETR(hist[i].color)), static_cast<int>(PPM_GETG(hist[i].color)),
                              static_cast<int>(PPM_GETB(hist[i].color))};
      if (rgb != expected[0] && rgb != expected[1]) expected.push_back(rgb);
    }
    ppm_freecolorhist(hist);
    ppm_freearray(pixels, 1);

    const Bytes file = written(image.get(), 1);
    ASSERT_EQ(field(file, 3), 8u);
    const unsigned char* map = file.data() + 32;
    std::vector<std::vector<int>> palette;
    for (size_t i = 0; i < expected.size(); ++i) palette.push_back({map[i], map[256 + i], map[512 + i]});
    EXPECT_EQ(palette, expected);
    ImageHolder back(readBytes(file));
    ASSERT_NE(back.get(), nullptr);
    EXPECT_EQ(rgbPixels(back.get()), rgbPixels(image.get()));
  }
  // 256 colours without white or black: no room to insert them, every colour keeps its entry.
  ImageHolder full(patternImage(RAS, RGB, 3, 16, 16, [](int b, int r, int c) { return b == 2 ? 77 : b == 0 ? r + 1 : c + 1; }));
  const Bytes file = written(full.get(), 1);
  ASSERT_EQ(field(file, 3), 8u);
  ImageHolder back(readBytes(file));
  ASSERT_NE(back.get(), nullptr);
  EXPECT_EQ(rgbPixels(back.get()), rgbPixels(full.get()));
}

TEST_F(RasFiles, StandardInputIsReadAfterItsMagicNumber) {
  setQuiet_DAXO();
  feedStandardInputThroughPipe(raster(3, 1, 8, 2, 0, {}, {0x80, 0x02, 6, 0}));
  ImageHolder image(read_Image("-", 0));
  ASSERT_NE(image.get(), nullptr);
  EXPECT_EQ(band(image.get(), 0), (std::vector<int>{6, 6, 6}));
}

TEST_F(RasFiles, OtherColourSpacesWriteNothing) {
  ImageHolder image(patternImage(RAS, HSV, 3, 2, 2, [](int, int, int) { return 1; }));
  setVerbose_DAXO();
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(written(image.get(), 1).empty());
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("Freaked out color space"), std::string::npos);
}

// Dimensions above the pixel limit are refused before anything is allocated: a null result.
TEST_F(RasFiles, HeadersAboveThePixelLimitAreRefused) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(readBytes(raster(0x7FFFFFFF, 0x7FFFFFFF, 32, 2, 0, {}, {1, 2})), nullptr);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("above the limit of"), std::string::npos);
}

struct Malformed {
  const char* label;
  Bytes file;
  const char* message;
};

class MalformedRas : public RasFiles, public ::testing::WithParamInterface<Malformed> {};

TEST_P(MalformedRas, EndsTheProgramWithTheMessage) {
  const Malformed& m = GetParam();
  const std::string path = file("bad.ras");
  writeFile(path, m.file);
  EXPECT_EXIT(read_Image(path.c_str(), 0), ::testing::ExitedWithCode(1), std::string("rastodaxo: ") + m.message);
}

Bytes truncated(Bytes bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}
Bytes withMagic(Bytes bytes, uint32_t magic) {
  bytes[0] = static_cast<unsigned char>(magic >> 24);
  return bytes;
}
const Bytes kGood = raster(4, 2, 8, 1, 0, {}, {1, 2, 3, 4, 5, 6, 7, 8});

INSTANTIATE_TEST_SUITE_P(
    Files, MalformedRas,
    ::testing::Values(
        Malformed{"truncated_header", truncated(kGood, 20), "unable to read in rasterfile header"},
        Malformed{"zero_width", raster(0, 2, 8, 1, 0, {}, {}), "invalid cols: 0"},
        Malformed{"negative_height", raster(4, 0xFFFFFFFF, 8, 1, 0, {}, {}), "invalid rows: -1"},
        Malformed{"depth_4", raster(4, 1, 4, 1, 0, {}, {1, 2}), "invalid depth: 4.  Can only handle depth 1, 8, 24, or 32."},
        Malformed{"map_type_5", raster(1, 1, 8, 1, 5, {1, 2, 3}, {1, 0}), "unknown colormap type"},
        Malformed{"map_longer_than_file", truncated(raster(1, 1, 8, 1, 1, Bytes(768, 1), {1, 0}), 40),
                  "unable to skip colormap data"},
        Malformed{"depth1_map_of_3_entries", raster(8, 1, 1, 1, 1, Bytes(9, 1), {1, 0}),
                  "this depth-1 rasterfile has a non-standard colormap - type 1 length 9"},
        Malformed{"depth8_raw_colour_map", raster(2, 1, 8, 1, 2, {1, 2, 3, 4, 5, 6}, {1, 0}),
                  "this depth-8 rasterfile has a non-standard colormap - type 2 length 6"},
        Malformed{"depth24_short_equal_map", raster(1, 1, 24, 1, 1, {1, 2, 3}, {1, 2, 3, 0}),
                  "this depth-24 rasterfile has a non-standard colormap - type 1 length 3"},
        Malformed{"old_type", raster(4, 2, 8, 0, 0, {}, Bytes(8, 1)), "old rasterfile type is not supported"},
        Malformed{"tiff_type", raster(4, 2, 8, 4, 0, {}, Bytes(8, 1)), "tiff rasterfile type is not supported"},
        Malformed{"iff_type", raster(4, 2, 8, 5, 0, {}, Bytes(8, 1)), "iff rasterfile type is not supported"},
        Malformed{"experimental_type", raster(4, 2, 8, 0xFFFF, 0, {}, Bytes(8, 1)),
                  "experimental rasterfile type is not supported"},
        Malformed{"type_9", raster(4, 2, 8, 9, 0, {}, Bytes(8, 1)), "unknown rasterfile type"},
        Malformed{"standard_data_short", truncated(kGood, 32 + 7), "unable to read in the image from the rasterfile"},
        Malformed{"encoded_data_short", raster(4, 2, 8, 2, 0, {}, {0x80, 0x02}, 40),
                  "unable to read in the image from the rasterfile"},
        Malformed{"huge_rows_in_a_small_file", raster(16000, 16000, 8, 1, 0, {}, {1, 2}),
                  "unable to read in the image from the rasterfile"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(RasBadMagic, IsNotARasterfile) {
  Bytes bad = withMagic(kGood, 0x12000000);
  RasterHeader header;
  FILE* stream = fmemopen(bad.data(), bad.size(), "rb");
  EXPECT_EQ(readHeader_Raster(stream, &header), -1);
  std::fclose(stream);
  Bytes good = kGood;
  stream = fmemopen(good.data(), good.size(), "rb");
  ASSERT_EQ(readHeader_Raster(stream, &header), 0);
  EXPECT_EQ(header.width, 4);
  EXPECT_EQ(header.height, 2);
  EXPECT_EQ(header.depth, 8);
  EXPECT_EQ(header.length, 8);
  std::fclose(stream);
}

// The pixrect functions: a raster dumped byte-encoded and read back gives its rows again, runs
// going on from row to row included.
TEST_F(RasFiles, PixrectsDumpedAndReadBack) {
  Pixrect* pixrect = new_Pixrect(3, 4, 8);
  ASSERT_NE(pixrect, nullptr);
  ASSERT_EQ(pixrect->linebytes, 4);
  const Bytes data = {1, 1, 1, 1, 1, 0x80, 0x80, 2, 3, 4, 5, 6, 6, 6, 6, 6};
  std::copy(data.begin(), data.end(), pixrect->data);
  RasterColormap map{};
  map.type = RMT_EQUAL_RGB;
  map.entries = 2;
  map.red[1] = map.green[1] = map.blue[1] = 200;
  const std::string path = file("pixrect.ras");
  FILE* stream = std::fopen(path.c_str(), "wb");
  ASSERT_EQ(dump_Raster(pixrect, stream, &map, RT_BYTE_ENCODED), 0);
  std::fclose(stream);
  delete_Pixrect(pixrect);

  const Bytes encoded = {0x80, 0x04, 1, 0x80, 0x01, 0x80, 2, 3, 4, 5, 0x80, 0x04, 6};
  const Bytes file = readFile(path);
  EXPECT_EQ(file, raster(3, 4, 8, 2, 1, {0, 200, 0, 200, 0, 200}, encoded));
  stream = std::fopen(path.c_str(), "rb");
  RasterHeader header{};
  ASSERT_EQ(readHeader_Raster(stream, &header), 0);
  RasterColormap back{};
  ASSERT_EQ(readColormap_Raster(stream, &header, &back), 0);
  Pixrect* read = readImage_Raster(stream, &header);
  std::fclose(stream);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(Bytes(read->data, read->data + 16), data);
  delete_Pixrect(read);
}

TEST_F(RasFiles, WriterRefusesTypesItCanNotWrite) {
  ImageHolder image(makeImage(RAS, GRAY_SCALE, 1, 2, {{1, 2}}));
  EXPECT_EXIT(written(image.get(), 0), ::testing::ExitedWithCode(1), "daxotoras: old rasterfile type is not supported");
  EXPECT_EXIT(written(image.get(), 7), ::testing::ExitedWithCode(1), "daxotoras: unknown rasterfile type");
}

}  // namespace
}  // namespace formats_test
