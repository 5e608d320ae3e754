// JPEG files through libjpeg: an input module that hands an Image's band rows to the
// compressor, an output module that builds an Image from the decompressor's rows, the library's
// add-on message table, the quantization-table file reader and the size report after writing.
// libjpeg's fatal errors print their message and end the program with status 1 through
// exit_DAXO, which first releases what this file registered: the libjpeg object, the image being
// built or written, the file opened here.
#include "formats/jpeg.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "core/messages.h"
#include "formats/output_name.h"
#include "formats/formats.h"
#include "core/byteorder.h"
#include "core/cleanup.h"
#include "formats/format_module.h"
#include "formats/rows.h"
#include "core/limits.h"
#include "formats/samples.h"

#include <jpeglib.h>
#include <jerror.h>

namespace {

// Add-on messages, codes 1000 to 1012.
constexpr int kFirstAddonMessage = 1000;
constexpr int kLastAddonMessage = 1012;
constexpr int kOutputNotGrayOrRgb = 1001;
constexpr int kTraceTextImage = 1005;
const char* const kAddonMessages[] = {
    nullptr,
    "DAXO output must be grayscale or RGB",
    "Nonnumeric data in DAXO image",
    "Not a DAXO file",
    "%ux%u DAXO image",
    "%ux%u text DAXO image",
    "Targa support was not compiled",
    "Color map file is invalid or of unsupported format",
    "Output file format cannot handle %d colormap entries",
    "ungetc failed",
    "Unrecognized input file format",
    "Unsupported output file format",
    nullptr,
};
static_assert(sizeof kAddonMessages / sizeof kAddonMessages[0] == kLastAddonMessage - kFirstAddonMessage + 1);

const char* programName = "jpg_compress";

[[noreturn]] void fatalError(j_common_ptr cinfo) {
  (*cinfo->err->output_message)(cinfo);
  exit_DAXO(1);
}

// libjpeg's warnings are about damaged data (a file that ends early, corrupt markers): the
// picture is then incomplete, which callers learn from the library's error count.
void (*standardEmit)(j_common_ptr, int) = nullptr;
void emitMessage(j_common_ptr cinfo, int level) {
  if (level < 0) noteError_DAXO();
  standardEmit(cinfo, level);
}

jpeg_error_mgr* initErrors(jpeg_error_mgr* manager) {
  jpeg_std_error(manager);
  standardEmit = manager->emit_message;
  manager->emit_message = emitMessage;
  manager->error_exit = fatalError;
  manager->addon_message_table = kAddonMessages;
  manager->first_addon_message = kFirstAddonMessage;
  manager->last_addon_message = kLastAddonMessage;
  return manager;
}

// libjpeg's working memory beyond the picture itself (coefficient buffers of progressive files)
// follows the pixel limit: two bytes per sample and some room for the rest.
void capMemory(j_common_ptr cinfo) {
  constexpr uint64_t kRoom = 64u * 1024 * 1024;
  constexpr uint64_t kCeiling = uint64_t{1} << 40;  // a limit raised to "no limit" stays a number
  const uint64_t samples = pixelLimit_DAXO() < kCeiling ? pixelLimit_DAXO() : kCeiling;
  cinfo->mem->max_memory_to_use = static_cast<long>(samples * 2 + kRoom);
}

// --- quantization table file ----------------------------------------------------------------

// Next number of the file: 1 with its value, 0 at the end of the file, -1 when something else
// than a digit starts where a number should.
int readNumber(FILE* file, long* value) {
  int c;
  for (;;) {
    c = std::getc(file);
    if (c == EOF) return 0;
    if (c == '#') {
      while (c != '\n' && c != EOF) c = std::getc(file);
      if (c == EOF) return 0;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') continue;
    break;
  }
  if (c < '0' || c > '9') return -1;
  long v = 0;
  while (c >= '0' && c <= '9') {
    if (v < 1000000) v = v * 10 + (c - '0');  // libjpeg limits entries anyway
    c = std::getc(file);
  }
  if (c != EOF) std::ungetc(c, file);
  *value = v;
  return 1;
}

// Installs the file's tables as slots 0 to 3; a failure leaves the tables installed so far.
void readQuantTables(j_compress_ptr cinfo, const char* path, int scale) {
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) {
    fprintf(stderr, "Can't open table file %s\n", path);
    return;
  }
  unsigned int table[DCTSIZE2];
  for (int slot = 0;; ++slot) {
    long value = 0;
    int got = readNumber(file, &value);
    if (got == 0) break;
    if (got > 0 && slot >= NUM_QUANT_TBLS) {
      fprintf(stderr, "Too many tables in file %s\n", path);
      break;
    }
    for (int i = 0; got > 0; ) {
      table[i] = static_cast<unsigned int>(value);
      if (++i == DCTSIZE2) break;
      got = readNumber(file, &value);
      if (got == 0) {
        fprintf(stderr, "Invalid table data in file %s\n", path);
        got = -2;
      }
    }
    if (got == -1) fprintf(stderr, "Non-numeric data in file %s\n", path);
    if (got < 0) break;
    jpeg_add_quant_table(cinfo, slot, table, scale, FALSE);
  }
  std::fclose(file);
}

// --- decompression output module -------------------------------------------------------------

struct ImageDestination {
  void (*start)(j_decompress_ptr, ImageDestination*);
  void (*putRows)(j_decompress_ptr, ImageDestination*, JDIMENSION rows);
  void (*finish)(j_decompress_ptr, ImageDestination*);
  JSAMPARRAY buffer;  // one row of output width x output components samples
  bool inkInverted;   // CMYK samples stored as 255 - ink, as files with an Adobe marker hold them
};

Image*& imageOf(j_decompress_ptr cinfo) { return *static_cast<Image**>(cinfo->client_data); }

unsigned char* outputRow(j_decompress_ptr cinfo, int band) {
  return imageOf(cinfo)->image_ptr[band]->real_rows[cinfo->output_scanline - 1];
}

void putGrayRows(j_decompress_ptr cinfo, ImageDestination* d, JDIMENSION) {
  std::memcpy(outputRow(cinfo, 0), d->buffer[0], cinfo->output_width);
}

void putRgbRows(j_decompress_ptr cinfo, ImageDestination* d, JDIMENSION) {
  unsigned char* const rgb[3] = {outputRow(cinfo, 0), outputRow(cinfo, 1), outputRow(cinfo, 2)};
  daxo::splitSamples(d->buffer[0], cinfo->output_width, 3, rgb);
}

// CMYK (libjpeg turns YCCK into CMYK) to RGB: each colour is what its ink and the black ink
// leave of the white, (255 - c) x (255 - k) / 255, rounded.
void putCmykRows(j_decompress_ptr cinfo, ImageDestination* d, JDIMENSION) {
  unsigned char* const rgb[3] = {outputRow(cinfo, 0), outputRow(cinfo, 1), outputRow(cinfo, 2)};
  const JSAMPLE* in = d->buffer[0];
  const unsigned flip = d->inkInverted ? 0 : 255;
  for (JDIMENSION x = 0; x < cinfo->output_width; ++x, in += 4) {
    const unsigned white = GETJSAMPLE(in[3]) ^ flip;  // 255 - black ink
    for (int b = 0; b < 3; ++b) rgb[b][x] = static_cast<unsigned char>(((GETJSAMPLE(in[b]) ^ flip) * white + 127) / 255);
  }
}

void putMappedGrayRows(j_decompress_ptr cinfo, ImageDestination* d, JDIMENSION) {
  unsigned char* out = outputRow(cinfo, 0);
  for (JDIMENSION x = 0; x < cinfo->output_width; ++x) out[x] = cinfo->colormap[0][d->buffer[0][x]];
}

void putMappedRgbRows(j_decompress_ptr cinfo, ImageDestination* d, JDIMENSION) {
  unsigned char* red = outputRow(cinfo, 0);
  unsigned char* green = outputRow(cinfo, 1);
  unsigned char* blue = outputRow(cinfo, 2);
  for (JDIMENSION x = 0; x < cinfo->output_width; ++x) {
    const int index = d->buffer[0][x];
    red[x] = cinfo->colormap[0][index];
    green[x] = cinfo->colormap[1][index];
    blue[x] = cinfo->colormap[2][index];
  }
}

void startDestination(j_decompress_ptr cinfo, ImageDestination*) {
  if (cinfo->out_color_space == JCS_GRAYSCALE)
    imageOf(cinfo) = new_Image(JPG, GRAY_SCALE, 1, cinfo->output_height, cinfo->output_width, DAXO_BYTE, REAL);
  else if (cinfo->out_color_space == JCS_RGB || cinfo->out_color_space == JCS_CMYK)
    imageOf(cinfo) = new_Image(JPG, RGB, 3, cinfo->output_height, cinfo->output_width, DAXO_BYTE, REAL);
  else
    ERREXIT(cinfo, kOutputNotGrayOrRgb);
}

void finishDestination(j_decompress_ptr, ImageDestination*) {}

int nextInputByte(j_decompress_ptr cinfo) {
  jpeg_source_mgr* source = cinfo->src;
  if (source->bytes_in_buffer == 0 && !(*source->fill_input_buffer)(cinfo)) ERREXIT(cinfo, JERR_CANT_SUSPEND);
  --source->bytes_in_buffer;
  return GETJOCTET(*source->next_input_byte++);
}

// Comment markers are read and dropped.
boolean skipComment(j_decompress_ptr cinfo) {
  unsigned char lengthBytes[2];
  lengthBytes[0] = static_cast<unsigned char>(nextInputByte(cinfo));
  lengthBytes[1] = static_cast<unsigned char>(nextInputByte(cinfo));
  for (long length = daxo::loadBE16(lengthBytes) - 2L; length > 0; --length) (void)nextInputByte(cinfo);
  return TRUE;
}

// Everything a decompression holds, released in one place when it ends early.
struct Decompression {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr errors;
  Image* image = nullptr;
  bool created = false;
  void release() {
    if (created) jpeg_destroy_decompress(&cinfo);
    created = false;
    if (image != nullptr) delete_Image(image);
    image = nullptr;
  }
};

// Reads the header and sets the decompression up as asked; false (after a message, d released)
// when the picture is larger than the pixel limit allows.
bool setUpDecompression(Decompression& d, FILE* stream, int colours, int blockSmoothing, int grayscale,
                        int noDithering) {
  jpeg_decompress_struct& cinfo = d.cinfo;
  cinfo.err = initErrors(&d.errors);
  jpeg_create_decompress(&cinfo);
  d.created = true;
  capMemory(reinterpret_cast<j_common_ptr>(&cinfo));
  cinfo.client_data = &d.image;
  jpeg_set_marker_processor(&cinfo, JPEG_COM, skipComment);
  jpeg_stdio_src(&cinfo, stream);
  jpeg_read_header(&cinfo, TRUE);

  d.errors.trace_level = 0;
  if (colours > 0) {
    cinfo.quantize_colors = TRUE;
    cinfo.desired_number_of_colors = colours;
  }
  cinfo.dither_mode = noDithering == 1 ? JDITHER_NONE : JDITHER_FS;
  if (grayscale == 1) {
    cinfo.out_color_space = JCS_GRAYSCALE;
  } else if (colours > 0) {
    cinfo.quantize_colors = TRUE;
    cinfo.desired_number_of_colors = colours;
  }
  cinfo.do_block_smoothing = blockSmoothing ? TRUE : FALSE;
  // CMYK and YCCK pictures are decoded to CMYK and turned into RGB here; libjpeg has no RGB
  // output for them. The Adobe marker says whether the inks are stored inverted.
  const bool cmyk = (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) && grayscale != 1 &&
                    !cinfo.quantize_colors;
  if (cmyk) cinfo.out_color_space = JCS_CMYK;

  jpeg_calc_output_dimensions(&cinfo);
  const int bandsOut = cinfo.out_color_space == JCS_GRAYSCALE ? 1 : 3;
  if (!daxo::checkRaster(programName, "JPEG stream", cinfo.output_height, cinfo.output_width, bandsOut, 1, nullptr)) {
    d.release();
    return false;
  }
  // Every 8 x 8 block of a scan takes at least one bit: a few bytes must not claim a huge picture.
  {
    const long long left = daxo::bytesLeft(stream);
    const long long held = left < 0 ? -1 : left + static_cast<long long>(cinfo.src->bytes_in_buffer);
    if (!daxo::canProduce(programName, "JPEG stream", held, uint64_t{cinfo.image_height} * cinfo.image_width, 512)) {
      d.release();
      return false;
    }
  }
  return true;
}

Image* decompress(FILE* stream, int colours, int blockSmoothing, int grayscale, int noDithering) {
  programName = "jpg_decompression";
  Decompression d;
  daxo::CleanupGuard guard([&d] { d.release(); });
  if (!setUpDecompression(d, stream, colours, blockSmoothing, grayscale, noDithering)) return nullptr;
  jpeg_decompress_struct& cinfo = d.cinfo;
  ImageDestination destination{};
  destination.start = startDestination;
  destination.finish = finishDestination;
  destination.buffer = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                  cinfo.output_width * cinfo.output_components, 1);
  destination.inkInverted = cinfo.saw_Adobe_marker != 0;
  if (cinfo.out_color_space == JCS_CMYK)
    destination.putRows = putCmykRows;
  else if (!cinfo.quantize_colors)
    destination.putRows = cinfo.out_color_space == JCS_GRAYSCALE ? putGrayRows : putRgbRows;
  else
    destination.putRows = cinfo.out_color_space == JCS_GRAYSCALE ? putMappedGrayRows : putMappedRgbRows;

