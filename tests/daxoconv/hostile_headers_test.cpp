// Headers that claim enormous pictures, one per reader that takes its size from a header: each
// is refused with a message and exit status 1 before anything is allocated from it, so the
// whole run stays within a few megabytes (measured by GNU time, as a user would).
#include <filesystem>

#include <jpeglib.h>

#include "helpers.h"
#include "core/byteorder.h"

namespace formats_test {
namespace {

Bytes be32s(std::initializer_list<uint32_t> words) {
  Bytes out;
  for (uint32_t w : words) {
    unsigned char b[4];
    daxo::storeBE32(b, w);
    out.insert(out.end(), b, b + 4);
  }
  return out;
}

void appendLE16(Bytes& out, uint16_t v) {
  unsigned char b[2];
  daxo::storeLE16(b, v);
  out.insert(out.end(), b, b + 2);
}
void appendLE32(Bytes& out, uint32_t v) {
  unsigned char b[4];
  daxo::storeLE32(b, v);
  out.insert(out.end(), b, b + 4);
}

// A little-endian TIFF of one strip of one byte whose tags say 100000 x 100000 gray pixels.
Bytes hugeTiff() {
  Bytes t = bytesOf(std::string("II*\0", 4));
  appendLE32(t, 8);
  const struct {
    uint16_t tag, type;
    uint32_t value;
  } entries[] = {{256, 4, 100000}, {257, 4, 100000}, {258, 3, 8},      {259, 3, 1},  {262, 3, 1},
                 {273, 4, 200},    {277, 3, 1},      {278, 4, 100000}, {279, 4, 1}};
  appendLE16(t, static_cast<uint16_t>(std::size(entries)));
  for (const auto& e : entries) {
    appendLE16(t, e.tag);
    appendLE16(t, e.type);
    appendLE32(t, 1);
    if (e.type == 3) {
      appendLE16(t, static_cast<uint16_t>(e.value));
      appendLE16(t, 0);
    } else {
      appendLE32(t, e.value);
    }
  }
  appendLE32(t, 0);
  t.resize(201, 7);
  return t;
}

// The GIF screen and image both 65535 x 65535, the largest a GIF can say.
Bytes hugeGif() {
  Bytes g = bytesOf("GIF89a");
  appendLE16(g, 0xFFFF);
  appendLE16(g, 0xFFFF);
  g.insert(g.end(), {0x80, 0, 0});  // a global table of 2 colours
  g.insert(g.end(), {0, 0, 0, 255, 255, 255});
  g.push_back(',');
  appendLE16(g, 0);
  appendLE16(g, 0);
  appendLE16(g, 0xFFFF);
  appendLE16(g, 0xFFFF);
  g.push_back(0);
  g.insert(g.end(), {2, 2, 0x4C, 0x01, 0, ';'});
  return g;
}

// An ITEX header of 65535 x 65535 pixels with no comment.
Bytes hugeItex() {
  Bytes i = bytesOf("IM");
  appendLE16(i, 0);
  appendLE16(i, 0xFFFF);
  appendLE16(i, 0xFFFF);
  i.resize(63, 0);
  i.push_back(1);
  return i;
}

// An IRIS header of 65535 x 65535 pixels in 3 channels, stored verbatim.
Bytes hugeIris() {
  Bytes h{0x01, 0xDA, 0, 1, 0, 3, 0xFF, 0xFF, 0xFF, 0xFF, 0, 3};
  h.resize(512, 0);
  h.push_back(9);
  return h;
}

// A JPEG written by the library whose frame header is changed to 65535 x 65535.
Bytes hugeJpeg(const std::string& scratch) {
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(jpg_compress(patternImage(PGM, GRAY_SCALE, 1, 8, 8, [](int, int r, int c) { return r + c; }),
                         scratch.c_str(), 75, 0, 0, 0, 0, nullptr),
            0);
  ::testing::internal::GetCapturedStdout();
  Bytes j = readFile(scratch);
  size_t sof = 2;
  while (sof + 9 < j.size() && !(j[sof] == 0xFF && j[sof + 1] == 0xC0)) ++sof;
  for (int i = 5; i <= 8; ++i) j[sof + i] = 0xFF;
  return j;
}

// A progressive gray JPEG of 16 x 16 pixels whose frame header is changed to 16384 x 16384 and
// which is cut after its first bytes of scan data: 238 bytes in all.
Bytes truncatedProgressiveJpeg() {
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = 16;
  cinfo.image_height = 16;
  cinfo.input_components = 1;
  cinfo.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&cinfo);
  jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  unsigned char row[16];
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 16; ++c) row[c] = static_cast<unsigned char>(r * 16 + c);
    JSAMPROW rows[1] = {row};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes j(buffer, buffer + size);
  std::free(buffer);
  for (size_t i = 2; i + 9 < j.size(); ++i)
    if (j[i] == 0xFF && j[i + 1] == 0xC2) {  // progressive frame: height and width at +5 and +7
      j[i + 5] = 0x40, j[i + 6] = 0x00, j[i + 7] = 0x40, j[i + 8] = 0x00;
      break;
    }
  j.resize(std::min<size_t>(j.size(), 238));
  return j;
}

