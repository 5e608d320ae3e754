// The polyga program as a whole: its command-line decisions, the viewer it starts, the printed
// report and the written "color.jpg". Most cases run the built executable in a scratch folder
// next to a stand-in viewer that records its arguments, so that no real window is ever waited
// for; the seeded cases call the pipeline in-process, where the generator can be seeded.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "polyga.h"
#include "search.h"

namespace {

namespace fs = std::filesystem;

// The bytes come back unchanged. A file that is missing or cannot be opened reads as an empty
// string rather than an error, so a test that needs the file compares it with text that is not
// empty or parses it.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces whatever the file held. The stream closes when the function returns, so the bytes are
// on hand for a program started afterwards. A failed write is not reported here.
void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A binary PPM: a dark ring (outer radius 15, inner 9) on a light ground, with its centre
// offset so that the picture is not symmetric.
std::string ringPpm(int rows = 40, int cols = 44) {
  std::string pixels;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      // With 40 rows the vertical middle is 19.5, but with 44 columns the horizontal one is 21.5,
      // so the centre at 22.0 lies half a pixel to the right. Row 19, column 12 is about 10.0 away
      // and is ink, while row 19, column 22 is 0.5 away and stays ground.
      const double d = std::hypot(r - 19.5, c - 22.0);
      const bool ink = d <= 15.0 && d >= 9.0;
      // The braces make a string of exactly three bytes, one each for red, green and blue, so a
      // row takes 3 * cols bytes with no padding.
      pixels += ink ? std::string{char(30), char(40), char(120)} : std::string{char(230), char(225), char(200)};
    }
  // The header names the width before the height, the reverse of the parameter order. The single
  // newline after 255 ends the header, and the samples start at the very next byte.
  return "P6\n" + std::to_string(cols) + " " + std::to_string(rows) + "\n255\n" + pixels;
}

// One value fills the three samples of a pixel, so the picture is a plain gray. The size is
// widened to size_t before multiplying; 8 rows by 8 columns give 192 sample bytes.
std::string uniformPpm(int rows, int cols, unsigned char value) {
  return "P6\n" + std::to_string(cols) + " " + std::to_string(rows) + "\n255\n" +
         std::string(static_cast<size_t>(rows) * cols * 3, static_cast<char>(value));
}

// Height and width from the first baseline or progressive frame header of a JPEG file.
bool jpegSize(const std::string& bytes, int& height, int& width) {
  // A JPEG file starts with the bytes FF D8. The casts are needed because plain char may be
  // signed, and 0xFF would then compare as -1.
  if (bytes.size() < 4 || static_cast<unsigned char>(bytes[0]) != 0xFF || static_cast<unsigned char>(bytes[1]) != 0xD8)
    return false;
  // Tries one offset after another instead of stepping by segment lengths. The bound i + 9 < size
  // keeps the furthest byte read, i + 8, inside the string.
  for (size_t i = 2; i + 9 < bytes.size(); ++i) {
    const auto marker = static_cast<unsigned char>(bytes[i + 1]);
    if (static_cast<unsigned char>(bytes[i]) == 0xFF && (marker == 0xC0 || marker == 0xC2)) {
      auto byteAt = [&](size_t k) { return static_cast<int>(static_cast<unsigned char>(bytes[k])); };
      // After the two marker bytes come a two-byte length and one byte of sample precision, so the
      // height starts at i + 5 and the width at i + 7. Both have the high byte first: bytes 0 and
      // 40 give 0 * 256 + 40 = 40.
      height = byteAt(i + 5) * 256 + byteAt(i + 6);
      width = byteAt(i + 7) * 256 + byteAt(i + 8);
      return true;
    }
  }
  // Reached when no frame header was found; height and width then keep the values the caller gave
  // them.
  return false;
}

