// The DPC codec. Each band is coded line by line (rows, or columns for vertical scanning): the
// first pixel of every line is stored as it is, every further pixel as the difference between
// its prediction P(v) = (1 - rho) * mu + rho * v from the pixel before it and its value, the
// decoder rebuilding the pixel as prediction minus difference. mu is the mean of the last band,
// for every band: the means of the other bands are stored but take no part, and stored files
// rely on that. Method 1 predicts from the original previous pixel, method 2 from the rebuilt
// one, method 3 from the rebuilt one with differences quantised by a Lloyd-Max quantiser.
//
// Stream (32-bit little-endian integers and IEEE floats): "dpcm", rows, cols, bands, bits,
// vertical, clip, method, sigma, rho, the mean of every band, the first pixel of every line of
// every band (bytes), then the codes of every band and line. Codes are bits-wide two's
// complement numbers, eight to a group of `bits` bytes packed most significant bit first; each
// line starts a new group and fills its last one with zero codes. A line of a single pixel has
// no codes and so no group. With clipping each pixel is one code, limited to -s .. s - 1
// (s = 2^(bits - 1)); without, a difference is a chain of codes adding up to it, in which s - 1
// and -s announce that more codes follow.
//
// Rebuilt pixels are limited to 0..255, on both sides: a difference that overshoots at the ends
// of the grey scale (a quantised one, or one predicted from original pixels) would otherwise wrap
// around to the other end of the scale.
#include "codecs/dpc.h"
#include "codecs/interactive.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/messages.h"
#include "formats/formats.h"
#include "core/bitio.h"
#include "codecs/byte_codecs.h"
#include "core/cleanup.h"
#include "formats/format_module.h"
#include "core/limits.h"