  jpeg_start_decompress(&cinfo);
  destination.start(&cinfo, &destination);
  if (d.image == nullptr) {
    d.release();
    return nullptr;
  }
  while (cinfo.output_scanline < cinfo.output_height) {
    JDIMENSION rows = jpeg_read_scanlines(&cinfo, destination.buffer, 1);
    destination.putRows(&cinfo, &destination, rows);
  }
  destination.finish(&cinfo, &destination);
  jpeg_finish_decompress(&cinfo);
  Image* image = d.image;
  d.image = nullptr;
  d.release();
  return image;
}

// Everything a compression holds, released in one place when it ends early: the libjpeg object
// and the file it opened.
struct Compression {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  FILE* output = nullptr;  // closed unless it is the standard output
  bool created = false;
  void release() {
    if (created) jpeg_destroy_compress(&cinfo);
    created = false;
    if (output != nullptr && output != stdout) std::fclose(output);
    output = nullptr;
  }
};

// JPEG frames count rows and columns in 16 bits, and libjpeg stops at 65500.
constexpr uint32_t kLargestJpegSide = JPEG_MAX_DIMENSION;

// Compresses rows into a JPEG file at path ("-": the standard output). The whole-picture writer
// hands it the image's rows; a streamed conversion the rows of another file. Everything it holds
// is released also when libjpeg ends the program.
class JpegRowSink : public daxo::RowSink {
 public:
  ~JpegRowSink() override { c_.release(); }
  void release() override { c_.release(); }

