// The polyga program: its command line, the viewer it starts on the input picture, and the fixed
// chain of stages from the picture as read to "color.jpg".
//
// Options may follow the five positional arguments: --seed N (the search's generator starts from
// N, not from the time), --no-viewer, --svg FILE (the polygon also as a drawing; "-" the standard
// output, the report then going to the error stream), --exact (the least total error instead of
// the genetic search), --threads N (threads of the evaluation and of --exact; the machine's cores
// by default; the output is the same for every number), --edge (the outer border of the filled
// shape instead of its thinned skeleton) and --dense (each side's error summed over every contour
// pixel between its two vertices). Without them a run is what it always was.
//
// The input is a three-band colour picture, taken through its luminance, or a one-band gray or
// bilevel one, taken as it is (a bilevel picture of 0 and 1 has 0 for black).
//
// Exit status: 0 for a run that wrote "color.jpg", 1 when a stage yields nothing (unreadable
// input, a picture of neither one nor three bands, nothing to trace, no storage, a failed write),
// 2 for a command line that is short, names an unknown option or holds a value the search cannot
// work with (or a population the memory cannot hold).
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/resource.h>

#include <cerrno>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "formats/formats.h"
#include "polyga.h"
#include "search.h"
#include "thread_pool.h"

extern char** environ;

namespace {

constexpr const char* kViewerName = "zurez";
constexpr const char* kUsage =
    "usage:  polyga <vertices> <image> <generations> <population> <measure (0 or 1)> [--seed N] [--no-viewer] "
    "[--svg FILE] [--exact] [--threads N] [--edge] [--dense]\n";

constexpr unsigned int kMostThreads = 1024;

std::string viewerOverride;
bool viewerOverridden = false;

struct ImageDeleter {
  void operator()(Image* image) const { delete_Image(image); }
};
using ImageHandle = std::unique_ptr<Image, ImageDeleter>;

// A decimal integer as the command line gives it: leading blanks, a sign, then digits to the end.
// Anything else ("0x10", "12.5", "", a value beyond int) is a usage error that names the argument.
bool readNumber(const char* name, const char* text, int& value) {
  const char* digits = text;
  while (*digits == ' ' || *digits == '\t') ++digits;
  if (*digits == '+' || *digits == '-') ++digits;
  bool whole = *digits != '\0';
  for (const char* p = digits; *p != '\0'; ++p) whole &= std::isdigit(static_cast<unsigned char>(*p)) != 0;
  if (!whole) {
    fprintf(stderr, "polyga: %s must be a whole number (got \"%s\")\n", name, text);
    return false;
  }
  errno = 0;
  const long long number = std::strtoll(text, nullptr, 10);
  if (errno == ERANGE || number > INT_MAX || number < INT_MIN) {
    fprintf(stderr, "polyga: %s must be a whole number from %d to %d (got \"%s\")\n", name, INT_MIN, INT_MAX, text);
    return false;
  }
  value = static_cast<int>(number);
  return true;
}

// Bytes this process can still be given: the free memory of the machine, or less when its
// address space is limited.
unsigned long long memoryAtHand() {
  unsigned long long available = ULLONG_MAX;
  if (std::FILE* info = std::fopen("/proc/meminfo", "r")) {
    char line[256];
    unsigned long long kilobytes = 0;
    while (std::fgets(line, sizeof line, info) != nullptr)
      if (std::sscanf(line, "MemAvailable: %llu kB", &kilobytes) == 1) available = kilobytes * 1024;
    std::fclose(info);
  }
  if (available == ULLONG_MAX) {
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0) available = static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize);
  }
  struct rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    available = std::min<unsigned long long>(available, limit.rlim_cur);
  return available;
}

// A lower bound of what the search holds for a population of k-vertex polygons: the first
// population, and the next one beside it once a generation is bred, with a record, a chromosome
// (at least k genes) and k sides per individual, and the mating pools.
unsigned long long searchMemory(int k, int population, int generations) {
  constexpr unsigned long long kBlock = 16;  // what the allocator adds to each block
  const unsigned long long individual = 2 * sizeof(void*) + 2 * sizeof(float) + (static_cast<unsigned long long>(k) + 2 + kBlock) +
                                        (static_cast<unsigned long long>(k) * sizeof(Segment) + kBlock);
  return static_cast<unsigned long long>(population) * ((generations > 0 ? 2 : 1) * individual + sizeof(void*));
}

