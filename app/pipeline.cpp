// The polyga program: its command line, the viewer it starts on the input picture, and the fixed
// chain of stages from the picture as read to "color.jpg".
//
// Options may follow the five positional arguments: --seed N (the search's generator starts from
// N, not from the time), --no-viewer, --svg FILE (the polygon also as a drawing), --exact (the
// least total error instead of the genetic search) and --threads N (threads of the evaluation and
// of --exact; the machine's cores by default; the output is the same for every number). Without them a run is what it always was.
//
// Exit status: 0 for a run that wrote "color.jpg", 1 when a stage yields nothing (unreadable
// input, a picture without three bands, nothing to trace, no storage, a failed write), 2 for a
// command line that is short, names an unknown option or holds a value the search cannot work with.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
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
    "[--svg FILE] [--exact] [--threads N]\n";

constexpr unsigned int kMostThreads = 1024;

std::string viewerOverride;
bool viewerOverridden = false;

struct ImageDeleter {
  void operator()(Image* image) const { delete_Image(image); }
};
using ImageHandle = std::unique_ptr<Image, ImageDeleter>;

// A decimal integer as the command line gives it: leading blanks and a sign, digits up to the
// first other character, 0 when there is no number; values beyond int are limited to it.
int readNumber(const char* text) {
  errno = 0;
  const long value = std::strtol(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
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
    } else if (option == "--threads") {
      unsigned int threads = 0;
      if (!readSeed(argv[++i], threads) || threads < 1 || threads > kMostThreads)
        return usageError("polyga: --threads needs a whole number from 1 to 1024 (got \"%s\")\n", argv[i]);
      options.threads = static_cast<int>(threads);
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

int run_Polyga(int argc, char** argv) {
  if (argc < 6) {
    fputs(kUsage, stderr);
    return 2;
  }
  Options options;
  if (!readOptions(argc, argv, options)) return 2;
  const int generations = readNumber(argv[3]);
  const int population = readNumber(argv[4]);
  const int vertices = readNumber(argv[1]);
  const int measure = readNumber(argv[5]);
  // Refused before the picture is read, so that a mistyped number never opens the viewer.
  if (!argumentsInRange(vertices, generations, population, measure)) return 2;
  SearchRun run;
  if (options.seeded) seedRandom_Search(run, options.seed);
  run.threads = options.threads > 0 ? options.threads : hardwareThreads_Polyga();

  ImageHandle image(init_Image(options.viewer ? 1 : 0, argv[2]));
  if (!image) return 1;
  cast_Image(image.get(), DAXO_BYTE);
  ImageHandle gray(DAXOluminance(duplicate_Image(image.get())));
  if (!gray) return 1;
  cast_Image(gray.get(), DAXO_BYTE);
  if (threshold_Image(gray.get(), 128) == nullptr) return 1;
  cast_Image(gray.get(), DAXO_BYTE);
  if (thin_Image(gray.get(), 1) == nullptr) return 1;
  threshold_Image(gray.get(), 128);

  const std::optional<std::vector<Vertex>> contour = find_Vertices(gray.get());
  if (!contour) return 1;
  if (vertex_count == 0) {
    fprintf(stderr, "polyga: the traced skeleton has no usable vertex (it is a single dot)\n");
    return 1;
  }
  if (static_cast<unsigned int>(vertices) > vertex_count) {
    fprintf(stderr, "polyga: vertices must be between 1 and %u, the vertex count of the traced contour (got %d)\n",
            vertex_count, vertices);
    return 2;
  }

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
    if (!write_Svg(options.svg.c_str(), rows, cols, *contour, result.data(), entries, measure, ise)) return 1;
  }
  return 0;
}
