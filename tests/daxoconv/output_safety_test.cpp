// daxoconv and the user's files: what each kind of output path becomes (new and existing files,
// modes, links, FIFOs, devices, directories, files the user may not write), interruptions that
// must leave no temporary file, the user's name in messages and file contents, the checks of
// options when they are parsed, and which stream says what (with and without --quiet).
//
// Devices are made with mknod inside the test's own folder, which needs root: those rows are
// skipped (and say so) elsewhere. The file of another user is played, as root, by running
// daxoconv as the user "nobody" (uid 65534); without root, by a file without write permission.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "helpers.h"

namespace formats_test {
namespace {

struct Result {
  int status = -1;  // exit status; -1 when ended by a signal
  int signal = 0;   // the signal that ended it, or 0
  std::string out;
  std::string err;
};

std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A daxoconv child with its standard streams in files of dir (the input from a pipe the test
// holds when feed is true, else from /dev/null); run as uid when it is not -1.
struct Child {
  pid_t pid = -1;
  int input = -1;  // the writing end of the child's standard input, when fed
  std::string outPath, errPath;

  Child(const std::vector<std::string>& arguments, const std::string& dir, bool feed = false, int uid = -1) {
    outPath = dir + "/.child-out";
    errPath = dir + "/.child-err";
    int fds[2] = {-1, -1};
    if (feed && pipe(fds) != 0) return;
    pid = fork();
    if (pid == 0) {
      const int in = feed ? fds[0] : open("/dev/null", O_RDONLY);
      dup2(in, 0);
      const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, 1);
      dup2(err, 2);
      if (feed) close(fds[1]);
      if (uid != -1 && (setgid(static_cast<gid_t>(uid)) != 0 || setuid(static_cast<uid_t>(uid)) != 0)) _exit(99);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(DAXOCONV_EXECUTABLE));
      for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      // A test runner that ignores a signal must not hand that on.
      for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(s, SIG_DFL);
      execv(argv[0], argv.data());
      _exit(98);
    }
    if (feed) {
      close(fds[0]);
      input = fds[1];
    }
  }
  void feed(const std::string& bytes) const { (void)!write(input, bytes.data(), bytes.size()); }
  Result wait() {
    if (input >= 0) close(input);
    input = -1;
    Result r;
    int raw = 0;
    waitpid(pid, &raw, 0);
    if (WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) r.signal = WTERMSIG(raw);
    r.out = text(readFile(outPath));
    r.err = text(readFile(errPath));
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return r;
  }
};

Result daxoconv(const std::vector<std::string>& arguments, const std::string& dir, int uid = -1) {
  return Child(arguments, dir, false, uid).wait();
}

// Names of the folder's files that a conversion left behind.
std::vector<std::string> leftovers(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename();
    if (name.rfind(".daxoconv-", 0) == 0 || name.find("__") != std::string::npos) names.push_back(name);
  }
  return names;
}

bool contains(const std::string& haystack, const std::string& needle) { return haystack.find(needle) != std::string::npos; }

// A 3 x 2 colour picture; its gray output is the PGM below.
const std::string kColour = std::string("P6\n3 2\n255\n") + std::string("\xff\0\0\0\xff\0\0\0\xff\x0a\x14\x1e\xc8\x64\x32\xff\xff\xff", 18);
const std::string kGray = std::string("P5\n3 2\n255\n") + std::string("\x4c\x95\x1d\x12\x7c\xff", 6);

class OutputSafety : public ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    in_ = file("in.ppm");
    writeFile(in_, kColour);
  }
  std::string in_;
};

mode_t currentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