// An amount of memory for a message: megabytes, or gigabytes from 1 GB up.
std::string sizeText(unsigned long long bytes) {
  char text[64];
  if (bytes >= (1ull << 30))
    std::snprintf(text, sizeof text, "%.1f GB", bytes / 1073741824.0);
  else
    std::snprintf(text, sizeof text, "%.0f MB", bytes / 1048576.0);
  return text;
}

// The memory the search needs, refused when this machine cannot give it.
bool memoryWithinReach(int k, int population, int generations) {
  const unsigned long long needed = searchMemory(k, population, generations), available = memoryAtHand();
  if (needed <= available) return true;
  fprintf(stderr,
          "polyga: a population of %d polygons of %d vertices needs at least %s of memory, and only %s are at hand\n",
          population, k, sizeText(needed).c_str(), sizeText(available).c_str());
  return false;
}

// The viewer installed beside this program, when there is one.
std::string viewerBesideSelf() {
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return {};
  self[length] = '\0';
  std::string directory(self);
  const size_t slash = directory.rfind('/');
  if (slash == std::string::npos) return {};
  std::string candidate = directory.substr(0, slash + 1) + kViewerName;
  return access(candidate.c_str(), X_OK) == 0 ? candidate : std::string();
}

// Starts program (a path, or a name looked up on PATH) with path as its only argument and
// waits for it. Returns false when it could not be started.
bool runAndWait(const char* program, bool searchPath, const char* path) {
  char* arguments[] = {const_cast<char*>(kViewerName), const_cast<char*>(path), nullptr};
  pid_t child = 0;
  const int failed = searchPath ? posix_spawnp(&child, program, nullptr, nullptr, arguments, environ)
                                : posix_spawn(&child, program, nullptr, nullptr, arguments, environ);
  if (failed != 0) return false;
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return true;
}

bool refuse(const char* format, int value) {
  fprintf(stderr, format, value);
  return false;
}

// Checks the arguments that can be judged before the picture is traced.
bool argumentsInRange(int vertices, int generations, int population, int measure) {
  if (vertices < 1) return refuse("polyga: vertices must be at least 1 (got %d)\n", vertices);
  if (generations < 0) return refuse("polyga: generations must be 0 or more (got %d)\n", generations);
  if (population < 2) return refuse("polyga: population must be at least 2 (got %d)\n", population);
  if (measure != 0 && measure != 1)
    return refuse("polyga: measure must be 0 (least squares) or 1 (stepped arc) (got %d)\n", measure);
  return true;
}

// What the options after the five positional arguments ask for.
struct Options {
  bool seeded = false;
  unsigned int seed = 0;
  bool viewer = true;
  std::string svg;  // empty: no drawing
  bool exact = false;
  int threads = 0;  // 0: the machine's cores
  bool edge = false;
  bool dense = false;
};

// Says what is wrong with the options (format takes the offending argument), then the usage.
bool usageError(const char* format, const char* argument) {
  fprintf(stderr, format, argument);
  fputs(kUsage, stderr);
  return false;
}

// A seed: decimal digits only, within an unsigned int.
bool readSeed(const char* text, unsigned int& seed) {
  if (*text < '0' || *text > '9') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0' || value > UINT_MAX) return false;
  seed = static_cast<unsigned int>(value);
  return true;
}