  // Sets the compression up for a picture of rows x cols x bands (1 or 3); false after a
  // message.
  bool start(long rows, long cols, long bands, const char* path, int quality, int grayscale, int optimize,
             int smoothing, const char* table_file) {
    programName = "jpg_compress";
    path_ = path;
    raw_ = rows * bands * cols;
    if (rows > kLargestJpegSide || cols > kLargestJpegSide) {
      reportError_DAXO("jpg_compress", "%ld rows by %ld columns is larger than a JPEG picture can be (%u by %u); "
                       "nothing written.\n", rows, cols, kLargestJpegSide, kLargestJpegSide);
      return false;
    }
    jpeg_compress_struct& cinfo = c_.cinfo;
    cinfo.err = initErrors(&c_.errors);
    jpeg_create_compress(&cinfo);
    c_.created = true;
    cinfo.in_color_space = JCS_RGB;
    cinfo.input_components = 3;
    jpeg_set_defaults(&cinfo);

    toStandardOutput_ = path != nullptr && std::strcmp(path, "-") == 0;
    c_.output = toStandardOutput_ ? stdout : path != nullptr ? std::fopen(path, "wb") : nullptr;
    if (c_.output == nullptr) {
      fprintf(stderr, "%s: can't open %s\n", programName, path != nullptr ? outputName_DAXO(path) : "(null)");
      return false;
    }

    cinfo.data_precision = 8;
    cinfo.image_width = static_cast<JDIMENSION>(cols);
    cinfo.image_height = static_cast<JDIMENSION>(rows);
    cinfo.input_components = static_cast<int>(bands);
    cinfo.in_color_space = bands == 1 ? JCS_GRAYSCALE : JCS_RGB;
    TRACEMS2(&cinfo, 1, kTraceTextImage, static_cast<unsigned>(cols), static_cast<unsigned>(rows));
    jpeg_default_colorspace(&cinfo);

    c_.errors.trace_level = 0;
    if (grayscale == 1) jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
    cinfo.optimize_coding = optimize ? TRUE : FALSE;
    if (quality == -1) quality = 75;
    jpeg_set_quality(&cinfo, quality, FALSE);
    if (table_file != nullptr) readQuantTables(&cinfo, table_file, jpeg_quality_scaling(quality));
    cinfo.smoothing_factor = smoothing;

    jpeg_stdio_dest(&cinfo, c_.output);
    jpeg_start_compress(&cinfo, TRUE);
    return true;
  }

