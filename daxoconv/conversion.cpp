// daxoconv's command line and conversion. The output is written under a temporary name beside
// it and renamed only when the write succeeded, so that a failure never leaves a half-written
// file under the output's name; codec files made on the way are removed in every case, also when
// the library ends the program.
#include "conversion.h"

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "batch.h"
#include "codecs.h"
#include "daxo.h"

namespace daxoconv {
namespace {

constexpr const char* kProgram = "daxoconv";
constexpr const char* kProgramVersion = "1.1";

std::string lowered(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The extension of a path's last component, without its dot; "" when it has none.
std::string extensionOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return path.substr(dot + 1);
}

void usage(FILE* stream) {
  fprintf(stream,
          "usage: %s [options] INPUT OUTPUT\n"
          "       %s --to FORMAT [--out-dir DIR] [--jobs N] [options] FILE...\n"
          "       %s --info INPUT\n",
          kProgram, kProgram, kProgram);
}

void help() {
  usage(stdout);
  printf(
      "\n"
      "Reads INPUT in any format the library reads (\"-\": standard input) and writes OUTPUT\n"
      "(\"-\": standard output, which needs --to) in the format of --to or of its extension:\n"
      "%s.\n"
      "\n"
      "  --to FORMAT        the output format, whatever the output's name\n"
      "  --codec NAME       a compressed ZUM file made by a codec: %s\n"
      "  --block N          block size (btc, btc2, btc3, zon, zon2, vq, fra)\n"
      "  --tolerance N      grey-level tolerance (glr)\n"
      "  --planes MASK      bit planes to code, 0 to 255 (brc)\n"
      "  --rho R --bits N --clip N --vertical --method N --sigma S   (dpc)\n"
      "  --ask              the output format's console dialogue instead of the fixed options\n"
      "  --quality N        JPEG quality, 0 to 100 (75 by default)\n"
      "  --info             describe INPUT (format, colour space, bands, size, type, history)\n"
      "  --quiet            no progress messages from the library (nor a batch's progress line)\n"
      "\n"
      "With --to and one FILE or more than two (or with --out-dir or --jobs), converts each FILE\n"
      "to DIR/NAME.FORMAT (NAME: the file's name without its extension; DIR: --out-dir, made if\n"
      "missing, or else the file's own folder), several files at a time:\n"
      "  --out-dir DIR      where the outputs go\n"
      "  --jobs N           conversions at a time (the number of cores by default)\n"
      "  --help, --version\n"
      "\n"
      "Exit status: 0 on success, 1 when the conversion failed, 2 for a usage error.\n",
      formatNames().c_str(), codecNames().c_str());
}

int usageError(const char* format, const char* detail) {
  fprintf(stderr, "%s: ", kProgram);
  fprintf(stderr, format, detail);
  fputc('\n', stderr);
  usage(stderr);
  return kUsage;
}

bool parseInt(const char* text, long lower, long upper, int* value) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < lower || v > upper) return false;
  *value = static_cast<int>(v);
  return true;
}