// Lines of text, split at newlines.
std::vector<std::string> linesOf(const std::string& text) {
  // Empty lines inside the text are kept, which the check for the blank line before the ISE relies
  // on. A newline at the very end adds no extra empty line: "a\n\nb\n" gives "a", "" and "b".
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The recorder viewer: writes its argument count and each argument in brackets to
// viewer-args.txt in the current folder, then fails, which polyga must ignore.
constexpr const char* kRecorder =
    "#!/bin/sh\n"
    "{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } > viewer-args.txt\n"
    "exit 3\n";

// What one run left behind. The status stays -1 when the program could not be started or was ended
// by a signal, a value no normal exit status can take, so comparing with 0, 1 or 2 also catches
// those cases.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// A scratch folder holding a copy of the polyga executable; optionally a recorder viewer
// beside it. Runs happen with the folder's work/ subfolder as the current directory.
class Scratch {
 public:
  explicit Scratch(bool viewerBeside) {
    // mkdtemp writes the unique name over the X characters, so the pattern has to be a writable
    // array and not a pointer to a literal.
    char pattern[] = "/tmp/polyga-test-XXXXXX";
    root_ = mkdtemp(pattern);
    fs::create_directory(root_ / "bin");
    fs::create_directory(root_ / "work");
    // The program is copied so that each test decides what lies beside it: bin/ holds a viewer
    // only if the test puts one there, whatever the build folder contains.
    fs::copy_file(POLYGA_EXECUTABLE, root_ / "bin" / "polyga");
    fs::permissions(root_ / "bin" / "polyga", fs::perms::owner_all);
    if (viewerBeside) addRecorder(root_ / "bin");
  }
  // Takes the results and the captured output files with it, so anything a test wants to examine
  // must be read while the Scratch is alive.
  ~Scratch() { fs::remove_all(root_); }

  // Static, so that the recorder can also go into folders other than bin/, such as a folder on
  // PATH or the one of the in-process tests. Without the execute permission the script could not
  // be started as a program.
  static void addRecorder(const fs::path& folder) {
    writeFile(folder / "zurez", kRecorder);
    fs::permissions(folder / "zurez", fs::perms::owner_all);
  }

  fs::path root() const { return root_; }
  fs::path work() const { return root_ / "work"; }

  // Runs polyga with the arguments and only PATH in its environment.
  Outcome run(const std::vector<std::string>& arguments, const std::string& path = "/nonexistent") const {
    // The argument vector holds bare pointers into this string and into the caller's arguments.
    // Both outlive the spawn call, and the const_casts are there because posix_spawn takes char*
    // entries.
    const std::string program = (root_ / "bin" / "polyga").string();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The child inherits nothing else from the test's environment, hence no display setting
    // either. The default path names no real folder, so a viewer lookup through PATH finds nothing
    // unless a test passes a folder.
    const std::string pathVariable = "PATH=" + path;
    char* envp[] = {const_cast<char*>(pathVariable.c_str()), nullptr};
    // The captured streams go to the root and not to work/, apart from the files the program reads
    // and writes there. They are truncated at each run, so one Scratch can be used several times.
    const std::string outFile = (root_ / "stdout.txt").string(), errFile = (root_ / "stderr.txt").string();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input is empty, so a child that tried to read from it would get end of file and not
    // wait on the terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The child inherits the working directory, so the test process itself moves into work/ for
    // the spawn and back afterwards. The setting belongs to the whole process: two runs must not
    // overlap on different threads. The program and capture paths are absolute and do not depend
    // on it.
    const fs::path previous = fs::current_path();
    fs::current_path(work());
    pid_t child = 0;
    Outcome result;
    // posix_spawn returns 0 on success and an error number otherwise. On an error there is no
    // child to wait for, and the status keeps its -1.
    if (posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp) == 0) {
      int status = 0;
      waitpid(child, &status, 0);
      // waitpid delivers an encoded status, and the exit code can be taken from it only after a
      // normal exit.
      result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    fs::current_path(previous);
    posix_spawn_file_actions_destroy(&actions);
    // Read after the child has been waited for, so that its output is complete.
    result.out = readFile(outFile);
    result.err = readFile(errFile);
    return result;
  }

  // Judged by the file the recorder leaves, which stays for the life of the Scratch. After one run
  // that showed the picture this remains true, so a check that no viewer ran needs a Scratch where
  // none has run yet.
  bool viewerRan() const { return fs::exists(work() / "viewer-args.txt"); }
  std::string viewerArguments() const { return readFile(work() / "viewer-args.txt"); }
  // Tells only that something of that name exists, including a file from an earlier run or a
  // folder put there by the test. Tests that expect no result therefore start from a new Scratch.
  bool wroteResult() const { return fs::exists(work() / "color.jpg"); }

 private:
  fs::path root_;
};

TEST(PolygaRun, NormalRunPrintsTheStagesInOrderAndWritesColorJpg) {
  Scratch scratch(true);
  writeFile(scratch.work() / "ring.ppm", ringPpm());
  // These bytes have no JPEG signature, so jpegSize below fails unless the run really replaces the
  // file.
  writeFile(scratch.work() / "color.jpg", "an older result");
  const Outcome run = scratch.run({"4", "ring.ppm", "3", "10", "0"});
  // The recorder exits with 3, so a status of 0 here also shows that the viewer's failure does not
  // carry over to polyga.
  ASSERT_EQ(run.status, 0) << run.err;

  const std::vector<std::string> lines = linesOf(run.out);
  ASSERT_GE(lines.size(), 8u) << run.out;
  EXPECT_EQ(lines[0], "DAXOluminance: performing RGB -> luminance transform.");
  // rfind with position 0 looks at the start alone, which makes it a prefix test. The rest of the
  // line is left free.
  EXPECT_EQ(lines[1].rfind("iteration  1:\t 3) ", 0), 0u) << lines[1];
  // The number of thinning passes depends on the picture, so the later lines are found relative to
  // the first one that is not an iteration line.
  size_t i = 2;
  while (i < lines.size() && lines[i].rfind("iteration ", 0) == 0) ++i;
  // The checks below read up to lines[i + 5]; stopping here on a short report keeps them inside
  // the vector.
  ASSERT_LT(i + 5, lines.size());
  EXPECT_NE(lines[i].find(" thinned out of "), std::string::npos) << lines[i];
  EXPECT_EQ(lines[i + 1], "generacion: 1");
  EXPECT_EQ(lines[i + 2], "generacion: 2");
  EXPECT_EQ(lines[i + 3], "generacion: 3");
  EXPECT_EQ(lines[i + 4], "");
  // A real ISE is not negative, so -1 stays visible if the line cannot be parsed.
  float ise = -1.0f;
  EXPECT_EQ(std::sscanf(lines[i + 5].c_str(), "ISE: %f", &ise), 1) << lines[i + 5];
  EXPECT_GE(ise, 0.0f);
  EXPECT_EQ(run.out.find("Nuts"), std::string::npos);

  const std::string jpeg = readFile(scratch.work() / "color.jpg");
  int height = 0, width = 0;
  ASSERT_TRUE(jpegSize(jpeg, height, width)) << "color.jpg is not a JPEG file";
  EXPECT_EQ(height, 40);
  EXPECT_EQ(width, 44);
  EXPECT_EQ(scratch.viewerArguments(), "1\n[ring.ppm]\n");
}

TEST(PolygaRun, ZeroGenerationsReportTheFirstPopulationsBest) {
  Scratch scratch(true);
  writeFile(scratch.work() / "ring.ppm", ringPpm());
  const Outcome run = scratch.run({"5", "ring.ppm", "0", "6", "1"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The generation count is 0, so no generation line may appear, yet the ISE line and the picture
  // are still expected.
  EXPECT_EQ(run.out.find("generacion"), std::string::npos);
  EXPECT_NE(run.out.find("\nISE: "), std::string::npos);
  EXPECT_TRUE(scratch.wroteResult());
}

TEST(PolygaRun, ViewerGetsAnAwkwardPathAsOneArgument) {
  Scratch scratch(true);
  // The name holds blanks, a semicolon, a command substitution, quotes and a star. Put through a
  // shell it would fall into several words, and the touch would leave a file called hacked in
  // work/. The recorder's leading 1 and the name unchanged in brackets show that it arrived as one
  // argument.
  const std::string name = "my ring; $(touch hacked) 'x' * \"y\".ppm";
  writeFile(scratch.work() / name, ringPpm());
  const Outcome run = scratch.run({"3", name, "1", "4", "0"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(scratch.viewerArguments(), "1\n[" + name + "]\n");
  EXPECT_FALSE(fs::exists(scratch.work() / "hacked"));
}

TEST(PolygaRun, ViewerIsLookedUpOnPathWhenNotBesideTheProgram) {
  Scratch scratch(false);
  // The recorder goes outside bin/, so PATH is the one way to reach it, and run() passes exactly
  // this folder as PATH.
  fs::create_directory(scratch.root() / "tools");
  Scratch::addRecorder(scratch.root() / "tools");
  writeFile(scratch.work() / "ring.ppm", ringPpm());
  const Outcome run = scratch.run({"3", "ring.ppm", "1", "4", "0"}, (scratch.root() / "tools").string());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(scratch.viewerArguments(), "1\n[ring.ppm]\n");
}

TEST(PolygaRun, MissingViewerIsPassedOverSilently) {
  Scratch scratch(false);
  writeFile(scratch.work() / "ring.ppm", ringPpm());
  const Outcome run = scratch.run({"3", "ring.ppm", "1", "4", "0"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("zurez"), std::string::npos) << run.err;
  EXPECT_TRUE(scratch.wroteResult());
}

TEST(PolygaRun, ArgumentsOutOfRangeAreRefusedBeforeAnythingIsWritten) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
    bool viewerShown;  // the vertex count is only known once the picture is traced
  };
  // The messages are searched for inside the error output and need not be the whole of it. The
  // last one stops before the upper limit, because that number depends on the contour traced from
  // the picture.
  const Case cases[] = {
      {{"0", "ring.ppm", "3", "10", "0"}, "polyga: vertices must be at least 1 (got 0)\n", false},
      {{"-2", "ring.ppm", "3", "10", "0"}, "polyga: vertices must be at least 1 (got -2)\n", false},
      {{"4", "ring.ppm", "-1", "10", "0"}, "polyga: generations must be 0 or more (got -1)\n", false},
      {{"4", "ring.ppm", "3", "1", "0"}, "polyga: population must be at least 2 (got 1)\n", false},
      {{"4", "ring.ppm", "3", "10", "2"}, "polyga: measure must be 0 (least squares) or 1 (stepped arc) (got 2)\n",
       false},
      {{"100000", "ring.ppm", "3", "10", "1"}, "polyga: vertices must be between 1 and ", true},
  };
  for (const Case& c : cases) {
    // A new folder for each case, since viewerRan and wroteResult look at files that would
    // otherwise remain from the case before.
    Scratch scratch(true);
    writeFile(scratch.work() / "ring.ppm", ringPpm());
    const Outcome run = scratch.run(c.arguments);
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(scratch.wroteResult()) << c.message;
    EXPECT_EQ(scratch.viewerRan(), c.viewerShown) << c.message;
    EXPECT_EQ(run.out.find("generacion"), std::string::npos) << c.message;
  }
}

TEST(PolygaRun, NumbersAreWholeDecimalsOrUsageErrors) {
  // Leading blanks and a sign are taken; anything after the digits, or a value beyond int, is an
  // error naming the argument rather than a number read up to where it stops.
  Scratch scratch(true);
  writeFile(scratch.work() / "ring.ppm", ringPpm());
  // The vertices come with a blank and a plus sign, the generations with leading zeros and the
  // population with two blanks. The value 002 must mean two, so generation 2 is the last one
  // before the ISE.
  const Outcome good = scratch.run({" +3", "ring.ppm", "002", "  4", "0"});
  ASSERT_EQ(good.status, 0) << good.err;
  EXPECT_NE(good.out.find("generacion: 2\n\nISE: "), std::string::npos) << good.out;

  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"0x10", "ring.ppm", "3", "10", "0"}, "polyga: vertices must be a whole number (got \"0x10\")\n"},
      {{"4", "ring.ppm", "12.5", "10", "0"}, "polyga: generations must be a whole number (got \"12.5\")\n"},
      {{"4", "ring.ppm", "3", "", "0"}, "polyga: population must be a whole number (got \"\")\n"},
      {{"4", "ring.ppm", "3", "10", "0b"}, "polyga: measure must be a whole number (got \"0b\")\n"},
      {{"4", "ring.ppm", "3", "2147483648", "0"},
       "polyga: population must be a whole number from -2147483648 to 2147483647 (got \"2147483648\")\n"},
      {{"4", "ring.ppm", "-99999999999999999999", "10", "0"},
       "polyga: generations must be a whole number from -2147483648 to 2147483647 (got \"-99999999999999999999\")\n"},
  };
  for (const Case& c : cases) {
    const Outcome run = scratch.run(c.arguments);
    EXPECT_EQ(run.status, 2) << c.message;
    // The message has to come first in the error output, with the usage after it.
    EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
    EXPECT_NE(run.err.find("usage:  polyga"), std::string::npos) << run.err;
    // Nothing on the standard output means that the numbers were refused before the first stage
    // could print its notice.
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(scratch.viewerArguments(), "1\n[ring.ppm]\n");  // only the good run showed the picture
}

TEST(PolygaRun, APopulationBeyondTheMemoryAtHandIsRefusedAtTheStart) {
  Scratch scratch(true);
  writeFile(scratch.work() / "ring.ppm", ringPpm());
  // 2000000000 is below 2147483647, so it passes as a whole number and is stopped by the memory
  // check instead. The amounts in the message depend on the machine, so only the text around them
  // is compared.
  const Outcome run = scratch.run({"12", "ring.ppm", "1", "2000000000", "0"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err.rfind("polyga: a population of 2000000000 polygons of 12 vertices needs at least ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find(" GB of memory, and only "), std::string::npos) << run.err;
  EXPECT_FALSE(scratch.viewerRan());
  // --exact holds no population.
  const Outcome exact = scratch.run({"4", "ring.ppm", "1", "2000000000", "0", "--exact", "--no-viewer"});
  EXPECT_EQ(exact.status, 0) << exact.err;
}

TEST(PolygaRun, StagesThatYieldNothingEndWithStatusOne) {
  struct Case {
    const char* name;
    std::string file;  // written as input.ppm unless empty
    std::string message;
    bool viewerShown;
  };
  // The four cases stop at different points: the first at reading the file, before the viewer is
  // shown, and the others after it. An empty file field means that input.ppm is not created at
  // all.
  const Case cases[] = {
      {"unreadable", "", "<init_Image-error>: no se puede leer el archivo imagen\n", false},
      {"nothing dark", uniformPpm(8, 8, 250), "no black pixel", true},
      {"a single dot", [] {
         std::string ppm = uniformPpm(7, 7, 255);
         // The samples take the last 7 * 7 * 3 = 147 bytes, so size - 147 is where they start,
         // whatever the header's length. Row 3, column 3 lies (3 * 7 + 3) * 3 = 72 bytes further
         // on, the middle of the 7 by 7 picture.
         const size_t centre = ppm.size() - 7 * 7 * 3 + (3 * 7 + 3) * 3;
         ppm[centre] = ppm[centre + 1] = ppm[centre + 2] = 0;
         return ppm;
       }(),
       "polyga: the picture has one black pixel and no usable contour\n", true},
      {"one black pixel in all", "P6\n1 1\n255\n" + std::string(3, '\0'), "polyga: the picture has one black pixel and no usable contour\n",
       true},
  };
  for (const Case& c : cases) {
    Scratch scratch(true);
    if (!c.file.empty()) writeFile(scratch.work() / "input.ppm", c.file);
    const Outcome run = scratch.run({"3", "input.ppm", "2", "4", "0"});
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
    EXPECT_EQ(scratch.viewerRan(), c.viewerShown) << c.name;
    EXPECT_FALSE(scratch.wroteResult()) << c.name;
  }
}

TEST(PolygaRun, ResultThatCannotBeWrittenIsAFailure) {
  Scratch scratch(true);
  writeFile(scratch.work() / "ring.ppm", ringPpm());
  // A folder of that name cannot be opened for writing as a file. The test checks the status
  // alone, since wroteResult would be true because of the folder.
  fs::create_directory(scratch.work() / "color.jpg");  // in the way of the output file
  const Outcome run = scratch.run({"3", "ring.ppm", "1", "4", "0"});
  EXPECT_EQ(run.status, 1) << run.err;
}

TEST(PolygaRun, FewerThanFiveArgumentsPrintTheUsage) {
  // No argument at all, one, and four, the last being one short of the five required. The error
  // output is compared whole, so the usage line must stand alone.
  for (size_t count : {0u, 1u, 4u}) {
    Scratch scratch(true);
    std::vector<std::string> arguments(count, "3");
    const Outcome run = scratch.run(arguments);
    EXPECT_EQ(run.status, 2) << count;
    EXPECT_EQ(run.err,
              "usage:  polyga <vertices> <image> <generations> <population> <measure (0 or 1)> [--seed N] [--no-viewer] "
              "[--svg FILE] [--exact] [--threads N] [--edge] [--dense]\n")
        << count;
    EXPECT_FALSE(scratch.viewerRan());
  }
}

// The ISE a run printed, or -1.
float printedIse(const std::string& out) {
  // Searching from the end takes the last ISE line, and the leading newline ties the match to the
  // start of a line. Callers expect a value of at least 0, so -1 cannot pass for a measured error.
  const size_t at = out.rfind("\nISE: ");
  float ise = -1.0f;
  if (at == std::string::npos || std::sscanf(out.c_str() + at, "\nISE: %f", &ise) != 1) return -1.0f;
  return ise;
}

TEST(PolygaOptions, OneSeedGivesOneRunAndNoViewerStartsNone) {
  Scratch scratch(true);
  writeFile(scratch.work() / "ring.ppm", ringPpm());
  // Returns the printed text together with the bytes of color.jpg, which are read at once because
  // the next run in the same folder overwrites the file.
  auto runWith = [&](const char* seed) {
    const Outcome run = scratch.run({"5", "ring.ppm", "8", "12", "1", "--seed", seed, "--no-viewer"});
    EXPECT_EQ(run.status, 0) << run.err;
    return std::make_pair(run.out, readFile(scratch.work() / "color.jpg"));
  };
  const auto first = runWith("7"), again = runWith("7"), other = runWith("8");
  EXPECT_EQ(first.first, again.first);
  EXPECT_EQ(first.second, again.second);
  // Without this check the test would also pass if the seed had no effect and the runs always
  // agreed.
  EXPECT_NE(first.first, other.first);
  EXPECT_NE(first.first.find("generacion: 8\n\nISE: "), std::string::npos);
  // Has to come before the run that shows the picture, since that one leaves the recorder's file
  // behind.
  EXPECT_FALSE(scratch.viewerRan());
  // Options come in any order after the five arguments; the viewer is shown without --no-viewer.
  const Outcome shown = scratch.run({"5", "ring.ppm", "8", "12", "1", "--seed", "7"});
  EXPECT_EQ(shown.status, 0);
  EXPECT_EQ(shown.out, first.first);
  EXPECT_EQ(scratch.viewerArguments(), "1\n[ring.ppm]\n");
}

TEST(PolygaOptions, ExactPrintsTheOptimumWithoutGenerations) {
  Scratch scratch(false);
  writeFile(scratch.work() / "ring.ppm", ringPpm());
  // The exact result must not exceed what the seeded searches find under the same measure and
  // vertex count. Both sides are read back from printed figures, and a search without an ISE line
  // would count as -1 and fail the comparison.
  for (const char* measure : {"0", "1"}) {
    SCOPED_TRACE(testing::Message() << "measure " << measure);
    const Outcome exact = scratch.run({"6", "ring.ppm", "3", "10", measure, "--exact", "--no-viewer"});
    ASSERT_EQ(exact.status, 0) << exact.err;
    EXPECT_EQ(exact.out.find("generacion"), std::string::npos);
    EXPECT_TRUE(scratch.wroteResult());
    const float optimum = printedIse(exact.out);
    ASSERT_GE(optimum, 0.0f) << exact.out;
    for (const char* seed : {"1", "2"}) {
      const Outcome search = scratch.run({"6", "ring.ppm", "10", "12", measure, "--seed", seed, "--no-viewer"});
      ASSERT_EQ(search.status, 0);
      EXPECT_LE(optimum, printedIse(search.out)) << "seed " << seed;
    }
  }
}

TEST(PolygaOptions, SvgHoldsThePolygonOverThePicturesSize) {
  Scratch scratch(false);
  writeFile(scratch.work() / "ring.ppm", ringPpm());
  const Outcome run = scratch.run({"5", "ring.ppm", "4", "10", "0", "--svg", "polygon.svg", "--seed", "3", "--no-viewer"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string svg = readFile(scratch.work() / "polygon.svg");
  ASSERT_FALSE(svg.empty());
  EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u);
  // The width is the picture's 44 columns and the height its 40 rows, and the view box spans the
  // same area, so drawing units are pixels.
  EXPECT_NE(svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"44\" height=\"40\" viewBox=\"0 0 44 40\">"),
            std::string::npos);
  char title[96];
  // The title is rebuilt from the ISE on the standard output, so the drawing has to carry the same
  // figure the report printed, to the six decimals of %f.
  std::snprintf(title, sizeof title, "<title>polyga: k = 5, measure 0, ISE %f</title>", printedIse(run.out));
  EXPECT_NE(svg.find(title), std::string::npos) << svg;
  size_t squares = 0;
  // Each match moves the search on by one character, so every mark is counted once. The 5 in the
  // text is the side of a mark, while the 5 expected below is the vertex count passed to the run.
  for (size_t at = svg.find("width=\"5\" height=\"5\""); at != std::string::npos; at = svg.find("width=\"5\" height=\"5\"", at + 1))
    ++squares;
  EXPECT_EQ(squares, 5u);
  EXPECT_NE(svg.find("<polyline"), std::string::npos);
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
  // Where the tool is at hand, an XML parser reads it without complaint.
  if (std::system("xmllint --version >/dev/null 2>&1") == 0) {
    const std::string check = "xmllint --noout '" + (scratch.work() / "polygon.svg").string() + "'";
    EXPECT_EQ(std::system(check.c_str()), 0);
  }
  // A drawing that cannot be written fails the run, after color.jpg.
  const Outcome failed = scratch.run({"5", "ring.ppm", "4", "10", "0", "--svg", "no/such/folder/p.svg", "--no-viewer"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.err.find("polyga: cannot write the drawing to no/such/folder/p.svg"), std::string::npos) << failed.err;
}

TEST(PolygaOptions, UnknownOptionsAndMissingValuesAreUsageErrors) {
  const std::string usage =
      "usage:  polyga <vertices> <image> <generations> <population> <measure (0 or 1)> [--seed N] [--no-viewer] "
      "[--svg FILE] [--exact] [--threads N] [--edge] [--dense]\n";
  // The number cases sit at the edges of the ranges: -1 and 4294967296 are one step outside the
  // seed's range, 0 and 1025 one step outside that for threads. The value 2x starts with a valid
  // number but has a letter after it.
  struct Case {
    std::vector<std::string> options;
    std::string message;
  } cases[] = {
      {{"--bogus"}, "polyga: unknown option \"--bogus\"\n"},
      {{"--exact", "-x"}, "polyga: unknown option \"-x\"\n"},
      {{"--seed"}, "polyga: --seed needs a value\n"},
      {{"--no-viewer", "--svg"}, "polyga: --svg needs a value\n"},
      {{"--svg", ""}, "polyga: --svg needs a file name\n"},
      {{"--seed", "seven"}, "polyga: --seed needs a whole number from 0 to 4294967295 (got \"seven\")\n"},
      {{"--seed", "-1"}, "polyga: --seed needs a whole number from 0 to 4294967295 (got \"-1\")\n"},
      {{"--seed", "4294967296"}, "polyga: --seed needs a whole number from 0 to 4294967295 (got \"4294967296\")\n"},
      {{"--threads"}, "polyga: --threads needs a value\n"},
      {{"--threads", "0"}, "polyga: --threads needs a whole number from 1 to 1024 (got \"0\")\n"},
      {{"--threads", "1025"}, "polyga: --threads needs a whole number from 1 to 1024 (got \"1025\")\n"},
      {{"--threads", "2x"}, "polyga: --threads needs a whole number from 1 to 1024 (got \"2x\")\n"},
  };
  for (const Case& c : cases) {
    Scratch scratch(true);
    writeFile(scratch.work() / "ring.ppm", ringPpm());
    std::vector<std::string> arguments{"4", "ring.ppm", "3", "10", "0"};
    // The five arguments before the options are valid and the picture exists, so the refusal can
    // only come from the options.
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const Outcome run = scratch.run(arguments);
    EXPECT_EQ(run.status, 2) << c.message;
    // Compared whole: the message, then the usage, and nothing more.
    EXPECT_EQ(run.err, c.message + usage);
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(scratch.viewerRan()) << c.message;
    EXPECT_FALSE(scratch.wroteResult()) << c.message;
  }
}


// The ring in black and white as each kind of file: colour, gray, gray of 0 and 1, bitmap.
std::string ringPixels(int rows, int cols, bool (*ink)(int, int), const std::string& dark, const std::string& light) {
  // The two pixel values are strings, so one loop serves three-byte colour samples, single-byte
  // gray samples and the text digits of a plain bitmap.
  std::string pixels;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) pixels += ink(r, c) ? dark : light;
  return pixels;
}

// The same ring as ringPpm draws, here as a yes or no per pixel so that the files of each kind
// have identical ink.
bool ringInk(int r, int c) {
  const double d = std::hypot(r - 19.5, c - 22.0);
  return d <= 15.0 && d >= 9.0;
}

// The standard output of a run without the lines only a colour input prints.
std::string withoutLuminanceNotice(const std::string& out) {
  // Removes the notice only where it opens the output; any other text comes back unchanged.
  const std::string notice = "DAXOluminance: performing RGB -> luminance transform.\n";
  return out.rfind(notice, 0) == 0 ? out.substr(notice.size()) : out;
}

TEST(PolygaInput, OneBandPicturesAreTakenAsTheyAreAndAgreeWithTheirColourForm) {
  Scratch scratch(false);
  const int rows = 40, cols = 44;
  const std::string size = std::to_string(cols) + " " + std::to_string(rows) + "\n";
  // The zero bytes are built with a count because a literal "\0" converted to std::string would
  // end at its first character and be empty.
  writeFile(scratch.work() / "ring.ppm", "P6\n" + size + "255\n" + ringPixels(rows, cols, ringInk, std::string(3, '\0'), std::string(3, '\xff')));
  writeFile(scratch.work() / "ring.pgm", "P5\n" + size + "255\n" + ringPixels(rows, cols, ringInk, std::string(1, '\0'), "\xff"));
  // The header gives 1 as the largest value, so a sample of 1 is full white here, although it
  // would be nearly black under a maximum of 255.
  writeFile(scratch.work() / "ring-01.pgm", "P5\n" + size + "1\n" + ringPixels(rows, cols, ringInk, std::string(1, '\0'), "\x01"));
  // In a PBM file 1 stands for black, the opposite of the gray formats, so the ink is written as 1
  // and the ground as 0.
  writeFile(scratch.work() / "ring.pbm", "P1\n" + size + ringPixels(rows, cols, ringInk, "1 ", "0 "));
  // A bilevel TIFF, written by the library: read back, its samples are 0 and 1.
  Image* bitmap = new_Image(TIF, BINARY, 1, rows, cols, DAXO_BYTE, REAL);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) bitmap->image_ptr[0]->real_rows[r][c] = ringInk(r, c) ? 0 : 255;
  Image* gray = new_Image(JPG, GRAY_SCALE, 1, rows, cols, DAXO_BYTE, REAL);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) gray->image_ptr[0]->real_rows[r][c] = ringInk(r, c) ? 20 : 235;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  ASSERT_EQ(DAXOwriteimage(bitmap, (scratch.work() / "ring.tif").c_str(), 0, 0, TIF, 0), 1);
  ASSERT_EQ(DAXOwriteimage(gray, (scratch.work() / "ring.jpg").c_str(), 0, 0, JPG, 0), 1);
  testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();

  // The second entry is the place for the file name, which runOn fills in. The other arguments,
  // the seed among them, are the same for each file, so differences in the output can only come
  // from how the picture was read.
  const std::vector<std::string> arguments{"5", "", "6", "12", "0", "--seed", "7", "--no-viewer"};
  auto runOn = [&](const std::string& name) {
    std::vector<std::string> with = arguments;
    with[1] = name;
    const Outcome run = scratch.run(with);
    EXPECT_EQ(run.status, 0) << name << ": " << run.err;
    return std::make_pair(run.out, readFile(scratch.work() / "color.jpg"));
  };
  const auto colour = runOn("ring.ppm");
  ASSERT_EQ(colour.first.rfind("DAXOluminance: ", 0), 0u) << colour.first;
  EXPECT_GE(printedIse(colour.first), 0.0f);
  for (const char* name : {"ring.pgm", "ring-01.pgm", "ring.pbm", "ring.tif"}) {
    SCOPED_TRACE(name);
    const auto gray = runOn(name);
    // The gray output must match the colour run line for line once its luminance notice is taken
    // off.
    EXPECT_EQ(gray.first, withoutLuminanceNotice(colour.first));
    EXPECT_EQ(gray.second, colour.second) << "the same color.jpg";
  }
  // A gray JPEG is read as one band too; its compression may move a pixel or two of the edge.
  const auto jpeg = runOn("ring.jpg");
  EXPECT_EQ(jpeg.first.find("DAXOluminance"), std::string::npos);
  EXPECT_GE(printedIse(jpeg.first), 0.0f);
}

TEST(PolygaOptions, EdgeFollowsAFilledSilhouetteAndTheSvgCanGoToTheStandardOutput) {
  Scratch scratch(false);
  const int rows = 50, cols = 60;
  // A filled disc of radius 18 around row 24, column 31. Column 49 in row 24 is exactly 18 away
  // and still belongs to it; column 50 does not.
  auto disc = [](int r, int c) { return std::hypot(r - 24.0, c - 31.0) <= 18.0; };
  std::string pixels;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) pixels += disc(r, c) ? '\0' : '\xff';
  writeFile(scratch.work() / "disc.pgm", "P5\n60 50\n255\n" + pixels);
  // The dash sends the drawing to the standard output, and --edge has the silhouette followed
  // along its border.
  const Outcome run = scratch.run({"6", "disc.pgm", "3", "10", "0", "--edge", "--svg", "-", "--seed", "2", "--no-viewer"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The standard output holds the drawing alone; the report went to the error stream.
  ASSERT_EQ(run.out.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u) << run.out;
  EXPECT_EQ(run.out.substr(run.out.size() - 7), "</svg>\n");
  EXPECT_NE(run.err.find("generacion: 3\n\nISE: "), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("iteration"), std::string::npos) << "nothing is thinned";
  EXPECT_TRUE(scratch.wroteResult());
  // The contour runs along the disc's edge, not along its thinned middle.
  const size_t points = run.out.find("points=\"");
  ASSERT_NE(points, std::string::npos);
  // points=" is 8 characters long, so the list begins at points + 8 and runs to the next quotation
  // mark.
  std::istringstream list(run.out.substr(points + 8, run.out.find('"', points + 8) - points - 8));
  size_t count = 0;
  // Reads x,y pairs, with ignore(1) stepping over the comma. A drawn point is the pixel's index
  // plus 0.5, with x for the column and y for the row. The pixel at row 24, column 49 is drawn at
  // 49.5,24.5 and lies 18 from the centre, inside the accepted 16.5 to 18.5.
  for (double x = 0, y = 0; list >> x && list.ignore(1) && list >> y; ++count)
    EXPECT_NEAR(std::hypot(y - 0.5 - 24.0, x - 0.5 - 31.0), 17.5, 1.0) << x << "," << y;
  // If the list could not be parsed, the loop would end without checking a point; the count makes
  // that a failure.
  EXPECT_GE(count, 8u);
}

#ifdef ZUREZ_EXECUTABLE
TEST(PolygaRun, ViewerWithoutADisplaySaysSoAndPolygaGoesOn) {
  // The real viewer, with no display in its environment: one line, status 1, no window.
  Scratch scratch(false);
  fs::copy_file(ZUREZ_EXECUTABLE, scratch.root() / "bin" / "zurez");
  writeFile(scratch.work() / "ring.ppm", ringPpm());
  const std::string viewer = (scratch.root() / "bin" / "zurez").string();
  // env -i clears the environment, so no display setting from the machine running the tests
  // reaches the viewer. The redirections come after the cd and therefore write into work/.
  const std::string command = "cd '" + scratch.work().string() + "' && env -i PATH=/usr/bin:/bin '" + viewer +
                              "' ring.ppm >viewer-out.txt 2>viewer-err.txt";
  const int status = std::system(command.c_str());
  // std::system returns an encoded wait status, and the exit code means something only if the
  // shell ended normally.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(readFile(scratch.work() / "viewer-err.txt"), "zurez: no display to open a window on\n");
  EXPECT_EQ(readFile(scratch.work() / "viewer-out.txt"), "");

  // run() passes nothing but PATH, so the viewer started by polyga finds no display either. Its
  // message must show up in the captured error stream while polyga still finishes with 0 and
  // writes its result.
  const Outcome run = scratch.run({"3", "ring.ppm", "1", "4", "0"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("zurez: no display to open a window on\n"), std::string::npos) << run.err;
  EXPECT_TRUE(scratch.wroteResult());
}
#endif

TEST(PolygaRunDeathTest, UsageEndsTheProgramWithStatusTwo) {
  // The arguments are arrays because argv entries are char* and a string literal must not be
  // modified. The count of 3 passed below leaves out the closing null pointer.
  char program[] = "polyga", one[] = "12", two[] = "star.ppm";
  char* argv[] = {program, one, two, nullptr};
  // EXPECT_EXIT runs the statement in a child process, so the test survives the exit. Wrapping the
  // call in std::exit turns a returned status into an exit code, and both ways of ending are
  // covered.
  EXPECT_EXIT(std::exit(run_Polyga(3, argv)), testing::ExitedWithCode(2), "usage:  polyga <vertices> <image>");
}

// In-process runs, where the generator can be seeded: the viewer is replaced by a recorder.
class SeededRun : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/polyga-seeded-XXXXXX";
    folder_ = mkdtemp(pattern);
    Scratch::addRecorder(folder_);
    // The old folder is remembered before the change, because the working directory is shared by
    // the whole test process. The relative names used from here on, ring.ppm first, depend on the
    // new one.
    previous_ = fs::current_path();
    fs::current_path(folder_);
    writeFile("ring.ppm", ringPpm());
    setViewer_Polyga((folder_ / "zurez").c_str());
  }
  void TearDown() override {
    // The viewer setting outlives a single run, so it is cleared for the tests that follow. The
    // process also leaves the folder before it is deleted.
    setViewer_Polyga(nullptr);
    fs::current_path(previous_);
    fs::remove_all(folder_);
  }

  // Runs the pipeline with the seed and returns what it printed on the standard output.
  std::string runSeeded(unsigned int seed, std::vector<std::string> arguments, int* status) {
    // The list is the function's own copy, so adding the seed does not change the caller's.
    arguments.push_back("--seed");
    arguments.push_back(std::to_string(seed));
    // The pointers are collected only after the last push_back on arguments, since growing that
    // vector may move its strings and leave earlier pointers dangling. The null added at the end
    // is not part of the count passed on.
    std::vector<char*> argv{const_cast<char*>("polyga")};
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    *status = run_Polyga(static_cast<int>(argv.size() - 1), argv.data());
    // The error output is captured to keep it out of the test log and then dropped; callers judge
    // a run by its status and standard output.
    testing::internal::GetCapturedStderr();
    return testing::internal::GetCapturedStdout();
  }

  fs::path folder_;
  fs::path previous_;
};

TEST_F(SeededRun, SameSeedGivesTheSameRun) {
  for (const char* measure : {"0", "1"}) {
    int first = -1, second = -1;
    const std::string a = runSeeded(7, {"5", "ring.ppm", "6", "12", measure}, &first);
    const std::string jpegA = readFile("color.jpg");
    // With the first picture gone, the second read can only find what the second run wrote.
    fs::remove("color.jpg");
    const std::string b = runSeeded(7, {"5", "ring.ppm", "6", "12", measure}, &second);
    const std::string jpegB = readFile("color.jpg");
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(a, b) << "measure " << measure;
    EXPECT_EQ(jpegA, jpegB) << "measure " << measure;
    EXPECT_NE(a.find("generacion: 6\n\nISE: "), std::string::npos) << a;
    // Two runs in the same second would also agree if the seed were ignored for the time.
    int third = -1;
    EXPECT_NE(runSeeded(8, {"5", "ring.ppm", "6", "12", measure}, &third), a) << "measure " << measure;
    int height = 0, width = 0;
    ASSERT_TRUE(jpegSize(jpegB, height, width));
    EXPECT_EQ(height, 40);
    EXPECT_EQ(width, 44);
  }
  EXPECT_EQ(readFile(folder_ / "viewer-args.txt"), "1\n[ring.ppm]\n");
}

TEST_F(SeededRun, EveryNumberOfThreadsPrintsAndWritesTheSameBytes) {
  // The search (both measures) and the exact optimum on 1, 2 and 7 threads: the same lines, the
  // same color.jpg and the same drawing.
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
  } cases[] = {
      {"search, least squares", {"7", "ring.ppm", "12", "40", "0"}},
      {"search, stepped", {"6", "ring.ppm", "8", "30", "1"}},
      {"exact", {"7", "ring.ppm", "1", "2", "0", "--exact"}},
  };
  for (const Case& c : cases) {
    // These hold the output of the single-thread run, the first in the list, and the runs on 2 and
    // 7 threads are compared with it.
    std::string printed, jpeg, svg;
    for (const char* threads : {"1", "2", "7"}) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << threads << " threads");
      std::vector<std::string> arguments = c.arguments;
      // The thread count goes last so that it directly follows --threads, just as run.svg follows
      // --svg.
      for (const char* option : {"--no-viewer", "--svg", "run.svg", "--threads", threads}) arguments.push_back(option);
      int status = -1;
      const std::string out = runSeeded(5, arguments, &status);
      ASSERT_EQ(status, 0);
      // An empty text marks the first round. It stores its results as the reference and checks
      // that a real report was printed, since three equal but empty outputs would prove nothing.
      if (printed.empty()) {
        printed = out, jpeg = readFile("color.jpg"), svg = readFile("run.svg");
        ASSERT_NE(printed.find("\nISE: "), std::string::npos);
        continue;
      }
      EXPECT_EQ(out, printed);
      EXPECT_EQ(readFile("color.jpg"), jpeg);
      EXPECT_EQ(readFile("run.svg"), svg);
    }
  }
}