// What a refused header may cost: a few megabytes, a few more under the address sanitizer,
// whose shadow memory and allocator come on top.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kFewMegabytes = 32 * 1024;
#else
constexpr long kFewMegabytes = 16 * 1024;
#endif

class HostileHeaders : public ScratchDir {
 protected:
  // Runs daxoconv under GNU time: its exit status, peak memory in kilobytes and error stream.
  int runMeasured(const std::string& timeTool, const std::string& arguments, long* kilobytes, std::string* err) {
    const std::string report = file("time.txt"), errPath = file("err.txt");
    int status = -1;
    run(timeTool + " -o '" + report + "' -f %M '" + DAXOCONV_EXECUTABLE + "' " + arguments + " >/dev/null 2>'" + errPath + "'",
        &status);
    const Bytes errBytes = readFile(errPath);
    err->assign(errBytes.begin(), errBytes.end());
    // GNU time puts a line about the exit status before the figure.
    const Bytes peak = readFile(report);
    std::string figure(peak.begin(), peak.end());
    while (!figure.empty() && figure.back() == '\n') figure.pop_back();
    *kilobytes = std::atol(figure.substr(figure.rfind('\n') + 1).c_str());
    return status;
  }
};

// Files of a few bytes whose headers claim pictures of hundreds of megabytes, and damaged files
// that a reader still makes something of: each conversion fails with a message and writes
// nothing, within 64 MB (measured by GNU time, as a user would).
TEST_F(HostileHeaders, TinyFilesAreRefusedAndWriteNothing) {
  REQUIRE_TOOL(gnuTime, "time");
  Bytes gif = bytesOf("GIF89a");
  appendLE16(gif, 9000);  // 243 M samples as colour, within the pixel limit
  appendLE16(gif, 9000);
  gif.insert(gif.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255, ','});
  for (uint16_t v : {0, 0, 9000, 9000}) appendLE16(gif, v);
  gif.insert(gif.end(), {0, 2, 1, 0x05, 0, ';'});  // the first code (3 bits) is the end code
  Bytes itex = hugeItex();
  itex.resize(63);
  for (int i : {4, 6}) itex[i] = 0x00, itex[i + 1] = 0x40;  // 16384 x 16384, header only
  Bytes sgi{0x01, 0xDA, 0, 1, 0, 2, 0x20, 0x00, 0x20, 0x00, 0, 1};
  sgi.resize(612, 0);  // a verbatim 8192 x 8192 header (the limit, at four samples a pixel) and 100 bytes
  Bytes sgiRle{0x01, 0xDA, 1, 1, 0, 2, 0x40, 0x00, 0x00, 0x10, 0, 1};
  sgiRle.resize(512 + 8 * 16 + 40, 0);  // 16 run-length rows of 16384 pixels from 40 bytes
  const std::string eps67 = "%!PS\n%ImageData: 16384 16384 8 1 0 16384 0 \"beginimage\"\n00ff00ff00ff\n";
  struct Case {
    const char* label;
    const char* name;
    Bytes content;
    const char* message;
  } cases[] = {
      {"byte_encoded_sun_raster", "a.ras", be32s({0x59A66A95u, 16384, 16384, 8, 0, 2, 0, 0}), "is truncated"},
      {"itex_header", "a.itx", itex, "is truncated"},
      {"eps_of_67_bytes", "a.eps", bytesOf(eps67), "is truncated"},
      {"truncated_progressive_jpeg", "a.jpg", truncatedProgressiveJpeg(), "is truncated"},
      {"sgi_header", "a.sgi", sgi, "is truncated"},
      {"sgi_run_length", "b.sgi", sgiRle, "is truncated"},
      {"gif_ending_at_once", "a.gif", gif, "is truncated"},
      // Files whose readers fill what is missing with zeros: no longer a success.
      {"itex_reserved_section", "b.itx", Bytes(itex.begin(), itex.begin() + 30), "is truncated"},
      {"eps_data_end_early", "b.eps", bytesOf("%!PS\n%ImageData: 3 1 8 1 0 3 0 \"beginimage\"\n0102\n"),
       "end after 2 of 3 bytes"},
      {"jpeg_cut_in_half", "b.jpg", [&] {
         ::testing::internal::CaptureStdout();
         EXPECT_EQ(jpg_compress(patternImage(PGM, GRAY_SCALE, 1, 64, 64, [](int, int r, int c) { return r * c; }),
                                file("whole.jpg").c_str(), 75, 0, 0, 0, 0, nullptr),
                   0);
         ::testing::internal::GetCapturedStdout();
         Bytes j = readFile(file("whole.jpg"));
         j.resize(j.size() / 2 + 200);  // the headers and part of the scan
         return j;
       }(), "Premature end of JPEG file"},
      {"gif_ending_early", "b.gif", [] {
         Bytes g = bytesOf("GIF89a");
         for (uint16_t v : {4, 1}) appendLE16(g, v);
         g.insert(g.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255, ','});
         for (uint16_t v : {0, 0, 4, 1}) appendLE16(g, v);
         g.insert(g.end(), {0, 2, 1, 0x29, 0, ';'});  // codes 1 then end: one pixel of four
         return g;
       }(), "the picture data end before its last pixel"},
  };
  ASSERT_EQ(cases[3].content.size(), 238u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = file(c.name), out = file("out.ppm");
    writeFile(path, c.content);
    long kilobytes = 0;
    std::string err;
    const int status = runMeasured(gnuTime, "--quiet '" + path + "' '" + out + "'", &kilobytes, &err);
    EXPECT_EQ(status, 1) << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    // Read whole ("could not read") or converted row by row ("could not convert").
    EXPECT_TRUE(err.find("daxoconv: could not read") != std::string::npos ||
                err.find("daxoconv: could not convert") != std::string::npos)
        << err;
    EXPECT_GT(kilobytes, 0);
    EXPECT_LT(kilobytes, 64 * 1024) << err;
    EXPECT_FALSE(std::filesystem::exists(out));  // nothing written, let alone 16 MB
    std::filesystem::remove(path);
  }
}