bool parseReal(const char* text, double* value) {
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text, &end);
  if (errno != 0 || end == text || *end != '\0' || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

// Files to remove if the program ends before they are renamed or cleaned up.
std::vector<std::string>& temporaries() {
  static auto* files = new std::vector<std::string>;
  return *files;
}
void forget(const std::string& path) {
  auto& files = temporaries();
  for (auto it = files.begin(); it != files.end(); ++it)
    if (*it == path) {
      files.erase(it);
      return;
    }
}
void removeTemporary(const std::string& path) {
  std::remove(path.c_str());
  forget(path);
}
void removeAllTemporaries(int) {
  for (const std::string& path : temporaries()) std::remove(path.c_str());
  temporaries().clear();
}

// A new empty file beside path, with the same extension (the writers may rely on it).
std::string temporaryBeside(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string ext = extensionOf(path);
  const std::string suffix = ext.empty() ? "" : "." + ext;
  std::string name = dir + ".daxoconv-XXXXXX" + suffix;
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  const int fd = mkstemps(buffer.data(), static_cast<int>(suffix.size()));
  if (fd < 0) return "";
  // The output gets the permissions a newly created file would have, not the private ones of
  // a temporary file.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  close(fd);
  name = buffer.data();
  temporaries().push_back(name);
  return name;
}

bool nonEmptyFile(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0;
}

void describe(const Image* image, const std::string& input) {
  const Matrix* band0 = image->image_ptr[0];
  printf("%s:\n", input == "-" ? "standard input" : input.c_str());
  printf("  format:       %s\n", imageFormatName(image->image_format));
  printf("  colour space: %s\n", colorSpaceName(image->color_space));
  printf("  bands:        %u\n", image->bands);
  printf("  rows:         %u\n", band0->rows);
  printf("  columns:      %u\n", band0->cols);
  printf("  data type:    %s %s\n", dataTypeName(band0->data_type), dataFormatName(band0->data_format));
  // The library prints the history on the error stream; here it belongs with the rest.
  fflush(stdout);
  fflush(stderr);
  const int savedError = dup(2);
  dup2(1, 2);
  const int verbose = verbose_DAXO;
  setVerbose_DAXO();
  history_show(image);
  verbose_DAXO = verbose;
  fflush(stderr);
  dup2(savedError, 2);
  close(savedError);
}

// The format to write; kPnmByPicture resolved by the picture's colour space.
int resolvedFormat(int format, const Image* image) {
  if (format != kPnmByPicture) return format;
  return image->color_space == BINARY ? PBM : image->color_space == RGB ? PPM : PGM;
}

// The picture in the colour model the format holds: a colour picture becomes gray (and then
// halftoned for a bitmap) for the formats without colour, a gray one gets three equal bands for
// the formats that hold only colour. Consumes image; null after a message.
Image* fitToFormat(Image* image, int format) {
  const int support = formatSupport_DAXO(format);
  const bool colour = image->color_space == RGB && image->bands >= 3;
  if (colour && (support & 4) == 0) {
    image = DAXOluminance(image);
    if (image == nullptr) return nullptr;
    image->color_space = GRAY_SCALE;
  }
  if (format == PBM && image->color_space != BINARY) {
    image = DAXOhalftone(image, 1, 255, 0.5f, 0, 0);
    if (image == nullptr) return nullptr;
    image->color_space = BINARY;
  }
  if (!colour && image->bands == 1 && (support & 3) == 0) {
    Image* const copies[3] = {image, image, image};
    Image* rgb = assemble_bands(copies, 3);
    if (rgb == nullptr) {
      delete_Image(image);
      return nullptr;
    }
    rgb->image_format = image->image_format;
    rgb->color_space = RGB;
    delete_Image(image);
    image = rgb;
  }
  if (format <= PPM) image->color_space = format == PBM ? BINARY : format == PGM ? GRAY_SCALE : RGB;
  return image;
}

// Writes image (consumed) to path as format; true on success.
bool write(Image* image, const std::string& path, int format, const Options& options) {
  const int verbose = options.quiet ? 0 : 1;
  if (format == JPG && options.quality >= 0 && !options.ask)
    return jpg_compress(image, path.c_str(), options.quality, 0, 0, 0, verbose, nullptr) == 0;
  if (DAXOwriteimage(image, path.c_str(), 0, options.ask ? 1 : 0, format, verbose) == 1) return true;
  delete_Image(image);
  return false;
}

// Encodes image with the codec and writes the compressed ZUM file at path.
bool writeCompressed(Image* image, const std::string& path, const Codec& codec, const Options& options) {
  char* codecFile = codecOutputName_DAXO(path.c_str(), codec.format);
  if (codecFile == nullptr) {
    delete_Image(image);
    return false;
  }
  const std::string codecPath = codecFile;
  std::free(codecFile);
  temporaries().push_back(codecPath);
  // The encoder consumes its picture; the ZUM header is written from this copy.
  Image* header = duplicate_Image(image);
  bool ok = header != nullptr && codec.encode(image, codecPath.c_str(), options) == 0 && nonEmptyFile(codecPath);
  if (header == nullptr) delete_Image(image);
  if (ok) {
    header->image_format = codec.format;
    ok = DAXOwriteimage(header, path.c_str(), 0, 0, ZUM, options.quiet ? 0 : 1) == 1;
    if (!ok) delete_Image(header);
  } else if (header != nullptr) {
    delete_Image(header);
  }
  removeTemporary(codecPath);
  return ok;
}

// Moves the written temporary file to the output's name. A PNM dialogue writes beside the name
// it was given, with the extension of the kind chosen; the output then gets that extension too.
bool settle(const std::string& temporary, const std::string& output, bool askedPnm) {
  std::string written = temporary;
  std::string target = output;
  if (askedPnm) {
    for (const char* ext : {".pbm", ".pgm", ".ppm"}) {
      char* candidate = replaceExtension_DAXO(temporary.c_str(), ext);
      if (candidate == nullptr) continue;
      const std::string name = candidate;
      std::free(candidate);
      if (name != temporary && nonEmptyFile(name)) {
        char* renamed = replaceExtension_DAXO(output.c_str(), ext);
        if (renamed == nullptr) continue;
        written = name;
        target = renamed;
        std::free(renamed);
        temporaries().push_back(written);
        removeTemporary(temporary);
        break;
      }
    }
  }
  if (std::rename(written.c_str(), target.c_str()) != 0) {
    fprintf(stderr, "%s: can not write %s: %s\n", kProgram, target.c_str(), std::strerror(errno));
    removeTemporary(written);
    return false;
  }
  forget(written);
  return true;
}

}  // namespace

