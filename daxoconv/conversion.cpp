// daxoconv's command line and conversion. The output is prepared by OutputFile (a temporary name
// beside it, renamed only when the write succeeded; devices and FIFOs written in place), so that
// a failure never leaves a half-written file under the output's name; codec files made on the
// way are removed in every case, also when the program is interrupted or the library ends it.
// Any error the library reports during a conversion makes it fail: a damaged input is not
// converted into a picture with zeros where its data were missing.
#include "conversion.h"

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "batch.h"
#include "codecs.h"
#include "daxo.h"
#include "output_file.h"
#include "stream.h"
#include "sample_range.h"

namespace daxoconv {
namespace {

constexpr const char* kProgram = "daxoconv";
constexpr const char* kProgramVersion = "1.1";

// Changes the letters A to Z and leaves other bytes alone, whatever the locale, so a UTF-8 name
// passes through intact.
std::string lowered(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The extension of a path's last component, without its dot; "" when it has none.
std::string extensionOf(const std::string& path) {
  // A dot ahead of the last slash belongs to a folder: "v1.2/scan" has no extension, while
  // "v1.2/scan.pgm" gives "pgm". A name that ends in a dot gives "" too, which formatNamed then
  // has to judge like any other name.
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

// The two lists come from the format modules at run time. Their order in the argument list must
// follow the text: the format names fill the first %s, the codec names the second.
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
      "  --planes MASK      bit planes to code, 1 to 255 (brc)\n"
      "  --rho R --bits N --clip N --vertical --method N --sigma S   (dpc)\n"
      "  --ask              the output format's console dialogue instead of the fixed options\n"
      "  --quality N        JPEG quality, 1 to 100 (75 by default)\n"
      "  --info             describe INPUT (format, colour space, bands, size, type, history)\n"
      "  --quiet            no notices or reports of the library or daxoconv (nor a batch's\n"
      "                     progress line); what explains a failure is still printed\n"
      "  --whole            hold the whole picture, also where the rows could go straight from\n"
      "                     INPUT to OUTPUT (PNM and JPEG files); the same bytes, more memory\n"
      "  --keep-values      write the samples as read (without it, samples of a smaller range,\n"
      "                     such as a maxval of 15 or a bilevel TIFF's 0 and 1, become 0 to 255)\n"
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

// The attribute lets the compiler check the arguments against the format, as it does for printf.
// It stands on a declaration of its own because GCC does not take it at this place in a
// definition.
int usageError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Returns kUsage so that a caller can report and leave in one statement. Fixed texts are passed
// through "%s", so a percent sign in them would not be read as a conversion.
int usageError(const char* format, ...) {
  fprintf(stderr, "%s: ", kProgram);
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
  fputc('\n', stderr);
  usage(stderr);
  return kUsage;
}

// usageError for callers that pass one detail.
int usageErrorWith(const char* format, const char* detail) { return usageError(format, detail); }

// Takes a decimal number that fills the whole text: "12x" fails because end stops at the x, ""
// because end does not move. The range is tested on the long before it is narrowed to int, so an
// overflowing value is refused rather than cut. On failure *value keeps what it had, so an unset
// option stays unset.
bool parseInt(const char* text, long lower, long upper, int* value) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < lower || v > upper) return false;
  *value = static_cast<int>(v);
  return true;
}

// Works as parseInt does, without a range: callers test theirs afterwards, when *value is already
// stored. The isfinite test is needed because strtod accepts "inf" and "nan" as numbers.
bool parseReal(const char* text, double* value) {
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text, &end);
  if (errno != 0 || end == text || *end != '\0' || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

// Tells whether a writer really left something behind. A device or FIFO gives false, so run asks
// this about temporary output files and not about outputs written in place.
bool nonEmptyFile(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0;
}

// Size and type are taken from the first band alone. The caller must have ended the redirection of
// the standard output first, or the description would land on the error stream.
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
  // Both streams are flushed before descriptor 2 is pointed at descriptor 1, and the error stream
  // again before it is put back. Without this, buffered text could come out at the wrong place or
  // out of order.
  fflush(stderr);
  const int savedError = dup(2);
  dup2(1, 2);
  // The flag is set for the one call and restored after it, so history_show runs with the same
  // setting whether or not --quiet was given.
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
  // With "pnm", a BINARY picture becomes PBM, an RGB one PPM, and one in any other colour space
  // PGM.
  if (format != kPnmByPicture) return format;
  return image->color_space == BINARY ? PBM : image->color_space == RGB ? PPM : PGM;
}

// The picture in the colour model the format holds: a colour picture becomes gray (and then
// halftoned for a bitmap) for the formats without colour, a gray one gets three equal bands for
// the formats that hold only colour. Consumes image; null after a message.
Image* fitToFormat(Image* image, int format) {
  const int support = formatSupport_DAXO(format);
  // Decided once, before any conversion. A colour picture that is made gray below therefore still
  // counts as colour, and is not spread into three equal bands again by the later test.
  const bool colour = image->color_space == RGB && image->bands >= 3;
  if (colour && (support & 4) == 0) {
    image = DAXOluminance(image);
    if (image == nullptr) return nullptr;
    image->color_space = GRAY_SCALE;
  }
  // Comes after the luminance step, so that a colour picture for PBM is halftoned from its gray
  // version. A picture that is already BINARY is left as it is.
  if (format == PBM && image->color_space != BINARY) {
    image = DAXOhalftone(image, 1, 255, 0.5f, 0, 0);
    if (image == nullptr) return nullptr;
    image->color_space = BINARY;
  }
  if (!colour && image->bands == 1 && (support & 3) == 0) {
    image = asThreeEqualBands(image);
    if (image == nullptr) return nullptr;
  }
  // Relies on PBM, PGM and PPM being the lowest format values. kPnmByPicture must have been
  // resolved before this: as -2 it would pass the test too and mark the picture RGB, whatever it
  // holds.
  if (format <= PPM) image->color_space = format == PBM ? BINARY : format == PGM ? GRAY_SCALE : RGB;
  return image;
}

// Writes image (consumed) to path as format; true on success.
bool write(Image* image, const std::string& path, int format, const Options& options) {
  const int verbose = options.quiet ? 0 : 1;
  // A quality below 0 means that none was given. A given one goes straight to the JPEG writer,
  // since the general call below has no argument for it.
  if (format == JPG && options.quality >= 0 && !options.ask)
    return jpg_compress(image, path.c_str(), options.quality, 0, 0, 0, verbose, nullptr) == 0;
  // Any result but 1 is a failure, after which the picture is still this function's to delete.
  if (DAXOwriteimage(image, path.c_str(), 0, options.ask ? 1 : 0, format, verbose) == 1) return true;
  delete_Image(image);
  return false;
}

// Encodes image with the codec and writes the compressed ZUM file at path.
bool writeCompressed(Image* image, const std::string& path, const Codec& codec, const Options& options) {
  // The encoder has to write under exactly this name, derived from the output path and the codec's
  // format, because the ZUM writer picks the payload up from there.
  char* codecFile = codecOutputName_DAXO(path.c_str(), codec.format);
  if (codecFile == nullptr) {
    delete_Image(image);
    return false;
  }
  const std::string codecPath = codecFile;
  std::free(codecFile);
  // Registered before the encoder creates the file, so that an interruption in the middle of
  // encoding still removes it.
  if (!temporaries::add(codecPath)) {
    delete_Image(image);
    return false;
  }
  // The encoder consumes its picture; the ZUM header is written from this copy.
  Image* header = duplicate_Image(image);
  // The order of the tests settles who owns image. If the copy failed, encode is not called and
  // image is deleted on the next line; if encode ran, it has consumed image whether it succeeded
  // or not. The size test catches an encoder that reports success but leaves no data.
  bool ok = header != nullptr && codec.encode(image, codecPath.c_str(), options) == 0 && nonEmptyFile(codecPath);
  if (header == nullptr) delete_Image(image);
  if (ok) {
    // The picture is marked with the codec's own format while the call below asks for ZUM: the two
    // together make it a compressed ZUM file.
    header->image_format = codec.format;
    ok = DAXOwriteimage(header, path.c_str(), 0, 0, ZUM, options.quiet ? 0 : 1) == 1;
    if (!ok) delete_Image(header);
  } else if (header != nullptr) {
    delete_Image(header);
  }
  // Removed after success and failure alike: the ZUM file has its own copy of the payload by now.
  temporaries::remove(codecPath);
  return ok;
}

}  // namespace

namespace {

// What a codec's options may be. Block sizes: the range the codec takes, and whether it takes
// powers of two only; a codec without blocks has none.
struct CodecRules {
  // Spelled in lower case, since rulesOf compares it exactly with the lowered value of --codec.
  const char* codec;
  // Both bounds are themselves allowed.
  int smallestBlock, largestBlock;
  bool powerOfTwoBlock;
};
constexpr CodecRules kCodecRules[] = {
    {"btc", 3, 65535, false}, {"btc2", 1, 65535, false}, {"btc3", 1, 65535, false}, {"zon", 2, 64, true},
    {"zon2", 2, 64, true},    {"vq", 1, 8, false},       {"fra", 2, 16, false},
};
// Null also stands for no codec at all, so --block without --codec is refused by the same test as
// --block with a codec that has no blocks.
const CodecRules* rulesOf(const std::string& codec) {
  for (const CodecRules& r : kCodecRules)
    if (codec == r.codec) return &r;
  return nullptr;
}

// v & (v - 1) clears the lowest set bit, which leaves 0 when there was just one: 16 & 15 is 0, but
// 12 & 11 is 8. Zero would pass that test, hence v > 0.
bool isPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

// Seventeen significant digits keep any two different doubles apart, while spellings of one value
// agree: "0.5" and "0.50" both give "0.5".
std::string realText(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// Sends what the library prints on the standard output to the error stream while it is active,
// so that an explanation it prints there stands next to daxoconv's own message.
class LibraryOutputToErrors {
 public:
  // A second call changes nothing, so the true standard output is not lost by saving the
  // redirected one over it. If dup fails, nothing is redirected and stop has nothing to undo. The
  // flush sends text printed earlier to where it was meant to go.
  void start() {
    if (saved_ >= 0) return;
    std::fflush(stdout);
    saved_ = dup(1);
    if (saved_ >= 0) dup2(2, 1);
  }
  // May be called again: run stops the redirection early on some paths and the destructor then
  // finds nothing to do. Text still buffered is flushed while descriptor 1 points at the error
  // stream, or it would end up in the output.
  void stop() {
    if (saved_ < 0) return;
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
    saved_ = -1;
  }
  ~LibraryOutputToErrors() { stop(); }

 private:
  int saved_ = -1;
};

// When the library ends the program (its fatal errors), daxoconv's own line follows its message.
std::string& failureLine() {
  // Allocated and not freed, so the string still exists when the exit handler reads it, even if
  // static objects have been destroyed by then.
  static auto* line = new std::string;
  return *line;
}
// Runs while the library ends the process, so run gets no chance to clean up after itself. The
// message depends on run having set failureLine for the step it is in; an ending with status 0
// stays silent.
void onLibraryExit(int status) {
  temporaries::removeAll();
  if (status != 0 && !failureLine().empty()) complain("%s", failureLine().c_str());
}

}  // namespace

// Works in two stages. The loop checks each option by itself and stores it; what depends on
// several options waits until all are known, so their order on the command line does not matter.
// *done becomes true when --help or --version has already done all there is to do.
int parseArguments(int argc, char** argv, Options* options, bool* done) {
  enum LongOnly {
    // The codes start above any character value, so none can be mistaken for the '?' or ':' that
    // getopt_long returns for errors.
    kTo = 256, kCodec, kBlock, kTolerance, kPlanes, kRho, kBits, kClip, kVertical, kMethod, kSigma,
    kAsk, kQuality, kInfo, kQuiet, kHelp, kVersion, kOutDir, kJobs, kWhole, kKeepValues,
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
      {"jobs", required_argument, nullptr, kJobs},       {"whole", no_argument, nullptr, kWhole},
      {"keep-values", no_argument, nullptr, kKeepValues},
      {nullptr, 0, nullptr, 0},
  };
  *done = false;
  // Silences getopt's own messages; usageError reports instead, with the usage after it.
  opterr = 0;
  optind = 1;
  // The value each option was given first, to refuse a repetition that says otherwise.
  std::vector<std::pair<std::string, std::string>> given;
  int option;
  // The index where the option being parsed begins. getopt_long moves optind past the option and
  // its value (from 1 to 3 for "--to pgm"), so the text as typed, which the messages quote, can be
  // reached only through an index kept from before.
  int current = optind;
  // "+": options end at the first operand, so that "-" stays an operand.
  while ((option = getopt_long(argc, argv, "+", kOptions, nullptr)) != -1) {
    const char* value = optarg;
    const char* argument = current < argc ? argv[current] : "";
    current = optind;
    if (option == '?' || option == ':') {
      // For an argument such as -x.pgm, which is more likely a file than an option, the message
      // shows how to name the file.
      if (argument[0] == '-' && argument[1] != '-')
        return usageError("'%s' is not an option; use ./%s or -- for a file whose name starts with -", argument,
                          argument);
      if (option == ':') return usageError("%s needs a value", argument);
      return usageError("unknown option '%s'", argument);
    }
    // The full name is looked up by its code because getopt_long accepts clear abbreviations:
    // "--qual 80" has to be recorded as "quality", or a repetition and the checks further down
    // would miss it.
    const struct option* parsed = nullptr;
    for (const struct option& o : kOptions)
      if (o.val == option) parsed = &o;
    const std::string name = parsed != nullptr && parsed->name != nullptr ? parsed->name : "";
    // The value as it counts: numbers by their value, names lowered.
    std::string canonical;
    bool ok = true;
    // Range errors name the option and what it takes.
    auto outOfRange = [&](const char* range) {
      return usageError("--%s takes %s, not '%s'", name.c_str(), range, value);
    };
    switch (option) {
      case kTo:
        options->to = value;
        // Compared with -1 and not with "below 0", because "pnm" is a valid name whose value is
        // -2.
        if (formatNamed(value) == -1) return usageError("unknown format '%s' for --to", value);
        canonical = lowered(value);
        break;
      case kCodec:
        options->codec = lowered(value);
        if (findCodec(options->codec) == nullptr) return usageError("unknown codec '%s' for --codec", value);
        canonical = options->codec;
        break;
      case kBlock:
        // This is the widest range of any codec. The codec's own limits are tested later in
        // applicable, since --codec may follow --block.
        if (!parseInt(value, 1, 65535, &options->block)) return outOfRange("a block size of at least 1");
        break;
      case kTolerance:
        if (!parseInt(value, 0, 255, &options->tolerance)) return outOfRange("0 to 255");
        break;
      case kPlanes:
        if (!parseInt(value, 1, 255, &options->planes)) return outOfRange("a plane mask of 1 to 255");
        break;
      case kRho:
        ok = parseReal(value, &options->rho) && options->rho >= 0 && options->rho <= 1;
        if (!ok) return outOfRange("0 to 1");
        canonical = realText(options->rho);
        break;
      case kBits:
        if (!parseInt(value, 1, 8, &options->bits)) return outOfRange("1 to 8");
        break;
      case kClip:
        if (!parseInt(value, 0, 1, &options->clip)) return outOfRange("0 or 1");
        break;
      case kVertical: options->vertical = 1; break;
      case kMethod:
        if (!parseInt(value, 1, 3, &options->method)) return outOfRange("1, 2 or 3");
        break;
      case kSigma:
        ok = parseReal(value, &options->sigma) && options->sigma > 0 && options->sigma <= 1000;
        if (!ok) return outOfRange("above 0 and at most 1000");
        canonical = realText(options->sigma);
        break;
      case kAsk: options->ask = true; break;
      case kQuality:
        if (!parseInt(value, 1, 100, &options->quality)) return outOfRange("1 to 100");
        break;
      case kInfo: options->info = true; break;
      case kQuiet: options->quiet = true; break;
      case kWhole: options->whole = true; break;
      case kOutDir:
        options->outDir = value;
        options->batch = true;
        // An empty outDir means the input's own folder to the batch, so an empty name given here
        // would quietly be taken as no --out-dir.
        if (*value == '\0') return usageError("%s", "--out-dir needs the name of a folder");
        canonical = value;
        break;
      case kJobs:
        // The upper limit equals the size of the batch's table of workers.
        if (!parseInt(value, 1, 4096, &options->jobs)) return outOfRange("1 to 4096");
        options->batch = true;
        break;
      case kKeepValues: options->keepValues = true; break;
      case kHelp:
        help();
        *done = true;
        return kSuccess;
      case kVersion:
        printf("%s %s\n", kProgram, kProgramVersion);
        *done = true;
        return kSuccess;
      default: return usageError("unknown option '%s'", argument);
    }
    // Numbers are compared by value, so "08" and "8" agree. The text has passed parseInt, so
    // strtol can not fail here. An option without a value keeps the empty string, and its
    // repetitions therefore agree.
    if (canonical.empty() && value != nullptr) canonical = std::to_string(std::strtol(value, nullptr, 10));
    bool seen = false;
    // "--to pgm --to PGM" passes because both were lowered, while "--to pgm --to pnm" is refused.
    // Repetitions that agree are recorded once.
    for (const auto& [n, v] : given)
      if (n == name) {
        seen = true;
        if (v != canonical)
          return usageError("--%s is given twice with different values ('%s' and '%s')", name.c_str(), v.c_str(),
                            canonical.c_str());
      }
    if (!seen) given.emplace_back(name, canonical);
  }
  // Asks whether the option was on the command line, not what value it has, so one given with its
  // default value is still refused where it does not apply.
  auto isGiven = [&given](const char* name) {
    for (const auto& g : given)
      if (g.first == name) return true;
    return false;
  };
  const int operands = argc - optind;
  // Options that do not apply to the output or codec chosen: kSuccess or the usage error.
  auto applicable = [&]() -> int {
    const std::string& codec = options->codec;
    const CodecRules* rules = rulesOf(codec);
    auto notFor = [](const char* option, const char* what) {
      return usageError("--%s applies to %s only", option, what);
    };
    if (isGiven("block")) {
      if (rules == nullptr) return notFor("block", "the codecs btc, btc2, btc3, zon, zon2, vq and fra");
      const int b = options->block;
      // For zon, a block of 32 passes and 48 fails: it lies within 2 to 64 but is not a power of
      // two.
      if (b < rules->smallestBlock || b > rules->largestBlock || (rules->powerOfTwoBlock && !isPowerOfTwo(b))) {
        const std::string range = std::string(rules->powerOfTwoBlock ? "a power of two from " : "") +
                                  std::to_string(rules->smallestBlock) + " to " + std::to_string(rules->largestBlock);
        return usageError("--block takes %s for %s, not %d", range.c_str(), codec.c_str(), b);
      }
    }
    if (isGiven("tolerance") && codec != "glr") return notFor("tolerance", "the codec glr");
    if (isGiven("planes") && codec != "brc") return notFor("planes", "the codec brc");
    for (const char* dpcOption : {"rho", "bits", "clip", "vertical", "method", "sigma"})
      if (isGiven(dpcOption) && codec != "dpc") return notFor(dpcOption, "the codec dpc");
    if (codec == "dpc") {
      // A method below 0 was not given and counts as 2, so --sigma needs an explicit --method 3.
      const int method = options->method >= 0 ? options->method : 2;
      if (isGiven("sigma") && method != 3) return notFor("sigma", "--method 3");
      if (method == 3 && options->clip == 0) return usageError("%s", "--method 3 always clips; --clip 0 does not apply to it");
      // The clipping that will be in force: method 3 forces it on, otherwise it is off unless
      // asked for. The limits on --bits follow from it: --bits 1 is refused alone but passes with
      // --clip 1, and --bits 8 is refused with method 3.
      const int clip = method == 3 ? 1 : options->clip >= 0 ? options->clip : 0;
      if (isGiven("bits")) {
        if (clip == 0 && options->bits < 2)
          return usageError("--bits takes 2 to 8 without clipping, not %d", options->bits);
        if (method == 3 && options->bits > 7) return usageError("--bits takes 1 to 7 with --method 3, not %d", options->bits);
      }
    }
    // A codec's output is ZUM whatever the name says. A batch has no output name here, but
    // checkBatch has by then insisted on --to or --codec, so the empty extension is not what
    // decides.
    const int format = !codec.empty() ? ZUM : formatNamed(options->to.empty() ? extensionOf(options->output) : options->to);
    if (isGiven("quality")) {
      if (format != JPG) return notFor("quality", "JPEG output");
      if (options->ask) return usageError("%s", "--quality does not apply to --ask: JPEG has no dialogue");
    }
    if (options->ask && !codec.empty()) return usageError("%s", "--ask does not apply to --codec: the codecs take their options here");
    return kSuccess;
  };
  // Two operands with --to stay INPUT and OUTPUT: "--to pgm a b" writes b. One operand, or three
  // and more, can only be a list of files. No operand at all goes to the batch as well, which
  // reports it as missing.
  if (!options->info && !options->to.empty() && operands != 2) options->batch = true;
  if (options->batch) {
    // The batch takes what is left of argv after the options. Its own objections come before those
    // of applicable.
    const int status = checkBatch(argc - optind, argv + optind, options, usageErrorWith);
    return status != kSuccess ? status : applicable();
  }
  const int wanted = options->info ? 1 : 2;
  if (operands != wanted) return usageError("%s", operands < wanted ? "missing operand" : "too many operands");
  options->input = argv[optind];
  if (!options->info) options->output = argv[optind + 1];
  if (options->input.empty()) return usageError("%s", "the input's name is empty");
  if (options->info) {
    // Of the other options, just --quiet is let through; anything that shapes an output is refused
    // rather than ignored.
    for (const auto& g : given)
      if (g.first != "info" && g.first != "quiet")
        return usageError("--%s does not apply to --info, which writes nothing", g.first.c_str());
    return kSuccess;
  }
  if (options->output.empty()) return usageError("%s", "the output's name is empty");

  if (!options->codec.empty()) {
    // "--to zum" may be given next to --codec, since it says the same. "pnm" is refused here, as
    // -2 is not ZUM.
    if (!options->to.empty() && formatNamed(options->to) != ZUM)
      return usageError("--codec writes a compressed ZUM file, not %s", options->to.c_str());
  } else if (options->to.empty()) {
    if (options->output == "-") return usageError("%s", "the standard output needs --to FORMAT");
    if (formatNamed(extensionOf(options->output)) == -1)
      return usageError("can not tell the format of '%s' from its extension; use --to FORMAT", options->output.c_str());
  }
  if (!options->codec.empty() && options->output == "-")
    return usageError("%s", "a compressed ZUM file can not be written to the standard output");
  if (const int status = applicable(); status != kSuccess) return status;

  return kSuccess;
}

// Prepares the output, then either streams the rows or reads, fits and writes the whole picture,
// and commits at the end, so the output's name gets its file as the last step. A batch calls this
// too, once in each worker process.
int run(const Options& options) {
  temporaries::removeOnSignals();
  setExitHandler_DAXO(onLibraryExit);  // returns: the library's own ending follows
  if (options.quiet) {
    setQuiet_DAXO();
    setNotices_DAXO(0);
  }
  const int verbose = options.quiet ? 0 : 1;

  // These tests give a plain reason for two common mistakes. When stat fails nothing is said,
  // because the read below reports it. A size of 0 counts for regular files alone: FIFOs and
  // devices may show it and still have data.
  if (options.input != "-") {
    struct stat status;
    if (stat(options.input.c_str(), &status) == 0) {
      if (S_ISDIR(status.st_mode)) {
        complain("can not read %s: it is a directory", options.input.c_str());
        return kFailure;
      }
      if (S_ISREG(status.st_mode) && status.st_size == 0) {
        complain("can not read %s: the file is empty", options.input.c_str());
        return kFailure;
      }
    }
  }

  LibraryOutputToErrors libraryOutput;
  // Starts before the library does any work, so what it prints can not mix with a picture sent to
  // the standard output.
  libraryOutput.start();
  // The output is prepared before the input is read: a path that can not be written is said at once.
  OutputFile output;
  if (!options.info && !output.open(options.output)) return kFailure;

  // Between formats whose rows stream, the picture goes a few rows at a time from the input to
  // the output's temporary file; anything else is read whole below.
  if (mayStream(options) && output.temporary()) {
    failureLine() = "could not convert " + options.input + " to " + output.shownName();
    // The library's count of errors runs on, so each stage notes it first and compares afterwards:
    // a difference means an error in that stage, even if the call reported success.
    const unsigned long errorsBeforeStream = errorsReported_DAXO();
    const Streamed streamed = streamConversion(
        options, formatNamed(options.to.empty() ? extensionOf(options.output) : options.to), output.writePath());
    if (streamed == Streamed::Done && errorsReported_DAXO() == errorsBeforeStream)
      return output.commit() ? kSuccess : kFailure;
    if (streamed == Streamed::Done) {
      // Every row went through, but the library reported an error on the way (a damaged input).
      complain("could not convert %s to %s: nothing written", options.input.c_str(), output.shownName().c_str());
      output.abort();
      return kFailure;
    }
    // Streamed::No falls through to the whole-picture path with the same prepared output. Any
    // other value here is a failure after the streaming was taken on, and it is not tried again.
    if (streamed != Streamed::No) {
      complain("could not write %s", output.shownName().c_str());
      output.abort();
      return kFailure;
    }
  }

  // Replaced at each stage, so that a fatal ending inside the library names the file being handled
  // at that moment.
  failureLine() = "could not read " + options.input;
  const unsigned long errorsBeforeRead = errorsReported_DAXO();
  Image* image = read_Image(options.input.c_str(), verbose);
  if (image == nullptr) {
    complain("could not read %s", options.input.c_str());
    return kFailure;
  }
  // A picture did come back, but with an error reported on the way, so parts of it may be missing;
  // it is dropped instead of converted.
  if (errorsReported_DAXO() != errorsBeforeRead) {
    delete_Image(image);
    complain("could not read %s: it is damaged or incomplete; nothing written", options.input.c_str());
    return kFailure;
  }
  if (options.info) {
    // The description is the program's result and belongs on the real standard output, so the
    // redirection ends first.
    libraryOutput.stop();
    describe(image, options.input);
    delete_Image(image);
    return kSuccess;
  }
  const int maxval = sampleMax_DAXO(image);

  const Codec* codec = options.codec.empty() ? nullptr : findCodec(options.codec);
  // Still the format as asked for: it may be kPnmByPicture, or the codec's own format where the
  // file itself will be ZUM. Both are settled three lines down, after the samples have been dealt
  // with.
  const int requested = codec != nullptr ? codec->format
                                         : formatNamed(options.to.empty() ? extensionOf(options.output) : options.to);
  showSamplesAsRead(image, maxval, requested, options);
  const int format = codec != nullptr ? ZUM : resolvedFormat(requested, image);

  failureLine() = "could not write " + output.shownName();
  const unsigned long errorsBeforeWrite = errorsReported_DAXO();
  // With a codec or a dialogue the picture goes on without this fitting. Both steps consume their
  // picture when they fail, so a null result leaves nothing to delete.
  if (codec == nullptr && !options.ask) {
    image = fitToFormat(image, format);
    if (image != nullptr && format == TIF) image = grayForTiff(image);
    if (image == nullptr) {
      complain("could not write %s", output.shownName().c_str());
      return kFailure;
    }
  }
  // A PNM dialogue writes beside the name it is given, with the extension of the kind chosen:
  // those names are temporary files from the start too.
  const bool askedPnm = options.ask && (format <= PPM || isCodecFormat_DAXO(format));
  std::vector<std::string> candidates;
  if (askedPnm && output.temporary())
    for (const char* ext : {".pbm", ".pgm", ".ppm"}) {
      char* candidate = replaceExtension_DAXO(output.writePath().c_str(), ext);
      if (candidate == nullptr) continue;
      // A candidate equal to the write path is left out because the output already looks after
      // that name. One that can not be registered is not watched for either.
      if (candidate != output.writePath() && temporaries::add(candidate)) candidates.push_back(candidate);
      std::free(candidate);
    }
  // From here on descriptor 1 has to be the real standard output, or the picture itself would be
  // sent to the error stream.
  if (output.toStandardOutput()) libraryOutput.stop();
  const bool written = codec != nullptr ? writeCompressed(image, output.writePath(), *codec, options)
                                        : write(image, output.writePath(), format, options);
  // Stays empty unless a dialogue wrote under one of the other names; the candidate that has data
  // is the one to commit, and the rest are dropped from the temporaries.
  std::string writtenPath;
  if (askedPnm)
    for (const std::string& candidate : candidates)
      if (nonEmptyFile(candidate)) writtenPath = candidate;
  for (const std::string& candidate : candidates)
    if (candidate != writtenPath) temporaries::remove(candidate);
  // An output written in place can not be judged by its size, so it counts as produced. After a
  // PNM dialogue, data under either the chosen kind's name or the prepared one will do.
  const bool producedFile = !output.temporary() || (askedPnm ? !writtenPath.empty() || nonEmptyFile(output.writePath())
                                                             : nonEmptyFile(output.writePath()));
  // Each test catches what the others miss: a writer that returns failure, one that reports an
  // error yet returns success, and one that claims success but leaves no file.
  if (!written || errorsReported_DAXO() != errorsBeforeWrite || !producedFile) {
    complain("could not write %s", output.shownName().c_str());
    if (!writtenPath.empty()) temporaries::remove(writtenPath);
    output.abort();
    return kFailure;
  }
  // The name is taken off the clean-up list before it is handed to commit, so that the clean-up no
  // longer counts it as its own.
  if (!writtenPath.empty()) temporaries::forget(writtenPath);
  return output.commit(writtenPath) ? kSuccess : kFailure;
}

}  // namespace daxoconv
