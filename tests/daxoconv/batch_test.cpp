// daxoconv's batch mode driven as a user drives it: every file to DIR/NAME.FORMAT, a failing
// file named and counted while the others are done, outputs that would collide refused, the
// usage errors, and the progress line only on a terminal.
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "daxoconv_run.h"

namespace formats_test {
namespace {

// Runs the daxoconv executable on small generated pictures in a scratch folder and checks exit
// status, error text and the files left behind. Most runs go through a shell with standard input
// and output on /dev/null, so errors are what comes back; the arguments are pasted in unquoted and
// split into words there. The progress line needs a terminal, so onTerminal starts the program on
// a pseudo-terminal instead and collects what it shows.
Result daxoconv(const std::string& arguments, const std::string& dir) {
  return runCatchingErrors("cd '" + dir + "' && '" + DAXOCONV_EXECUTABLE + "' " + arguments + " </dev/null >/dev/null", dir);
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class Batch : public ScratchDir {
 protected:
  // A 3 x 2 colour picture whose pixels depend on seed.
  void colourPicture(const std::string& name, unsigned char seed) {
    // P6 with 3 x 2 pixels of three one-byte samples needs 3 * 2 * 3 = 18 bytes after the header.
    Bytes bytes = bytesOf("P6\n3 2\n255\n");
    // The cast keeps the low byte: seed 12 and i = 17 give 372 + 221 = 593, stored as 81.
    for (int i = 0; i < 18; ++i) bytes.push_back(static_cast<unsigned char>(seed * 31 + i * 13));
    writeFile(file(name), bytes);
  }
};

TEST_F(Batch, ConvertsEveryFileAsASingleConversionWouldAndNamesTheOneThatFailed) {
  colourPicture("a.ppm", 1);
  colourPicture("b.ppm", 2);
  // The header promises 18 bytes but 5 follow. Good files come after it in the list, which shows
  // that the batch carries on.
  writeFile(file("broken.ppm"), "P6\n3 2\n255\nshort");
  // Only the last extension is replaced, so this becomes c.x.pgm.
  colourPicture("c.x.ppm", 3);
  const Result run = daxoconv("--to pgm --out-dir out --jobs 2 a.ppm broken.ppm b.ppm c.x.ppm", dir_);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_TRUE(contains(run.err, "daxoconv: broken.ppm: not converted")) << run.err;
  EXPECT_TRUE(contains(run.err, "daxoconv: 1 of 4 files were not converted")) << run.err;
  // The closing summary also contains "files", so the carriage return is what singles out a
  // progress line.
  EXPECT_FALSE(contains(run.err, "files\r")) << "no progress line off a terminal: " << run.err;
  // Nothing but the outputs in the new folder: no temporary file, nothing of the broken file.
  EXPECT_EQ(filesIn(file("out")), (std::vector<std::string>{"a.pgm", "b.pgm", "c.x.pgm"}));
  for (const char* name : {"a", "b", "c.x"}) {
    SCOPED_TRACE(name);
    const std::string single = std::string(name) + ".single.pgm";
    // Converting the same picture alone gives the reference that the batch output must equal byte
    // for byte.
    ASSERT_EQ(daxoconv(std::string("--quiet ") + name + ".ppm " + single, dir_).status, 0);
    EXPECT_EQ(readFile(file("out/" + std::string(name) + ".pgm")), readFile(file(single)));
  }
}

TEST_F(Batch, OutputsGoBesideTheirInputsWithTheNameOfTheFormatAsTheirExtension) {
  std::filesystem::create_directory(file("sub"));
  colourPicture("sub/one.ppm", 4);
  colourPicture("two.ppm", 5);
  colourPicture("three.ppm", 6);
  // The format is given in capitals, while the extensions expected below are in lower case.
  const Result run = daxoconv("--to TIFF sub/one.ppm two.ppm three.ppm", dir_);
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* name : {"sub/one.tiff", "two.tiff", "three.tiff"}) {
    const Bytes bytes = readFile(file(name));
    ASSERT_GE(bytes.size(), 4u) << name;
    // A TIFF file starts with its byte order mark, II or MM.
    EXPECT_TRUE(bytes[0] == 'I' || bytes[0] == 'M') << name;
  }
  // With two files and --to but neither --out-dir nor --jobs, the second is still the output of
  // the first, as it always was.
  ASSERT_EQ(daxoconv("--to pgm two.ppm picture.out", dir_).status, 0);
  // A binary PGM starts with P5, so the second byte shows that --to decided the format, not the
  // extension.
  EXPECT_EQ(readFile(file("picture.out")).at(1), '5');
  EXPECT_FALSE(std::filesystem::exists(file("two.pgm")));
}

TEST_F(Batch, RefusesOutputsThatWouldCollideOrReplaceTheirInput) {
  std::filesystem::create_directory(file("x"));
  std::filesystem::create_directory(file("y"));
  colourPicture("x/same.ppm", 6);
  colourPicture("y/same.ppm", 7);
  colourPicture("keep.ppm", 8);
  const Bytes keep = readFile(file("keep.ppm"));
  // x/same.ppm claims ./same.ppm first, so y/same.ppm is refused, and keep.ppm would land on
  // itself. That leaves one conversion and two refusals.
  const Result run = daxoconv("--quiet --to ppm --out-dir . x/same.ppm y/same.ppm keep.ppm", dir_);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_TRUE(contains(run.err, "y/same.ppm: not converted (its output ./same.ppm is already that of x/same.ppm)"))
      << run.err;
  EXPECT_TRUE(contains(run.err, "keep.ppm: not converted (its output would replace the file itself)")) << run.err;
  EXPECT_TRUE(contains(run.err, "2 of 3 files were not converted")) << run.err;
  // The surviving output must come from x, the first to claim the name, and not from y.
  EXPECT_EQ(readFile(file("same.ppm")), readFile(file("x/same.ppm")));
  EXPECT_EQ(readFile(file("keep.ppm")), keep);
}

TEST_F(Batch, UsageErrorsAndAnOutDirThatIsNoFolder) {
  colourPicture("a.ppm", 9);
  struct Case {
    const char* label;
    const char* arguments;
    const char* message;
  } cases[] = {
      {"no_format", "--out-dir out a.ppm", "--out-dir and --jobs convert files to the format of --to FORMAT"},
      {"no_files", "--to pgm --out-dir out", "missing operand"},
      {"standard_input", "--to pgm --out-dir out - a.ppm", "the standard input can not be part of a batch"},
      {"dialogue", "--ask --to pgm --out-dir out a.ppm", "--ask asks for one file's options"},
      {"info", "--info --jobs 2 a.ppm", "--info describes one file"},
      {"no_jobs", "--to pgm --jobs 0 a.ppm", "--jobs takes 1 to 4096, not '0'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Result run = daxoconv(c.arguments, dir_);
    // Status 2 marks a usage error, as opposed to 1 for files that could not be converted.
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_TRUE(contains(run.err, c.message)) << run.err;
  }
  // None of the refused calls may have created the output folder or a picture.
  EXPECT_EQ(filesIn(dir_), std::vector<std::string>{"a.ppm"});

  // Written after the listing above, which would otherwise include it. The arguments are valid
  // here, so the status is 1.
  writeFile(file("plain"), "a file");
  const Result run = daxoconv("--to pgm --out-dir plain a.ppm", dir_);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(contains(run.err, "plain is not a folder")) << run.err;
}

// Runs daxoconv with its error stream on a terminal; returns what the terminal showed.
std::string onTerminal(const std::string& dir, const std::vector<std::string>& arguments, int* status) {
  int terminal = -1;
  // The child gets the new terminal as its standard input, output and error; the parent reads the
  // other end.
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid == 0) {
    // _exit skips the exit handlers and buffers copied from the test program. 126 and 127 show up
    // as the status if the folder or the program can't be reached.
    if (chdir(dir.c_str()) != 0) _exit(126);
    std::vector<char*> argv{const_cast<char*>(DAXOCONV_EXECUTABLE)};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  std::string shown;
  char buffer[4096];
  ssize_t n;
  while ((n = read(terminal, buffer, sizeof buffer)) > 0) shown.append(buffer, static_cast<size_t>(n));
  // The output is read to its end before waiting, since a child blocked on a full terminal buffer
  // would never finish. On Linux that read ends with an error, not 0, once the child's side is
  // closed.
  close(terminal);
  int raw = 0;
  // A child that did not exit normally, such as one ended by a signal, is reported as -1.
  waitpid(pid, &raw, 0);
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return shown;
}

TEST_F(Batch, ShowsItsProgressOnATerminalUnlessQuiet) {
  colourPicture("a.ppm", 10);
  colourPicture("b.ppm", 11);
  colourPicture("c.ppm", 12);
  int status = -1;
  const std::string shown = onTerminal(dir_, {"--to", "pgm", "--out-dir", "out", "a.ppm", "b.ppm", "c.ppm"}, &status);
  EXPECT_EQ(status, 0) << shown;
  EXPECT_TRUE(contains(shown, "daxoconv: 0/3 files")) << shown;
  EXPECT_TRUE(contains(shown, "daxoconv: 3/3 files")) << shown;
  const std::string quiet =
      onTerminal(dir_, {"--quiet", "--to", "pgm", "--out-dir", "quiet", "a.ppm", "b.ppm", "c.ppm"}, &status);
  EXPECT_EQ(status, 0) << quiet;
  EXPECT_FALSE(contains(quiet, "files")) << quiet;
  // The outputs prove that the quiet run did its work and was not silent for lack of any.
  EXPECT_EQ(filesIn(file("quiet")), (std::vector<std::string>{"a.pgm", "b.pgm", "c.pgm"}));
}

}  // namespace
}  // namespace formats_test