TEST_F(OutputSafety, EveryKindOfOutputPathKeepsTheUsersData) {
  const bool root = geteuid() == 0;
  struct Case {
    const char* label;
    bool needsRoot;
    // Makes what the output path names; returns the output's name.
    std::function<std::string(const std::string& dir)> prepare;
    int status;
    const char* message;  // part of the error stream, or ""
    std::function<void(const std::string& dir, const Result&)> check;
  } cases[] = {
      {"new_file", false, [](const std::string&) { return std::string("new.pgm"); }, 0, "",
       [](const std::string& dir, const Result&) {
         EXPECT_EQ(text(readFile(dir + "/new.pgm")), kGray);
         struct stat s;
         ASSERT_EQ(stat((dir + "/new.pgm").c_str(), &s), 0);
         EXPECT_EQ(s.st_mode & 0777, 0666 & ~currentUmask());  // as the shell creates files
       }},
      {"existing_private_file", false,
       [](const std::string& dir) {
         writeFile(dir + "/private.pgm", "old");
         chmod((dir + "/private.pgm").c_str(), 0600);
         return std::string("private.pgm");
       },
       0, "",
       [](const std::string& dir, const Result&) {
         EXPECT_EQ(text(readFile(dir + "/private.pgm")), kGray);
         struct stat s;
         ASSERT_EQ(stat((dir + "/private.pgm").c_str(), &s), 0);
         EXPECT_EQ(s.st_mode & 07777, 0600u);  // not made world-readable
       }},
      {"symbolic_link", false,
       [](const std::string& dir) {
         writeFile(dir + "/target.pgm", "old");
         symlink("target.pgm", (dir + "/link.pgm").c_str());
         return std::string("link.pgm");
       },
       0, "",
       [](const std::string& dir, const Result&) {
         EXPECT_TRUE(std::filesystem::is_symlink(dir + "/link.pgm"));
         EXPECT_EQ(text(readFile(dir + "/target.pgm")), kGray);  // the target is what is replaced
       }},
      {"dangling_symbolic_link", false,
       [](const std::string& dir) {
         symlink("made.pgm", (dir + "/dangling.pgm").c_str());
         return std::string("dangling.pgm");
       },
       0, "",
       [](const std::string& dir, const Result&) {
         EXPECT_TRUE(std::filesystem::is_symlink(dir + "/dangling.pgm"));
         EXPECT_EQ(text(readFile(dir + "/made.pgm")), kGray);
       }},
      {"hard_link", false,
       [](const std::string& dir) {
         writeFile(dir + "/first.pgm", "old");
         link((dir + "/first.pgm").c_str(), (dir + "/second.pgm").c_str());
         return std::string("first.pgm");
       },
       0, "",
       [](const std::string& dir, const Result&) {
         EXPECT_EQ(text(readFile(dir + "/first.pgm")), kGray);
         EXPECT_EQ(text(readFile(dir + "/second.pgm")), kGray);  // the link is kept
         EXPECT_EQ(std::filesystem::hard_link_count(dir + "/first.pgm"), 2u);
       }},
      {"directory", false,
       [](const std::string& dir) {
         std::filesystem::create_directory(dir + "/folder.pgm");
         return std::string("folder.pgm");
       },
       1, "can not write", [](const std::string& dir, const Result& r) {
         EXPECT_TRUE(contains(r.err, "folder.pgm: it is a directory")) << r.err;
         EXPECT_TRUE(std::filesystem::is_empty(dir + "/folder.pgm"));
       }},
      {"missing_folder", false, [](const std::string&) { return std::string("absent/x.pgm"); }, 1,
       "the folder", [](const std::string&, const Result&) {}},
      {"null_device", true,
       [](const std::string& dir) {
         mknod((dir + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3));
         return std::string("null");
       },
       0, "",
       [](const std::string& dir, const Result&) {
         EXPECT_TRUE(std::filesystem::is_character_file(dir + "/null"));  // never replaced by a file
       }},
      {"full_device", true,
       [](const std::string& dir) {
         mknod((dir + "/full").c_str(), S_IFCHR | 0666, makedev(1, 7));
         return std::string("full");
       },
       1, "No space left on device",
       [](const std::string& dir, const Result& r) {
         EXPECT_TRUE(std::filesystem::is_character_file(dir + "/full"));
         EXPECT_TRUE(contains(r.err, "daxoconv: could not write " + dir + "/full")) << r.err;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.needsRoot && !root) {
      std::printf("[ SKIPPED  ] %s: making a device needs root\n", c.label);
      continue;
    }
    const std::string output = c.prepare(dir_);
    const Result run = daxoconv({"--quiet", "--to", "pgm", in_, dir_ + "/" + output}, dir_);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (*c.message != '\0') {
      EXPECT_TRUE(contains(run.err, c.message)) << run.err;
    }
    if (c.status == 0) {
      EXPECT_EQ(run.err, "");
    }
    c.check(dir_, run);
    EXPECT_EQ(leftovers(dir_), std::vector<std::string>{});
  }
}

// A FIFO is written into, not replaced: whoever reads it gets the picture.
TEST_F(OutputSafety, FifoIsWrittenInPlace) {
  const std::string fifo = file("pipe.pgm");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  std::string received;
  std::thread reader([&] { received = text(readFile(fifo)); });
  const Result write = daxoconv({"--quiet", "--to", "pgm", in_, fifo}, dir_);
  reader.join();
  EXPECT_EQ(write.status, 0) << write.err;
  EXPECT_EQ(received, kGray);
  struct stat s;
  ASSERT_EQ(lstat(fifo.c_str(), &s), 0);
  EXPECT_TRUE(S_ISFIFO(s.st_mode));
  EXPECT_EQ(leftovers(dir_), std::vector<std::string>{});
}

// Where the shell's redirection would say "Permission denied", so does daxoconv, and the file
// stays as it was.
TEST_F(OutputSafety, FileTheUserMayNotWriteIsRefused) {
  const std::string output = file("theirs.pgm");
  writeFile(output, "theirs");
  int uid = -1;
  if (geteuid() == 0) {
    // Root writes anything: the file is root's, and daxoconv runs as nobody in a folder anyone
    // may write.
    uid = 65534;
    chmod(dir_.c_str(), 0777);
    chmod(output.c_str(), 0644);
    chmod(in_.c_str(), 0644);
  } else {
    chmod(output.c_str(), 0444);
  }
  const Result run = daxoconv({"--quiet", in_, output}, dir_, uid);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_TRUE(contains(run.err, "theirs.pgm: Permission denied")) << run.err;
  EXPECT_EQ(text(readFile(output)), "theirs");
  EXPECT_EQ(leftovers(dir_), std::vector<std::string>{});

  // Another user's file that anyone may write, in a folder whose sticky bit forbids replacing it:
  // written into, as the shell would, and still theirs.
  if (geteuid() != 0) {
    std::printf("[ SKIPPED  ] a file of another user needs root to make\n");
    return;
  }
  chmod(dir_.c_str(), 01777);
  chmod(output.c_str(), 0666);
  const Result shared = daxoconv({"--quiet", "--to", "pgm", in_, output}, dir_, 65534);
  EXPECT_EQ(shared.status, 0) << shared.err;
  EXPECT_EQ(text(readFile(output)), kGray);
  struct stat s;
  ASSERT_EQ(stat(output.c_str(), &s), 0);
  EXPECT_EQ(s.st_uid, 0u);
  EXPECT_EQ(leftovers(dir_), std::vector<std::string>{});
}

// SIGINT, SIGTERM, SIGHUP and SIGPIPE end the program as they would, and leave no temporary
// file: while it waits at a dialogue's question, while it reads a slow standard input, and
// while it codes a picture that takes seconds (the codec's own file included).
TEST_F(OutputSafety, InterruptionsLeaveNoTemporaryFile) {
  writeFile(file("kept.pgm"), "kept");
  // 1024 x 1024 noisy gray pixels: vector quantisation trains its codebook on them for seconds.
  std::string noisy = "P5\n1024 1024\n255\n";
  uint32_t seed = 12345;
  for (int i = 0; i < 1024 * 1024; ++i) {
    seed = seed * 1103515245u + 12345u;
    noisy += static_cast<char>((i % 1024) * 3 + (i / 1024) * 5 + (seed >> 16) % 41);
  }
  writeFile(file("noisy.pgm"), noisy);
  enum class While { asking, reading, coding };
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    for (While phase : {While::asking, While::reading, While::coding}) {
      SCOPED_TRACE(std::string(strsignal(signalNumber)) +
                   (phase == While::asking ? " at a question" : phase == While::reading ? " while reading" : " while coding"));
      const std::string output = file(phase == While::asking ? "asked.tif" : phase == While::reading ? "kept.pgm" : "coded.zum");
      Child child(phase == While::asking    ? std::vector<std::string>{"--ask", in_, output}
                  : phase == While::reading ? std::vector<std::string>{"--quiet", "--to", "pgm", "-", output}
                                            : std::vector<std::string>{"--quiet", "--codec", "vq", file("noisy.pgm"), output},
                  dir_, true);
      ASSERT_GT(child.pid, 0);
      // Half a picture on the standard input (the rest never comes), or none at a question.
      if (phase == While::reading) child.feed("P5\n1000 1000\n255\n" + std::string(500000, '\x07'));
      // The temporary file is there from the start of the run; the child is then reading or asking.
      bool seen = false;
      for (int i = 0; i < 500 && !seen; ++i) {
        seen = !leftovers(dir_).empty();
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      ASSERT_TRUE(seen);
      // Reading the noisy picture takes milliseconds, coding it seconds.
      std::this_thread::sleep_for(std::chrono::milliseconds(phase == While::coding ? 600 : 100));
      ASSERT_EQ(waitpid(child.pid, nullptr, WNOHANG), 0) << "the conversion ended before the signal";
      kill(child.pid, signalNumber);
      const Result run = child.wait();
      EXPECT_EQ(run.signal, signalNumber) << run.status << " " << run.err;
      EXPECT_EQ(leftovers(dir_), std::vector<std::string>{});
      EXPECT_EQ(text(readFile(file("kept.pgm"))), "kept");
      EXPECT_FALSE(std::filesystem::exists(file("asked.tif")));
      EXPECT_FALSE(std::filesystem::exists(file("coded.zum")));
    }
  }
}

// Messages and file contents name the output as the user did, never the temporary file; the
// longest names the system takes are taken.
TEST_F(OutputSafety, TheUsersNameIsShownAndLongNamesAreAccepted) {
  const Result eps = daxoconv({in_, file("title.eps")}, dir_);
  ASSERT_EQ(eps.status, 0) << eps.err;
  EXPECT_TRUE(contains(text(readFile(file("title.eps"))), "%%Title:" + file("title.eps") + "\n"));
  struct Case {
    const char* label;
    std::string name;
    std::vector<std::string> options;
  } cases[] = {
      {"eps", "title.eps", {}},
      {"tiff", "named.tif", {}},
      {"codec", "coded.zum", {"--codec", "huf"}},
      {"jpeg", "photo.jpg", {}},
      {"name_of_255_characters", std::string(251, 'n') + ".pgm", {}},
      {"extension_of_250_characters", "x." + std::string(250, 'e'), {"--to", "pgm"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> arguments = c.options;
    arguments.push_back(in_);
    arguments.push_back(file(c.name));
    const Result run = daxoconv(arguments, dir_);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::filesystem::exists(file(c.name)));
    EXPECT_FALSE(contains(run.err + run.out, ".daxoconv-")) << run.err << run.out;
    EXPECT_FALSE(contains(text(readFile(file(c.name))), ".daxoconv-"));
    EXPECT_EQ(leftovers(dir_), std::vector<std::string>{});
  }
  // The names the writers print are the user's.
  const Result tiff = daxoconv({in_, file("named.tif")}, dir_);
  EXPECT_TRUE(contains(tiff.err, "TIFF file - " + file("named.tif"))) << tiff.err;
  // Also a dialogue's: the PNM dialogue writes the kind chosen (2: PGM) under its extension.
  Child asked({"--ask", in_, file("asked.ppm")}, dir_, true);
  asked.feed("2\n");
  const Result dialogue = asked.wait();
  EXPECT_EQ(dialogue.status, 0) << dialogue.err;
  EXPECT_EQ(text(readFile(file("asked.pgm"))), kGray);
  EXPECT_TRUE(contains(dialogue.err, "Portable Graymap(PGM) - " + file("asked.pgm"))) << dialogue.err;
  EXPECT_FALSE(contains(dialogue.err + dialogue.out, ".daxoconv-")) << dialogue.err << dialogue.out;
  EXPECT_EQ(leftovers(dir_), std::vector<std::string>{});
}

// Option values outside what the codec takes, options that do not apply, and repetitions that
// disagree are usage errors that name the option, before anything is read or written.
TEST_F(OutputSafety, OptionsAreCheckedWhenParsed) {
  const std::string zum = file("x.zum"), jpg = file("x.jpg"), pgm = file("x.pgm");
  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {"rho_negative", {"--codec", "dpc", "--rho", "-0.5", in_, zum}, "--rho takes 0 to 1, not '-0.5'"},
      {"rho_huge_negative", {"--codec", "dpc", "--rho", "-1e308", in_, zum}, "--rho takes 0 to 1"},
      {"rho_above_one", {"--codec", "dpc", "--rho", "2", in_, zum}, "--rho takes 0 to 1"},
      {"sigma_negative", {"--codec", "dpc", "--method", "3", "--sigma", "-5", in_, zum}, "--sigma takes above 0 and at most 1000"},
      {"sigma_too_large", {"--codec", "dpc", "--method", "3", "--sigma", "1001", in_, zum}, "--sigma takes above 0"},
      {"method_zero", {"--codec", "dpc", "--method", "0", in_, zum}, "--method takes 1, 2 or 3, not '0'"},
      {"method_sixteen", {"--codec", "dpc", "--method", "16", in_, zum}, "--method takes 1, 2 or 3"},
      {"bits_nine", {"--codec", "dpc", "--bits", "9", in_, zum}, "--bits takes 1 to 8"},
      {"one_bit_without_clipping", {"--codec", "dpc", "--bits", "1", in_, zum}, "--bits takes 2 to 8 without clipping"},
      {"quality_zero", {"--quality", "0", in_, jpg}, "--quality takes 1 to 100, not '0'"},
      {"planes_zero", {"--codec", "brc", "--planes", "0", in_, zum}, "--planes takes a plane mask of 1 to 255"},
      {"planes_too_many", {"--codec", "brc", "--planes", "256", in_, zum}, "--planes takes a plane mask of 1 to 255"},
      {"block_zero", {"--codec", "btc2", "--block", "0", in_, zum}, "--block takes a block size of at least 1"},
      {"block_too_small_for_btc", {"--codec", "btc", "--block", "1", in_, zum}, "--block takes 3 to 65535 for btc, not 1"},
      {"block_not_a_power_of_two", {"--codec", "zon", "--block", "12", in_, zum}, "--block takes a power of two from 2 to 64 for zon"},
      {"block_too_large_for_fra", {"--codec", "fra", "--block", "17", in_, zum}, "--block takes 2 to 16 for fra"},
      {"block_without_codec", {"--block", "8", in_, pgm}, "--block applies to the codecs"},
      {"block_for_huf", {"--codec", "huf", "--block", "8", in_, zum}, "--block applies to the codecs"},
      {"tolerance_for_btc", {"--codec", "btc", "--tolerance", "3", in_, zum}, "--tolerance applies to the codec glr only"},
      {"tolerance_for_brc", {"--codec", "brc", "--tolerance", "12", in_, zum}, "--tolerance applies to the codec glr only"},
      {"planes_for_glr", {"--codec", "glr", "--planes", "15", in_, zum}, "--planes applies to the codec brc only"},
      {"block_for_dpc", {"--codec", "dpc", "--block", "8", in_, zum}, "--block applies to the codecs"},
      {"codec_option_in_a_batch", {"--to", "pgm", "--out-dir", dir_ + "/out", "--rho", "0.5", in_}, "--rho applies to the codec dpc only"},
      {"rho_for_huf", {"--codec", "huf", "--rho", "0.5", in_, zum}, "--rho applies to the codec dpc only"},
      {"sigma_for_method_two", {"--codec", "dpc", "--sigma", "5", in_, zum}, "--sigma applies to --method 3 only"},
      {"quality_for_pgm", {"--quality", "90", in_, pgm}, "--quality applies to JPEG output only"},
      {"quality_with_ask", {"--ask", "--quality", "90", in_, jpg}, "--quality does not apply to --ask"},
      {"ask_with_codec", {"--ask", "--codec", "huf", in_, zum}, "--ask does not apply to --codec"},
      {"info_with_format", {"--info", "--to", "pgm", in_}, "--to does not apply to --info"},
      {"repeated_quality", {"--quality", "90", "--quality", "80", in_, jpg}, "--quality is given twice with different values ('90' and '80')"},
      {"repeated_format", {"--to", "pgm", "--to", "PPM", in_, pgm}, "--to is given twice with different values ('pgm' and 'ppm')"},
      {"file_name_with_dash", {"-dash.ppm", pgm}, "'-dash.ppm' is not an option; use ./-dash.ppm or -- for a file whose name starts with -"},
      {"empty_output_name", {in_, ""}, "the output's name is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Result run = daxoconv(c.arguments, dir_);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_TRUE(contains(run.err, std::string("daxoconv: ") + c.message)) << run.err;
    EXPECT_EQ(run.out, "");
  }
  EXPECT_FALSE(std::filesystem::exists(zum) || std::filesystem::exists(jpg) || std::filesystem::exists(pgm));
  // The same value twice is no contradiction; a file whose name starts with '-' is read after --.
  writeFile(file("-dash.ppm"), kColour);
  const Result same = daxoconv({"--quiet", "--quality", "90", "--quality", "90", in_, jpg}, dir_);
  EXPECT_EQ(same.status, 0) << same.err;
  const Result dashed = daxoconv({"--quiet", "--", file("-dash.ppm"), pgm}, dir_);
  EXPECT_EQ(dashed.status, 0) << dashed.err;
}

TEST_F(OutputSafety, DirectoriesAndEmptyFilesAreNamedAsSuch) {
  std::filesystem::create_directory(file("folder"));
  std::filesystem::create_directory(file("folder.pgm"));
  writeFile(file("empty.ppm"), "");
  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {"directory_input", {file("folder"), file("x.pgm")}, "can not read " + file("folder") + ": it is a directory"},
      {"empty_input", {file("empty.ppm"), file("x.pgm")}, "can not read " + file("empty.ppm") + ": the file is empty"},
      {"directory_output", {in_, file("folder.pgm")}, "can not write " + file("folder.pgm") + ": it is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Result run = daxoconv(c.arguments, dir_);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(contains(run.err, std::string("daxoconv: ") + c.message)) << run.err;
    EXPECT_FALSE(contains(run.err, "not a valid DAXO image format")) << run.err;
  }
  EXPECT_FALSE(std::filesystem::exists(file("x.pgm")));
}

// --quiet silences every notice and report of the library and of daxoconv on both streams; the
// explanation of a failure stays, on the error stream next to daxoconv's own line.
TEST_F(OutputSafety, QuietSilencesNoticesButNeverTheReasonOfAFailure) {
  // A GIF and an ITEX file to read, made by daxoconv itself.
  ASSERT_EQ(daxoconv({"--quiet", in_, file("in.gif")}, dir_).status, 0);
  ASSERT_EQ(daxoconv({"--quiet", in_, file("in.itx")}, dir_).status, 0);
  struct Case {
    const char* label;
    std::vector<std::string> arguments;
  } cases[] = {
      {"luminance", {in_, file("a.pgm")}},
      {"jpeg_size_report", {in_, file("a.jpg")}},
      {"jpeg_with_quality", {"--quality", "90", in_, file("b.jpg")}},
      {"codec_size_report", {"--codec", "huf", in_, file("a.zum")}},
      {"gif_reader", {file("in.gif"), file("b.ppm")}},
      {"gif_writer_from_gray", {file("in.itx"), file("c.gif")}},
      {"tiff_writer", {in_, file("a.tif")}},
      {"itex_writer", {in_, file("a.itx")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> quiet = c.arguments;
    quiet.insert(quiet.begin(), "--quiet");
    const Result run = daxoconv(quiet, dir_);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    // Without --quiet the notices are there, all on the error stream.
    const Result talkative = daxoconv(c.arguments, dir_);
    EXPECT_EQ(talkative.status, 0) << talkative.err;
    EXPECT_EQ(talkative.out, "");
    EXPECT_NE(talkative.err, "");
  }
  // A damaged file: the reader's explanation and daxoconv's line, both on the error stream.
  Bytes itex = readFile(file("in.itx"));
  itex.resize(itex.size() - 2);
  writeFile(file("short.itx"), itex);
  for (bool quiet : {true, false}) {
    SCOPED_TRACE(quiet ? "quiet" : "not quiet");
    std::vector<std::string> arguments = {file("short.itx"), file("d.pgm")};
    if (quiet) arguments.insert(arguments.begin(), "--quiet");
    const Result run = daxoconv(arguments, dir_);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(contains(run.err, "ends after 4 of 6 bytes")) << run.err;
    EXPECT_TRUE(contains(run.err, "daxoconv: could not read " + file("short.itx"))) << run.err;
    EXPECT_FALSE(std::filesystem::exists(file("d.pgm")));
    // A codec that refuses the picture: its reason, then daxoconv's line.
    std::vector<std::string> coded = {"--codec", "fra", "--block", "16", in_, file("e.zum")};
    if (quiet) coded.insert(coded.begin(), "--quiet");
    const Result refused = daxoconv(coded, dir_);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    const size_t reason = refused.err.find("smaller than one 32 x 32 domain block");
    EXPECT_NE(reason, std::string::npos) << refused.err;
    const size_t line = refused.err.find("daxoconv: could not write " + file("e.zum"));
    EXPECT_NE(line, std::string::npos) << refused.err;
    EXPECT_GT(line, reason) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(file("e.zum")));
  }
}

}  // namespace
}  // namespace formats_test