int parseArguments(int argc, char** argv, Options* options, bool* done) {
  enum LongOnly {
    kTo = 256, kCodec, kBlock, kTolerance, kPlanes, kRho, kBits, kClip, kVertical, kMethod, kSigma,
    kAsk, kQuality, kInfo, kQuiet, kHelp, kVersion, kOutDir, kJobs,
  };
  static const option kOptions[] = {
      {"to", required_argument, nullptr, kTo},           {"codec", required_argument, nullptr, kCodec},
      {"block", required_argument, nullptr, kBlock},     {"tolerance", required_argument, nullptr, kTolerance},
      {"planes", required_argument, nullptr, kPlanes},   {"rho", required_argument, nullptr, kRho},
      {"bits", required_argument, nullptr, kBits},       {"clip", required_argument, nullptr, kClip},
      {"vertical", no_argument, nullptr, kVertical},     {"method", required_argument, nullptr, kMethod},
      {"sigma", required_argument, nullptr, kSigma},     {"ask", no_argument, nullptr, kAsk},
      {"quality", required_argument, nullptr, kQuality}, {"info", no_argument, nullptr, kInfo},
      {"quiet", no_argument, nullptr, kQuiet},           {"help", no_argument, nullptr, kHelp},
      {"version", no_argument, nullptr, kVersion},       {"out-dir", required_argument, nullptr, kOutDir},
      {"jobs", required_argument, nullptr, kJobs},       {nullptr, 0, nullptr, 0},
  };
  *done = false;
  opterr = 0;
  optind = 1;
  int option;
  // "+": options end at the first operand, so that "-" stays an operand.
  while ((option = getopt_long(argc, argv, "+", kOptions, nullptr)) != -1) {
    const char* value = optarg;
    bool ok = true;
    switch (option) {
      case kTo:
        options->to = value;
        ok = formatNamed(value) != -1;
        if (!ok) return usageError("unknown format '%s' for --to", value);
        break;
      case kCodec:
        options->codec = lowered(value);
        if (findCodec(options->codec) == nullptr) return usageError("unknown codec '%s' for --codec", value);
        break;
      case kBlock: ok = parseInt(value, 1, 65536, &options->block); break;
      case kTolerance: ok = parseInt(value, 0, 255, &options->tolerance); break;
      case kPlanes: ok = parseInt(value, 0, 255, &options->planes); break;
      case kRho: ok = parseReal(value, &options->rho); break;
      case kBits: ok = parseInt(value, 1, 8, &options->bits); break;
      case kClip: ok = parseInt(value, 0, 1, &options->clip); break;
      case kVertical: options->vertical = 1; break;
      case kMethod: ok = parseInt(value, 0, 16, &options->method); break;
      case kSigma: ok = parseReal(value, &options->sigma); break;
      case kAsk: options->ask = true; break;
      case kQuality: ok = parseInt(value, 0, 100, &options->quality); break;
      case kInfo: options->info = true; break;
      case kQuiet: options->quiet = true; break;
      case kOutDir:
        options->outDir = value;
        options->batch = true;
        ok = *value != '\0';
        break;
      case kJobs:
        ok = parseInt(value, 1, 4096, &options->jobs);
        options->batch = true;
        break;
      case kHelp:
        help();
        *done = true;
        return kSuccess;
      case kVersion:
        printf("%s %s\n", kProgram, kProgramVersion);
        *done = true;
        return kSuccess;
      case ':': return usageError("%s needs a value", argv[optind - 1]);
      default: return usageError("unknown option '%s'", argv[optind - 1]);
    }
    if (!ok) return usageError("bad value '%s'", value != nullptr ? value : "");
  }
  const int operands = argc - optind;
  if (!options->info && !options->to.empty() && operands != 2) options->batch = true;
  if (options->batch) return checkBatch(argc - optind, argv + optind, options, usageError);
  const int wanted = options->info ? 1 : 2;
  if (operands != wanted) return usageError("%s", operands < wanted ? "missing operand" : "too many operands");
  options->input = argv[optind];
  if (!options->info) options->output = argv[optind + 1];
  if (options->info) return kSuccess;

  if (!options->codec.empty()) {
    if (!options->to.empty() && formatNamed(options->to) != ZUM)
      return usageError("--codec writes a compressed ZUM file, not %s", options->to.c_str());
  } else if (options->to.empty()) {
    if (options->output == "-") return usageError("%s", "the standard output needs --to FORMAT");
    if (formatNamed(extensionOf(options->output)) == -1)
      return usageError("can not tell the format of '%s' from its extension; use --to FORMAT", options->output.c_str());
  }
  if (!options->codec.empty() && options->output == "-")
    return usageError("%s", "a compressed ZUM file can not be written to the standard output");
  return kSuccess;
}