bool readOptions(int argc, char** argv, Options& options) {
  for (int i = 6; i < argc; ++i) {
    const std::string option = argv[i];
    const bool takesValue = option == "--seed" || option == "--svg" || option == "--threads";
    if (takesValue && i + 1 >= argc) return usageError("polyga: %s needs a value\n", argv[i]);
    if (option == "--seed") {
      if (!readSeed(argv[++i], options.seed))
        return usageError("polyga: --seed needs a whole number from 0 to 4294967295 (got \"%s\")\n", argv[i]);
      options.seeded = true;
    } else if (option == "--svg") {
      options.svg = argv[++i];
      if (options.svg.empty()) return usageError("polyga: %s needs a file name\n", "--svg");
    } else if (option == "--no-viewer") {
      options.viewer = false;
    } else if (option == "--exact") {
      options.exact = true;
    } else if (option == "--dense") {
      options.dense = true;
    } else if (option == "--threads") {
      unsigned int threads = 0;
      if (!readSeed(argv[++i], threads) || threads < 1 || threads > kMostThreads)
        return usageError("polyga: --threads needs a whole number from 1 to 1024 (got \"%s\")\n", argv[i]);
      options.threads = static_cast<int>(threads);
    } else if (option == "--edge") {
      options.edge = true;
    } else {
      return usageError("polyga: unknown option \"%s\"\n", argv[i]);
    }
  }
  return true;
}

}  // namespace

void setViewer_Polyga(const char* program) {
  viewerOverridden = program != nullptr;
  viewerOverride = program != nullptr ? program : "";
}

void show_Image(const char* path) {
  // The viewer shares the console; what was printed so far comes first.
  fflush(stdout);
  fflush(stderr);
  if (viewerOverridden) {
    runAndWait(viewerOverride.c_str(), false, path);
    return;
  }
  const std::string beside = viewerBesideSelf();
  if (!beside.empty() && runAndWait(beside.c_str(), false, path)) return;
  runAndWait(kViewerName, true, path);
}

Image* init_Image(int show, const char* path) {
  Image* image = read_Image(path, 1);
  if (image == nullptr) {
    reportError_DAXO("init_Image", "no se puede leer el archivo imagen");
    return nullptr;
  }
  if (show == 1) show_Image(path);
  return image;
}

namespace {

// While it lives, what the program prints on the standard output goes to the error stream, so
// that the standard output carries the SVG drawing alone.
class OutputToErrorStream {
 public:
  OutputToErrorStream() {
    fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    if (saved_ >= 0) dup2(STDERR_FILENO, STDOUT_FILENO);
  }
  ~OutputToErrorStream() { restore(); }
  OutputToErrorStream(const OutputToErrorStream&) = delete;
  OutputToErrorStream& operator=(const OutputToErrorStream&) = delete;
  void restore() {
    if (saved_ < 0) return;
    fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    saved_ = -1;
  }

 private:
  int saved_ = -1;
};

// The one-band working picture: the luminance of a colour picture, a copy of a gray or bilevel
// one. A bilevel picture of 0 and 1 gets 255 for its 1s, so that 0 stays black.
Image* grayOf(Image* image) {
  if (image->bands != 1) return DAXOluminance(duplicate_Image(image));
  Image* gray = duplicate_Image(image);
  if (gray == nullptr) return nullptr;
  cast_Image(gray, DAXO_BYTE);
  Matrix* band = gray->image_ptr[0];
  if (band->data_type != DAXO_BYTE) return gray;  // refused by the threshold, which says why
  bool bilevel = gray->color_space == BINARY;
  unsigned char largest = 0;
  for (uint32_t r = 0; r < band->rows; ++r)
    for (uint32_t c = 0; c < band->cols; ++c) largest = std::max(largest, band->real_rows[r][c]);
  if (bilevel || largest == 1)
    for (uint32_t r = 0; r < band->rows; ++r)
      for (uint32_t c = 0; c < band->cols; ++c) band->real_rows[r][c] = band->real_rows[r][c] != 0 ? 255 : 0;
  return gray;
}

size_t blackPixels(const Image* image) {
  const Matrix* band = image->image_ptr[0];
  size_t count = 0;
  for (uint32_t r = 0; r < band->rows; ++r)
    for (uint32_t c = 0; c < band->cols; ++c) count += band->real_rows[r][c] == 0;
  return count;
}

}  // namespace