  bool write(const unsigned char* row) override {
    JSAMPROW rows[1] = {const_cast<JSAMPROW>(row)};
    jpeg_write_scanlines(&c_.cinfo, rows, 1);
    return true;
  }

  // Ends the file and prints the size report; false after a message.
  bool finish() override {
    jpeg_finish_compress(&c_.cinfo);
    // A file that did not take every byte is no success.
    bool written = std::fflush(c_.output) == 0 && !std::ferror(c_.output);
    if (!toStandardOutput_) {
      written = std::fclose(c_.output) == 0 && written;
      c_.output = nullptr;
    }
    if (!written) {
      fprintf(stderr, "%s: writing %s failed\n", programName,
              toStandardOutput_ ? "the standard output" : outputName_DAXO(path_));
      c_.release();
      return false;
    }
    struct stat status;
    if (!toStandardOutput_ && noticesOn_DAXO() && stat(path_, &status) == 0) {
      const long compressed = static_cast<long>(status.st_size);
      fprintf(stdout, "\n\tThe original raw data occupies %ld bytes", raw_);
      fprintf(stdout, "\n\tThe compressed data occupies %ld bytes", compressed);
      fprintf(stdout, "\n\tCompression ratio : %.2f\n\n",
              compressed > 0 ? static_cast<double>(raw_) / static_cast<double>(compressed) : 0.0);
      std::fflush(stdout);
    }
    c_.release();
    return true;
  }