TEST_F(SeededRun, DenseMeasuresThePrintedAndDrawnErrorOverEveryPixel) {
  // The same seeded search and the exact optimum with and without --dense: the error measured over
  // every pixel is another figure, and the drawing's title carries the printed one.
  for (const char* exact : {"", "--exact"}) {
    // Index 0 holds the figure printed without --dense and index 1 the one with it, kept as text
    // so that they are compared exactly as printed.
    std::string ise[2];
    for (int dense = 0; dense < 2; ++dense) {
      SCOPED_TRACE(testing::Message() << exact << (dense ? " --dense" : ""));
      std::vector<std::string> arguments{"6", "ring.ppm", "10", "30", "0", "--no-viewer", "--svg", "run.svg"};
      if (*exact) arguments.push_back(exact);
      if (dense) arguments.push_back("--dense");
      int status = -1;
      const std::string out = runSeeded(2, arguments, &status);
      ASSERT_EQ(status, 0);
      const size_t at = out.find("\nISE: ");
      ASSERT_NE(at, std::string::npos);
      // "\nISE: " is 6 characters, so the figure starts at at + 6, and the search for the line's
      // end starts at at + 1 to pass the newline already matched. In "\nISE: 1.5\n" with at = 0
      // the end is at 9, and 9 - 0 - 6 = 3 characters remain.
      ise[dense] = out.substr(at + 6, out.find('\n', at + 1) - at - 6);
      EXPECT_NE(readFile("run.svg").find("ISE " + ise[dense] + "</title>"), std::string::npos) << ise[dense];
    }
    EXPECT_NE(ise[0], ise[1]);
  }
}