namespace {

constexpr char kMagic[4] = {'d', 'p', 'c', 'm'};
constexpr const char* kWriteFailed = "cannot write the DPCM stream\n";
constexpr double kMaxSigma = 1000;

// Written by scripts/lloyd-max-laplacian: the Lloyd-Max quantisers of a unit-variance
// Laplacian source, positive output levels and positive thresholds t_1 ... t_(L-1).
constexpr double kLevels1[] = {
    0.707107,
};
constexpr double kLevels2[] = {
    0.419759, 1.833982,
};
constexpr double kThresholds2[] = {
    1.126875,
};
constexpr double kLevels3[] = {
    0.233410, 0.832995, 1.672530, 3.086762,
};
constexpr double kThresholds3[] = {
    0.533205, 1.252769, 2.379655,
};
constexpr double kLevels4[] = {
    0.124004, 0.404901, 0.728760, 1.111143, 1.577993, 2.177595,
    3.017139, 4.431372,
};
constexpr double kThresholds4[] = {
    0.264454, 0.566833, 0.919956, 1.344574, 1.877802, 2.597376,
    3.724266,
};
constexpr double kLevels5[] = {
    0.064083, 0.200493, 0.346278, 0.502819, 0.671830, 0.855467,
    1.056505, 1.278589, 1.526652, 1.807590, 2.131479, 2.513882,
    2.980743, 3.580351, 4.419897, 5.834131,
};
constexpr double kThresholds5[] = {
    0.132289, 0.273387, 0.424551, 0.587328, 0.763652, 0.955991,
    1.167553, 1.402627, 1.667128, 1.969543, 2.322689, 2.747322,
    3.280556, 4.000134, 5.127024,
};
constexpr double kLevels6[] = {
    0.032641, 0.099997, 0.169559, 0.241476, 0.315912, 0.393049,
    0.473088, 0.556256, 0.642807, 0.733025, 0.827237, 0.925810,
    1.029169, 1.137801, 1.252276, 1.373258, 1.501532, 1.638037,
    1.783903, 1.940513, 2.109581, 2.293265, 2.494340, 2.716453,
    2.964537, 3.245490, 3.569390, 3.951799, 4.418663, 5.018273,
    5.857820, 7.272054,
};
constexpr double kThresholds6[] = {
    0.066319, 0.134778, 0.205518, 0.278695, 0.354482, 0.433071,
    0.514675, 0.599534, 0.687919, 0.780135, 0.876528, 0.977494,
    1.083490, 1.195045, 1.312773, 1.437401, 1.569791, 1.710977,
    1.862216, 2.025055, 2.201432, 2.393811, 2.605406, 2.840504,
    3.105023, 3.407450, 3.760604, 4.185241, 4.718478, 5.438057,
    6.564947,
};
constexpr double kLevels7[] = {
    0.016564, 0.050217, 0.084412, 0.119165, 0.154495, 0.190420,
    0.226960, 0.264136, 0.301970, 0.340484, 0.379703, 0.419654,
    0.460362, 0.501857, 0.544170, 0.587333, 0.631380, 0.676348,
    0.722275, 0.769205, 0.817180, 0.866248, 0.916461, 0.967873,
    1.020542, 1.074532, 1.129911, 1.186752, 1.245135, 1.305146,
    1.366879, 1.430437, 1.495932, 1.563486, 1.633233, 1.705322,
    1.779918, 1.857201, 1.937375, 2.020665, 2.107327, 2.197645,
    2.291946, 2.390599, 2.494029, 2.602723, 2.717251, 2.838279,
    2.966592, 3.103130, 3.249023, 3.405656, 3.574742, 3.758440,
    3.959525, 4.181647, 4.429736, 4.710694, 5.034596, 5.417007,
    5.883872, 6.483482, 7.323029, 8.737263,
};
constexpr double kThresholds7[] = {
    0.033391, 0.067315, 0.101789, 0.136831, 0.172459, 0.208691,
    0.245549, 0.283054, 0.321228, 0.360095, 0.399680, 0.440010,
    0.481112, 0.523016, 0.565754, 0.609359, 0.653867, 0.699315,
    0.745744, 0.793196, 0.841718, 0.891359, 0.942172, 0.994213,
    1.047542, 1.102227, 1.158337, 1.215949, 1.275146, 1.336019,
    1.398665, 1.463191, 1.529716, 1.598366, 1.669285, 1.742627,
    1.818567, 1.897296, 1.979028, 2.064004, 2.152494, 2.244804,
    2.341282, 2.442323, 2.548385, 2.659996, 2.777774, 2.902445,
    3.034870, 3.176086, 3.327349, 3.490209, 3.666601, 3.858993,
    4.070596, 4.305702, 4.570225, 4.872655, 5.225812, 5.650450,
    6.183687, 6.903266, 8.030156,
};

struct UnitQuantiser {
  const double* levels;      // r_0 ... r_(L-1)
  const double* thresholds;  // t_1 ... t_(L-1)
};
constexpr UnitQuantiser kUnitQuantisers[8] = {
    {nullptr, nullptr},          {kLevels1, nullptr},         {kLevels2, kThresholds2}, {kLevels3, kThresholds3},
    {kLevels4, kThresholds4},    {kLevels5, kThresholds5},    {kLevels6, kThresholds6}, {kLevels7, kThresholds7},
};

// The integer quantiser for sigma: reconstruction levels R and decision levels D, the last 255.
struct Quantiser {
  int16_t R[64];
  int16_t D[64];
  int L;