TEST_F(HostileHeaders, AreRefusedWithinAFewMegabytes) {
  REQUIRE_TOOL(gnuTime, "time");
  std::string eps =
      "%!PS-Adobe-2.0 EPSF-2.0\n%%BoundingBox: 0 0 100000 100000\n%ImageData: 100000 100000 8 1 0 100000 0 "
      "\"beginimage\"\n/picstr 100000 string def\n100000 100000 8\nimage\n00ff\n";
  struct Case {
    const char* label;
    const char* name;
    Bytes content;
  } cases[] = {
      {"raw_pixmap", "a.ppm", bytesOf("P6\n100000 100000\n255\n\x01\x02\x03")},
      {"plain_graymap", "a.pgm", bytesOf("P2\n100000 100000\n255\n1 2 3\n")},
      {"raw_bitmap", "a.pbm", bytesOf("P4\n100000 100000\n\xff")},
      {"eps", "a.eps", bytesOf(eps)},
      {"tiff", "a.tif", hugeTiff()},
      {"gif", "a.gif", hugeGif()},
      {"sun_raster", "a.ras", be32s({0x59A66A95u, 100000, 100000, 8, 0, 1, 0, 0, 0x01020304})},
      {"itex", "a.itx", hugeItex()},
      {"iris", "a.sgi", hugeIris()},
      {"jpeg", "a.jpg", hugeJpeg(file("small.jpg"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = file(c.name);
    writeFile(path, c.content);
    const std::string report = file("time.txt"), err = file("err.txt");
    int status = -1;
    run(gnuTime + " -o '" + report + "' -f %M '" + DAXOCONV_EXECUTABLE + "' --info '" + path + "' >/dev/null 2>'" + err +
            "'",
        &status);
    const Bytes errBytes = readFile(err);
    const std::string message(errBytes.begin(), errBytes.end());
    // Refused by the reader (null, "could not read") or ended by libjpeg's or libnetpbm's own
    // check of the header: status 1 with a message either way.
    EXPECT_EQ(status, 1) << message;
    EXPECT_FALSE(message.empty());
    // GNU time puts a line about the exit status before the figure.
    const Bytes peak = readFile(report);
    std::string figure(peak.begin(), peak.end());
    while (!figure.empty() && figure.back() == '\n') figure.pop_back();
    const long kilobytes = std::atol(figure.substr(figure.rfind('\n') + 1).c_str());
    EXPECT_GT(kilobytes, 0);
    EXPECT_LT(kilobytes, kFewMegabytes) << message;
    std::filesystem::remove(path);
  }
}

}  // namespace
}  // namespace formats_test
