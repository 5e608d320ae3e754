// ZUM seeds written by the library itself: every data type, real and complex, one and three
// bands, with and without history, odd widths (byte padding), and a compressed file whose
// payload is a few bytes after the history.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "codecs/fra.h"
#include "codecs/vq.h"
#include "codecs/zon.h"
#include "codecs/zon2.h"
#include "daxo_internal.h"
#include "seeds.h"

namespace {

void fill(Image* image) {
  for (uint32_t b = 0; b < image->bands; ++b) {
    const Matrix* m = image->image_ptr[b];
    const size_t bytes = size_t{m->rows} * m->cols * dataTypeSize(m->data_type) * (1 + m->data_format);
    for (size_t i = 0; i < bytes; ++i) m->real_rows[0][i] = static_cast<unsigned char>(i * 29 + b * 71 + 5);
  }
}

void addHistory(Image* image) {
  const int32_t block = 8;
  const DataType one[] = {DAXO_INTEGER};
  const void* blockValue[] = {&block};
  history_add(image, history_newEntry(HIST_DCT, 1, one, blockValue));
  const unsigned char byte = 2;
  const int16_t cutoff = 12;
  const float gain = 0.5f;
  const double level = -3.0;
  const DataType four[] = {DAXO_BYTE, DAXO_SHORT, DAXO_FLOAT, DAXO_DOUBLE};
  const void* fourValues[] = {&byte, &cutoff, &gain, &level};
  history_add(image, history_newEntry(HIST_INVERSE_FILTER, 4, four, fourValues));
}

void write(const std::string& folder, const std::string& name, Image* image) {
  const std::string path = folder + "/" + name;
  if (DAXOwriteimage(image, path.c_str(), 0, 0, ZUM, 0) != 1) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = seeds::folder(argc, argv);
  setQuiet_DAXO();
  for (int type = DAXO_BYTE; type <= DAXO_DOUBLE; ++type)
    for (int format : {REAL, COMPLEX}) {
      Image* image = new_Image(ZUM, GRAY_SCALE, 1, 3, 5, type, format);
      fill(image);
      if (type % 2 == 0) addHistory(image);
      write(folder, std::string(dataTypeName(type)) + (format == COMPLEX ? "-complex" : "") + ".zum", image);
    }
  Image* rgb = new_Image(PPM, RGB, 3, 4, 7, DAXO_BYTE, REAL);
  fill(rgb);
  addHistory(rgb);
  write(folder, "rgb.zum", rgb);

  // Compressed files: the codec output file's bytes follow the history; one made of a few bytes
  // of no codec's and one from each codec's own encoder. The codec files go again, so that the
  // folder holds seeds only.
  struct Packed {
    const char* name;
    int format;
    int (*encode)(Image* image, const char* path);
  } const packed[] = {
      {"packed-bytes.zum", ZON, nullptr},
      {"packed-zon.zum", ZON, [](Image* i, const char* p) { return compressZON(i, p, 3, 4, 3); }},
      {"packed-zon2.zum", ZON2, [](Image* i, const char* p) { return compressZON2(i, p, 1, 4, 2.0); }},
      {"packed-fra.zum", FRA, [](Image* i, const char* p) { return compressFRA(i, p, 4); }},
      {"packed-vq.zum", VQ, [](Image* i, const char* p) { return compressVQ(i, p, 2, 8); }},
  };
  for (const Packed& p : packed) {
    const std::string path = folder + "/" + p.name;
    char* codecFile = codecOutputName_DAXO(path.c_str(), p.format);
    Image* image = new_Image(p.format, GRAY_SCALE, 1, 8, 8, DAXO_BYTE, REAL);
    fill(image);
    if (p.encode == nullptr) {
      seeds::write(folder, std::string(codecFile).substr(folder.size() + 1), seeds::Bytes{'Z', 'O', 'N', 1, 0, 4, 0, 4, 9});
      addHistory(image);
    } else if (p.encode(duplicate_Image(image), codecFile) != 0) {
      std::fprintf(stderr, "cannot encode %s\n", codecFile);
      return 1;
    }
    write(folder, p.name, image);
    std::remove(codecFile);
    std::free(codecFile);
  }
  return 0;
}