TEST_F(SeededRun, ResultPaintsThePolygonOverTheSkeleton) {
  int status = -1;
  runSeeded(3, {"6", "ring.ppm", "4", "10", "0"}, &status);
  ASSERT_EQ(status, 0);
  // Decoding the result is the JPEG reader's job: read it back and look for red vertex marks
  // and a gray skeleton on white.
  Image* result = read_Image("color.jpg", 0);
  ASSERT_NE(result, nullptr);
  // Checked before the loop, which reads the second and third bands.
  ASSERT_EQ(result->bands, 3u);
  int reddish = 0, dark = 0;
  for (uint32_t r = 0; r < result->image_ptr[0]->rows; ++r)
    for (uint32_t c = 0; c < result->image_ptr[0]->cols; ++c) {
      const int red = result->image_ptr[0]->real_rows[r][c], green = result->image_ptr[1]->real_rows[r][c],
                blue = result->image_ptr[2]->real_rows[r][c];
      // Each comparison adds 1 or 0 to the count. The limits are loose because JPEG compression
      // shifts colours: 200, 60, 50 still counts as red and 40, 40, 40 as dark. No pixel can count
      // as both, since red would have to be above 180 and below 80.
      reddish += red > 180 && green < 90 && blue < 90;
      dark += red < 80 && green < 80 && blue < 80;
    }
  EXPECT_GT(reddish, 10);
  EXPECT_GT(dark, 10);
  delete_Image(result);
}

TEST(ShowImage, RunsTheGivenViewerAndReturnsWhateverItsOutcome) {
  char pattern[] = "/tmp/polyga-show-XXXXXX";
  const fs::path folder = mkdtemp(pattern);
  Scratch::addRecorder(folder);
  const fs::path previous = fs::current_path();
  // The recorder writes viewer-args.txt into the current folder, which the viewer takes over from
  // this process.
  fs::current_path(folder);
  setViewer_Polyga((folder / "zurez").c_str());
  // The leading dash could be mistaken for an option and the newline for the end of a name. The
  // recorder prints the argument as it is, so the line break appears inside the brackets and the
  // count must still be 1.
  show_Image("-starts with a dash and has\na newline");
  EXPECT_EQ(readFile("viewer-args.txt"), "1\n[-starts with a dash and has\na newline]\n");
  setViewer_Polyga((folder / "no-such-viewer").c_str());
  show_Image("x.ppm");  // cannot be started: returns quietly
  // The setting and the working directory are put back before the folder goes, so later tests do
  // not start from a deleted place.
  setViewer_Polyga(nullptr);
  fs::current_path(previous);
  fs::remove_all(folder);
}

}  // namespace