 private:
  Compression c_;
  const char* path_ = nullptr;
  long raw_ = 0;
  bool toStandardOutput_ = false;
};

// Compresses image into path without consuming it; 0, or -1 after a message.
int compressImage(const Image* image, const char* path, int quality, int grayscale, int optimize, int smoothing,
                  const char* table_file) {
  const Matrix* band0 = image->image_ptr[0];
  const uint32_t cols = band0->cols;
  // Any other count than 1 or 3 is refused by libjpeg when the compression starts.
  const unsigned bands = image->bands;
  // Plain memory: libjpeg's end of the program skips destructors.
  unsigned char* scratch = static_cast<unsigned char*>(std::malloc(3u * cols + 1u));
  unsigned char* joined = static_cast<unsigned char*>(std::malloc(3u * cols + 1u));
  daxo::CleanupGuard buffers([&] {
    std::free(scratch);
    std::free(joined);
    scratch = joined = nullptr;
  });
  JpegRowSink sink;
  if (scratch == nullptr || joined == nullptr) {
    reportError_DAXO("jpg_compress", "Unable to allocate memory.\n");
    buffers.releaseNow();
    return -1;
  }
  if (!sink.start(band0->rows, cols, bands, path, quality, grayscale, optimize, smoothing, table_file)) {
    buffers.releaseNow();
    return -1;
  }
  for (uint32_t r = 0; r < band0->rows; ++r) {
    if (bands == 1) {
      sink.write(byteRow_DAXO(band0, r, scratch));
      continue;
    }
    const unsigned char* rgb[3] = {byteRow_DAXO(image->image_ptr[0], r, scratch),
                                   byteRow_DAXO(image->image_ptr[1], r, scratch + cols),
                                   byteRow_DAXO(image->image_ptr[2], r, scratch + 2 * cols)};
    daxo::joinSamples(rgb, cols, 3, joined);
    sink.write(joined);
  }
  buffers.releaseNow();  // the guard only forgets them when it goes out of scope
  return sink.finish() ? 0 : -1;
}

// Reads a JPEG file's rows as jpgtodaxo reads them; only gray and RGB output streams (colour
// spaces the whole-picture reader converts first do not).
class JpegRowSource : public daxo::RowSource {
 public:
  ~JpegRowSource() override { d_.release(); }
  void release() override { d_.release(); }

  // False when the file does not stream (or after a message when it is too large).
  bool open(FILE* stream) {
    programName = "jpg_decompression";
    if (!setUpDecompression(d_, stream, -1, 0, 0, 0)) return false;
    jpeg_decompress_struct& cinfo = d_.cinfo;
    if (cinfo.quantize_colors || (cinfo.out_color_space != JCS_GRAYSCALE && cinfo.out_color_space != JCS_RGB))
      return false;
    jpeg_start_decompress(&cinfo);
    shape_.rows = cinfo.output_height;
    shape_.cols = cinfo.output_width;
    shape_.bands = cinfo.out_color_space == JCS_GRAYSCALE ? 1 : 3;
    shape_.space = shape_.bands == 1 ? GRAY_SCALE : RGB;
    shape_.format = JPG;
    return true;
  }