  Quantiser(int bits, double sigma) : R{}, D{}, L(1 << (bits - 1)) {
    const UnitQuantiser& unit = kUnitQuantisers[bits];
    for (int i = 0; i < L; ++i) R[i] = static_cast<int16_t>(std::floor(sigma * unit.levels[i] + 0.5));
    for (int i = 0; i + 1 < L; ++i) D[i] = static_cast<int16_t>(std::floor(sigma * unit.thresholds[i] + 0.5));
    D[L - 1] = 255;
  }
  // The first index whose decision level is at least magnitude (0..255).
  int index(int magnitude) const {
    int i = 0;
    while (i < L - 1 && D[i] < magnitude) ++i;
    return i;
  }
};

struct Header {
  int32_t rows, cols, bands, bits, vertical, clip, method;
  float sigma, rho;
};

// What the encoder and the decoder compute alike.
struct Predictor {
  double rho, mu;
  double operator()(int previous) const { return (1.0 - rho) * mu + rho * previous; }
  // The integer part of P(v) + 0.5 for v in 0..255 (never negative).
  int rounded(int previous) const { return static_cast<int>((*this)(previous) + 0.5); }
};

// The integer part of value, limited to the grey scale.
int greyLevel(double value) {
  if (!(value > 0)) return 0;
  if (value >= 255) return 255;
  return static_cast<int>(value);
}

// Why a set of parameters can not be coded, or null when it can.
const char* parameterFault(const Header& h) {
  if (h.method < 1 || h.method > 3) return "the method must be 1, 2 or 3";
  if (h.vertical != 0 && h.vertical != 1) return "the scan direction must be 0 or 1";
  if (h.clip != 0 && h.clip != 1) return "the clip flag must be 0 or 1";
  if (h.bits < 1 || h.bits > 8) return "the bits per code must be 1 to 8";
  if (h.clip == 0 && h.bits < 2) return "without clipping the bits per code must be 2 to 8";
  if (!(h.rho >= 0 && h.rho <= 1)) return "the correlation factor must be 0 to 1";
  if (h.method == 3 && h.clip == 1) {
    if (h.bits > 7) return "the quantiser takes 1 to 7 bits per code";
    if (!(h.sigma > 0 && h.sigma <= kMaxSigma)) return "the standard deviation must be above 0 and at most 1000";
  }
  return nullptr;
}

uint32_t linesOf(const Header& h) { return static_cast<uint32_t>(h.vertical ? h.cols : h.rows); }
uint32_t lineLength(const Header& h) { return static_cast<uint32_t>(h.vertical ? h.rows : h.cols); }

bool putToOutput(void* context, unsigned char byte) {
  auto* out = static_cast<daxo::CodecOutput*>(context);
  out->byte(byte, kWriteFailed);
  return out->ok();
}

// Writes the codes of one line in whole groups of eight.
class GroupWriter {
 public:
  GroupWriter(daxo::CodecOutput& out, int bits) : bits_(daxo::ByteSink{putToOutput, &out}, daxo::BitOrder::MsbFirst), width_(bits) {}
  void put(int code) {
    bits_.put(static_cast<uint32_t>(code) & ((1u << width_) - 1), width_);
    ++inGroup_;
    if (inGroup_ == 8) inGroup_ = 0;
  }
  void endLine() {
    while (inGroup_ != 0) put(0);
  }