int run_Polyga(int argc, char** argv) {
  if (argc < 6) {
    fputs(kUsage, stderr);
    return 2;
  }
  Options options;
  if (!readOptions(argc, argv, options)) return 2;
  int generations = 0, population = 0, vertices = 0, measure = 0;
  if (!readNumber("generations", argv[3], generations) || !readNumber("population", argv[4], population) ||
      !readNumber("vertices", argv[1], vertices) || !readNumber("measure", argv[5], measure)) {
    fputs(kUsage, stderr);
    return 2;
  }
  // Refused before the picture is read, so that a mistyped number never opens the viewer.
  if (!argumentsInRange(vertices, generations, population, measure)) return 2;
  if (!options.exact && !memoryWithinReach(vertices, population, generations)) return 2;
  SearchRun run;
  if (options.seeded) seedRandom_Search(run, options.seed);
  run.threads = options.threads > 0 ? options.threads : hardwareThreads_Polyga();
  std::optional<OutputToErrorStream> svgOnStandardOutput;
  if (options.svg == "-") svgOnStandardOutput.emplace();

  ImageHandle image(init_Image(options.viewer ? 1 : 0, argv[2]));
  if (!image) return 1;
  cast_Image(image.get(), DAXO_BYTE);
  ImageHandle gray(grayOf(image.get()));
  if (!gray) return 1;
  cast_Image(gray.get(), DAXO_BYTE);
  if (threshold_Image(gray.get(), 128) == nullptr) return 1;
  cast_Image(gray.get(), DAXO_BYTE);
  const size_t dark = blackPixels(gray.get());

  std::optional<std::vector<Vertex>> contour;
  if (options.edge) {
    const std::optional<ChainCode> chain = trace_Border(gray.get());
    if (chain) contour = vertices_Chain(*chain);
  } else {
    // The shapes as they were before thinning: the one traced holds the first dark pixel.
    ImageHandle shapes(duplicate_Image(gray.get()));
    if (!shapes) return 1;
    if (thin_Image(gray.get(), 1) == nullptr) return 1;
    threshold_Image(gray.get(), 128);
    if (dark > 0 && blackPixels(gray.get()) == 0) {
      if (dark == 1)
        fprintf(stderr, "polyga: the picture has one black pixel and no usable contour\n");
      else
        fprintf(stderr,
                "polyga: the picture's %zu black pixels all lie on its outermost rows and columns, which thinning "
                "clears, so there is no usable contour\n",
                dark);
      return 1;
    }
    contour = find_Vertices(gray.get(), shapes.get());
  }
  if (!contour) return 1;
  if (vertex_count == 0) {
    if (dark == 1)
      fprintf(stderr, "polyga: the picture has one black pixel and no usable contour\n");
    else
      fprintf(stderr, "polyga: the traced %s has no usable vertex (it is a single dot)\n", options.edge ? "outline" : "skeleton");
    return 1;
  }
  if (static_cast<unsigned int>(vertices) > vertex_count) {
    fprintf(stderr, "polyga: vertices must be between 1 and %u, the vertex count of the traced contour (got %d)\n",
            vertex_count, vertices);
    return 2;
  }

  if (options.dense) useDense_Search(run, contour->data(), contour->size(), vertex_count);
  Segment* segments = options.exact ? exact_Polygon(run, contour->data(), vertices, measure)
                                    : search_Polygon(run, contour->data(), vertices, population, generations, measure);
  if (segments == nullptr) return 1;
  const std::vector<Segment> result(segments, segments + vertices);
  const std::vector<int> entries = lastEntries_Search(run);

  const uint32_t rows = gray->image_ptr[0]->rows, cols = gray->image_ptr[0]->cols;
  Image* rgb = rgb_Image(gray.get());
  if (rgb == nullptr) return 1;
  draw_Segments(rgb, result.data(), vertices);
  fflush(stdout);
  if (DAXOwriteimage(rgb, "color.jpg", 0, 0, JPG, 0) != 1) {
    delete_Image(rgb);  // not consumed when nothing was written
    return 1;
  }
  fflush(stdout);
  if (!options.svg.empty()) {
    float ise = 0.0f;  // the printed ISE: the sides' errors added in order
    for (const Segment& side : result) ise += side.error;
    if (svgOnStandardOutput) svgOnStandardOutput->restore();
    if (!write_Svg(options.svg.c_str(), rows, cols, *contour, result.data(), entries, measure, ise)) return 1;
  }
  return 0;
}