  bool read(unsigned char* row) override {
    JSAMPROW rows[1] = {row};
    // A stdio source never suspends: no row means libjpeg could not make one.
    if (jpeg_read_scanlines(&d_.cinfo, rows, 1) != 1) {
      reportError_DAXO(programName, "the JPEG stream gave no row %u\n", d_.cinfo.output_scanline);
      return false;
    }
    if (d_.cinfo.output_scanline == d_.cinfo.output_height) jpeg_finish_decompress(&d_.cinfo);
    return true;
  }

 private:
  Decompression d_;
};

}  // namespace

int jpg_compress(Image* image, const char* path, int quality, int grayscale, int optimize, int smoothing,
                 int, const char* table_file) {
  if (image == nullptr || image->bands == 0 || image->image_ptr == nullptr || image->image_ptr[0] == nullptr) {
    reportError_DAXO("jpg_compress", "NULL pointer passed.\n");
    return -1;
  }
  // Consumed in every case, also when libjpeg ends the program.
  daxo::CleanupGuard consumed([image] { delete_Image(image); });
  const int result = compressImage(image, path, quality, grayscale, optimize, smoothing, table_file);
  consumed.releaseNow();
  return result;
}

int daxotojpg(Image* image, const char* path, int quality, int grayscale, int optimize, int smoothing,
              int verbose, const char* table_file) {
  return jpg_compress(image, path, quality, grayscale, optimize, smoothing, verbose, table_file);
}

Image* jpgtodaxo(const char* name) {
  FILE* file = name != nullptr ? std::fopen(name, "rb") : nullptr;
  if (file == nullptr) {
    fprintf(stdout, "cannot open %s file to read\n", name != nullptr ? name : "(null)");
    return nullptr;
  }
  daxo::CleanupGuard guard([file] { std::fclose(file); });
  Image* image = decompress(file, -1, 0, 0, 0);
  guard.releaseNow();
  return image;
}

Image* jpg_decompression(FILE* stream, int colours, int block_smoothing, int grayscale, int no_dithering, int) {
  return decompress(stream, colours, block_smoothing, grayscale, no_dithering);
}

// --- format module -----------------------------------------------------------------------------

namespace {

// The standard input (made seekable by the dispatcher) is read from its stream, files by name.
Image* readJpeg(const daxo::ReadRequest& r) {
  if (r.stream != nullptr && std::strcmp(r.path, "-") == 0) return decompress(r.stream, -1, 0, 0, 0);
  return jpgtodaxo(r.path);
}

// The dispatcher frees the image itself: the writer compresses it without consuming it.
int writeJpeg(Image* image, const daxo::WriteRequest& r) {
  return compressImage(image, r.path, 75, 0, 0, 0, nullptr) == 0 ? 1 : 0;
}

daxo::RowSource* openJpegRows(const daxo::ReadRequest& r) {
  auto* source = new JpegRowSource;
  source->onHeap = true;
  if (!source->open(r.stream)) {
    delete source;
    return nullptr;
  }
  return source;
}

bool takesJpegRows(const daxo::RowShape& shape) { return shape.bands == 1 || shape.bands == 3; }

daxo::RowSink* createJpegRows(const daxo::RowShape& shape, const daxo::WriteRequest& r, int quality) {
  auto* sink = new JpegRowSink;
  sink->onHeap = true;
  if (!sink->start(shape.rows, shape.cols, shape.bands, r.path, quality, 0, 0, 0, nullptr)) {
    delete sink;
    return nullptr;
  }
  return sink;
}

// There is no JPEG dialogue.
int setupJpeg(Image**, const daxo::WriteRequest&) {
  fprintf(stdout, "daxo_setup has not to be written\n");  // a whole line, before what follows
  std::fflush(stdout);
  return 0;
}

// Any marker may follow the start of image: Exif pictures begin with APP1, others with APP0.
constexpr daxo::MagicRule kJpegMagic[] = {{.order = 22, .lead = "\xFF\xD8\xFF"}};
constexpr const char* kJpegAliases[] = {"jpg", "jpeg"};

}  // namespace

namespace daxo {
// The writer opens the file by its path itself, after checking that the picture fits: a picture
// it refuses leaves no empty file behind.
extern const FormatModule kJpegFormat{.name = "JPEG", .shortExtension = "jpg", .magic = kJpegMagic,
                                      .aliases = kJpegAliases, .read = readJpeg, .write = writeJpeg,
                                      .setup = setupJpeg, .writeStream = StreamUse::ByName,
                                      .openRows = openJpegRows, .takesRows = takesJpegRows,
                                      .createRows = createJpegRows, .support = 7};
}  // namespace daxo