 private:
  daxo::BitWriter bits_;
  int width_;
  int inGroup_ = 0;
};

// A difference as a chain of codes adding up to it.
void putChain(GroupWriter& codes, int d, int s) {
  if (d >= 0) {
    for (; d >= s - 1; d -= s - 1) codes.put(s - 1);
  } else {
    for (; -d >= s; d += s) codes.put(-s);
  }
  codes.put(d);
}

int encode(Image* image, const char* path, const Header& header) {
  const char* who = "compressDPC";
  if (!daxo::encodableImage(image, who)) return -1;
  if (const char* fault = parameterFault(header)) {
    reportError_DAXO(who, "%s\n", fault);
    return -1;
  }
  const daxo::BytePlanes planes(image, who);
  if (!planes.ok()) return -1;
  Header h = header;
  h.rows = static_cast<int32_t>(planes.rows());
  h.cols = static_cast<int32_t>(planes.cols());
  h.bands = static_cast<int32_t>(planes.bands());
  daxo::CodecOutput out;
  if (!out.create(path, "wb")) {
    std::fprintf(stderr, "cannot open file: %s for writing\n", path != nullptr ? path : "(null)");
    return -1;
  }
  const size_t count = static_cast<size_t>(h.rows) * static_cast<size_t>(h.cols);
  for (char c : kMagic) out.byte(static_cast<unsigned char>(c), kWriteFailed);
  for (int32_t v : {h.rows, h.cols, h.bands, h.bits, h.vertical, h.clip, h.method}) out.le32(v, kWriteFailed);
  for (float f : {h.sigma, h.rho}) {
    int32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    out.le32(bits, kWriteFailed);
  }
  int32_t mean = 0;
  for (uint32_t k = 0; k < planes.bands(); ++k) {
    uint64_t sum = 0;
    for (size_t i = 0; i < count; ++i) sum += planes.band(k)[i];
    mean = static_cast<int32_t>(sum / count);
    out.le32(mean, kWriteFailed);
  }
  const uint32_t lines = linesOf(h), n = lineLength(h);
  // Pixel j of line l of a plane.
  const size_t lineStep = h.vertical ? 1 : static_cast<size_t>(h.cols);
  const size_t pixelStep = h.vertical ? static_cast<size_t>(h.cols) : 1;
  for (uint32_t k = 0; k < planes.bands(); ++k)
    for (uint32_t l = 0; l < lines; ++l) out.byte(planes.band(k)[l * lineStep], kWriteFailed);

  const Predictor P{h.rho, static_cast<double>(mean)};
  const int s = 1 << (h.bits - 1);
  const Quantiser quantiser(h.method == 3 ? h.bits : 1, h.method == 3 ? h.sigma : 1.0f);
  GroupWriter codes(out, h.bits);
  for (uint32_t k = 0; k < planes.bands() && out.ok(); ++k) {
    const unsigned char* plane = planes.band(k);
    for (uint32_t l = 0; l < lines; ++l) {
      const unsigned char* line = plane + l * lineStep;
      int b = line[0];  // the previous pixel as the predictor sees it
      for (uint32_t j = 1; j < n; ++j) {
        const int x = line[j * pixelStep];
        const int p = P.rounded(b);
        const int f = p - x;
        if (h.method == 3) {
          const int i = quantiser.index(f < 0 ? -f : f);
          codes.put(f < 0 ? -(i + 1) : i);
          const int q = f < 0 ? -quantiser.R[i] : quantiser.R[i];
          b = greyLevel(p - q);
          continue;
        }
        const int limited = f < -s ? -s : f > s - 1 ? s - 1 : f;
        if (h.clip)
          codes.put(limited);
        else
          putChain(codes, f, s);
        // Method 2 goes on from the pixel the decoder rebuilds, method 1 from the original.
        b = h.method == 2 ? (h.clip ? p - limited : x) : x;
      }
      codes.endLine();
    }
  }
  if (!out.close(who)) return -1;
  daxo::reportCompression(path, static_cast<uint64_t>(planes.bands()) * count, "\nCompression ratio 1 : %f\n");
  return 0;
}

// The codes of a stream, group by group.
class GroupReader {
 public:
  GroupReader(FILE* stream, int bits) : bits_(daxo::ByteSource::of(stream)), width_(bits) {}
  // The next code as a signed value; false when the stream ended.
  bool get(int* code) {
    uint32_t raw = 0;
    if (!bits_.get(width_, &raw)) return false;
    inGroup_ = (inGroup_ + 1) % 8;
    const int s = 1 << (width_ - 1);
    *code = raw & static_cast<uint32_t>(s) ? static_cast<int>(raw) - 2 * s : static_cast<int>(raw);
    return true;
  }
  // Drops the rest of the line's last group.
  bool endLine() {
    int ignored;
    while (inGroup_ != 0)
      if (!get(&ignored)) return false;
    return true;
  }

 private:
  daxo::BitReader bits_;
  int width_;
  int inGroup_ = 0;
};

}  // namespace

int compressDPC(Image* image, const char* path, double rho, int bits, int clip, int vertical, int method, double sigma) {
  Header header{0, 0, 0, bits, vertical, method == 3 ? 1 : clip, method, static_cast<float>(sigma),
                static_cast<float>(rho)};
  return daxo::consumed(image, encode(image, path, header));
}

