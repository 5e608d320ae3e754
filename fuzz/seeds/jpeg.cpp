// JPEG seeds written by libjpeg itself: gray and colour, baseline and progressive, subsampled
// and odd-sized, with restart markers and a comment, and a CMYK one.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "seeds.h"

namespace {

// The fields have no defaults, so each table row spells them all out, in this order; a null
// comment means no COM marker.
struct Picture {
  const char* name;
  int cols;
  int rows;
  J_COLOR_SPACE space;
  int components;
  int quality;
  bool progressive;
  int restartRows;  // restart interval in MCU rows, 0 for none
  bool subsampled;  // 2 x 2 chroma subsampling (colour only), else none
  const char* comment;
};

// Writes one picture through libjpeg's fixed sequence: create, destination, parameters, start,
// markers, scanlines, finish. A file that can't be opened ends the program, and so does a libjpeg
// error, through the standard error handler.
void writeJpeg(const std::string& folder, const Picture& p) {
  const std::string path = folder + "/" + p.name;
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) {
    std::perror(path.c_str());
    std::exit(1);
  }
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  // The handler must be in place before the create call, which already reports its errors through
  // it, and it must live as long as cinfo.
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, out);
  cinfo.image_width = static_cast<JDIMENSION>(p.cols);
  cinfo.image_height = static_cast<JDIMENSION>(p.rows);
  cinfo.input_components = p.components;
  cinfo.in_color_space = p.space;
  // The defaults are chosen from in_color_space, so that must be set first. The call also resets
  // the quality tables, scan script, restart interval and sampling factors, so every override has
  // to come after it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, p.quality, TRUE);
  if (p.progressive) jpeg_simple_progression(&cinfo);
  // For rgb-restarts.jpg, 24 rows at 2 x 2 subsampling make two MCU rows of 16 pixel rows, the
  // second one partial, so an interval of 1 puts one restart marker between them.
  cinfo.restart_in_rows = p.restartRows;
  // For RGB input the defaults give luma factors of 2 x 2 and chroma 1 x 1; setting all of them to
  // 1 keeps chroma at full size. Gray and CMYK already default to 1 x 1.
  if (p.space == JCS_RGB && !p.subsampled)
    for (int c = 0; c < cinfo.num_components; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
  jpeg_start_compress(&cinfo, TRUE);
  // Extra markers are accepted only after the start call and before the first scanline. The length
  // leaves out the terminating zero.
  if (p.comment != nullptr)
    jpeg_write_marker(&cinfo, JPEG_COM, reinterpret_cast<const JOCTET*>(p.comment), static_cast<unsigned>(std::string(p.comment).size()));
  std::vector<JSAMPLE> row(static_cast<size_t>(p.cols * p.components));
  // The write call advances next_scanline, which is what ends this loop.
  while (cinfo.next_scanline < cinfo.image_height) {
    const int r = static_cast<int>(cinfo.next_scanline);
    for (int c = 0; c < p.cols; ++c)
      for (int k = 0; k < p.components; ++k)
        row[static_cast<size_t>(c * p.components + k)] = static_cast<JSAMPLE>((r * 29 + c * 13 + k * 85) % 256);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  // Finishing flushes the last buffered bytes to the stream, so it must come before fclose.
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::fclose(out);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = seeds::folder(argc, argv);
  const Picture pictures[] = {
      {"gray.jpg", 8, 8, JCS_GRAYSCALE, 1, 75, false, 0, false, nullptr},
      {"gray-odd-progressive.jpg", 9, 5, JCS_GRAYSCALE, 1, 90, true, 0, false, nullptr},
      {"rgb.jpg", 16, 16, JCS_RGB, 3, 75, false, 0, true, nullptr},
      {"rgb-odd-444.jpg", 13, 7, JCS_RGB, 3, 50, false, 0, false, "seed"},
      {"rgb-progressive.jpg", 17, 9, JCS_RGB, 3, 75, true, 0, true, nullptr},
      {"rgb-restarts.jpg", 24, 24, JCS_RGB, 3, 75, false, 1, true, nullptr},
      {"cmyk.jpg", 4, 4, JCS_CMYK, 4, 75, false, 0, false, nullptr},
  };
  for (const Picture& p : pictures) writeJpeg(folder, p);
  return 0;
}