int run(const Options& options) {
  if (options.quiet) setQuiet_DAXO();
  setExitHandler_DAXO(removeAllTemporaries);  // returns: the library's own ending follows

  Image* image = read_Image(options.input.c_str(), options.quiet ? 0 : 1);
  if (image == nullptr) {
    fprintf(stderr, "%s: could not read %s\n", kProgram, options.input.c_str());
    return kFailure;
  }
  if (options.info) {
    describe(image, options.input);
    delete_Image(image);
    return kSuccess;
  }

  const Codec* codec = options.codec.empty() ? nullptr : findCodec(options.codec);
  const int format = codec != nullptr ? ZUM
                     : resolvedFormat(formatNamed(options.to.empty() ? extensionOf(options.output) : options.to), image);

  if (codec == nullptr && !options.ask) {
    // The conversion's notices go to the standard output; when the picture goes there, they
    // go to the error stream instead.
    const bool toStandardOutput = options.output == "-";
    int savedOutput = -1;
    if (toStandardOutput) {
      fflush(stdout);
      savedOutput = dup(1);
      dup2(2, 1);
    }
    image = fitToFormat(image, format);
    if (toStandardOutput) {
      fflush(stdout);
      dup2(savedOutput, 1);
      close(savedOutput);
    }
    if (image == nullptr) return kFailure;
  }
  if (options.output == "-") return write(image, "-", format, options) ? kSuccess : kFailure;

  const std::string temporary = temporaryBeside(options.output);
  if (temporary.empty()) {
    fprintf(stderr, "%s: can not create a file beside %s: %s\n", kProgram, options.output.c_str(), std::strerror(errno));
    delete_Image(image);
    return kFailure;
  }
  const bool written = codec != nullptr ? writeCompressed(image, temporary, *codec, options)
                                        : write(image, temporary, format, options);
  const bool askedPnm = options.ask && (format <= PPM || isCodecFormat_DAXO(format));
  if (!written || (!askedPnm && !nonEmptyFile(temporary))) {
    fprintf(stderr, "%s: could not write %s\n", kProgram, options.output.c_str());
    removeAllTemporaries(0);
    return kFailure;
  }
  return settle(temporary, options.output, askedPnm) ? kSuccess : kFailure;
}

}  // namespace daxoconv