Image* runDPC(Image* image) {
  double rho = 0, sigma = 0;
  long method = 0, bits = 0;
  int vertical = 0, clip = 0;
  {
    // The prompts end the program when the standard input ends: the image goes with it.
    daxo::CleanupGuard guard([image] {
      if (image != nullptr) delete_Image(image);
    });
    // Prompts are shown before the answer is read, also when the output is not a terminal.
    auto ask = [](const char* text) {
      std::fputs(text, stdout);
      std::fflush(stdout);
    };
    auto yes = [] {
      const int c = std::getc(stdin);
      for (int rest = c; rest != '\n' && rest != EOF;) rest = std::getc(stdin);  // the rest of the answer's line
      return c == 'y';
    };
    ask("Enter the normalized correlation factor\n (typically between 0.85 and 0.95):");
    rho = getFloat_DAXO(0, 1.0);
    ask("Do you want to scan in vertical direction(y/n)?:");
    vertical = yes() ? 1 : 0;
    ask("Which method do you want use during encoding?");
    ask("\n\t1) original value");
    ask("\n\t2) reconstructed value");
    ask("\n\t3) reconstructed value using Lloyd-Max Quantizers");
    ask("\nChoice:");
    method = getInt_DAXO(10, 1, 3);
    if (method == 3) {
      clip = 1;
      ask("Enter the number of bits used for each pixel(1-7):");
      bits = getInt_DAXO(10, 1, 7);
      ask("Enter the value for the standard deviation:");
      // The number at the start of the line; a line without one is asked again.
      for (;;) {
        char* line = getString_DAXO();
        if (line == nullptr) exit_DAXO(1);
        char* end = nullptr;
        sigma = std::strtod(line, &end);
        if (end == line) sigma = 0;
        std::free(line);
        if (sigma > 0 && sigma <= kMaxSigma) break;
        reportMsg_DAXO("runDPC", "the standard deviation must be above 0 and at most 1000; enter another value: ");
      }
    } else {
      ask("Do you want to clip to the maximum?(y/n):");
      if (yes()) {
        clip = 1;
        ask("Enter the number of bits used for each pixel(1-8):");
        bits = getInt_DAXO(10, 1, 8);
      } else {
        clip = 0;
        ask("Enter the number of bits used for each pixel(2-8):");
        bits = getInt_DAXO(10, 2, 8);
      }
    }
  }
  char* path = codecOutputName_DAXO("", DPC);
  if (path == nullptr) {
    reportError_DAXO("runDPC", "Unable to allocate memory.\n");
    if (image != nullptr) delete_Image(image);
    return nullptr;
  }
  Image* decoded = nullptr;
  if (compressDPC(image, path, rho, static_cast<int>(bits), clip, vertical, static_cast<int>(method), sigma) == 0)
    decoded = decompressFileDPC(path);
  std::free(path);
  return decoded;
}

Image* decompressFileDPC(const char* path) {
  return daxo::decodeFile(path, decompressDPC, "DPCM decompression:cannot open file for reading", stderr);
}

Image* decompressDPC(FILE* stream) {
  const char* who = "decompressDPC";
  if (!daxo::streamGiven(who, stream)) return nullptr;
  daxo::StreamReader in(stream);
  if (!daxo::readMagic(in, kMagic, sizeof kMagic, "Inappropriate image format\n", stderr)) return nullptr;
  Header h{};
  for (int32_t* v : {&h.rows, &h.cols, &h.bands, &h.bits, &h.vertical, &h.clip, &h.method})
    *v = static_cast<int32_t>(in.le32());
  for (float* f : {&h.sigma, &h.rho}) {
    const uint32_t bits = in.le32();
    std::memcpy(f, &bits, sizeof bits);
  }
  if (!in.ok()) {
    reportError_DAXO(who, "the stream ends inside its header\n");
    return nullptr;
  }
  if (const char* fault = parameterFault(h)) {
    reportError_DAXO(who, "%s\n", fault);
    return nullptr;
  }
  if (!daxo::checkDecodedPicture(who, h.rows, h.cols, h.bands, 1)) return nullptr;
  const uint32_t lines = linesOf(h), n = lineLength(h);
  const uint64_t bands = static_cast<uint64_t>(h.bands);
  // The means, the start values and at least one code per pixel after the first of each line.
  const uint64_t groups = bands * lines * ((n - 1 + 7) / 8);
  if (!daxo::fileHolds(who, "the DPCM stream", stream, 4 * bands + bands * lines + groups * static_cast<uint64_t>(h.bits)))
    return nullptr;
  Image* image = daxo::newDecodedImage(h.bands, h.rows, h.cols);
  if (image == nullptr) return nullptr;
  auto refuse = [&](const char* where) {
    reportError_DAXO(who, "the stream ends inside %s\n", where);
    delete_Image(image);
    return nullptr;
  };
  int32_t mean = 0;
  for (uint64_t k = 0; k < bands; ++k) mean = static_cast<int32_t>(in.le32());
  if (!in.ok()) return refuse("the band means");
  const size_t lineStep = h.vertical ? 1 : static_cast<size_t>(h.cols);
  const size_t pixelStep = h.vertical ? static_cast<size_t>(h.cols) : 1;
  for (uint32_t k = 0; k < image->bands; ++k)
    for (uint32_t l = 0; l < lines; ++l) image->image_ptr[k]->real_rows[0][l * lineStep] = in.u8();
  if (!in.ok()) return refuse("the start values");

  const Predictor P{h.rho, static_cast<double>(mean)};
  const int s = 1 << (h.bits - 1);
  const bool quantised = h.method == 3 && h.clip == 1;
  const Quantiser quantiser(quantised ? h.bits : 1, quantised ? h.sigma : 1.0f);
  GroupReader codes(stream, h.bits);
  for (uint32_t k = 0; k < image->bands; ++k) {
    unsigned char* plane = image->image_ptr[k]->real_rows[0];
    for (uint32_t l = 0; l < lines; ++l) {
      unsigned char* line = plane + l * lineStep;
      int previous = line[0];
      for (uint32_t j = 1; j < n; ++j) {
        int code = 0;
        if (!codes.get(&code)) return refuse("the codes");
        double e = 0;
        if (h.clip) {
          if (quantised) {
            const int index = code >= 0 ? code : -code - 1;
            e = code >= 0 ? quantiser.R[index] : -quantiser.R[index];
          } else {
            e = code;
          }
        } else {
          // A chain: its magnitudes add up, the first code gives the sign.
          const bool negative = code < 0;
          double magnitude = code < 0 ? -code : code;
          while (code == s - 1 || code == -s) {
            if (!codes.get(&code)) return refuse("the codes");
            magnitude += code < 0 ? -code : code;
          }
          e = negative ? -magnitude : magnitude;
        }
        previous = greyLevel(P(previous) - e + 0.5);
        line[j * pixelStep] = static_cast<unsigned char>(previous);
      }
      if (!codes.endLine()) return refuse("the codes");
    }
  }
  image->image_format = DPC;
  return image;
}

namespace daxo {
namespace {
// Predicting from the reconstructed values (method 2) with 4-bit codes that chain; the
// quantisers of method 3 always clip.
int encodeDPC(Image* image, const char* path, const CodecOptions& o) {
  const int method = optionOr(o.method, 2);
  const int clip = method == 3 ? 1 : optionOr(o.clip, 0);
  return compressDPC(image, path, o.rho >= 0 ? o.rho : 0.9, optionOr(o.bits, 4), clip, optionOr(o.vertical, 0),
                     method, o.sigma >= 0 ? o.sigma : 10.0);
}
}  // namespace

constexpr MagicRule kDpcMagic[] = {{.order = 19, .lead = "dpcm"}};
extern const FormatModule kDpcFormat{.name = "ZUM/DPC", .shortExtension = "dpc", .magic = kDpcMagic,
                                     .write = writeCodecAsPnm, .setup = setupCodecAsPnm,
                                     .decoder = decompressDPC, .encoder = encodeDPC};
}  // namespace daxo
