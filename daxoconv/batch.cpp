// daxoconv's batch mode. Each file is converted in a forked process that runs the same single
// conversion as `daxoconv FILE OUTPUT`: the library keeps global state (messages, the verbose
// flag, prompts) and may end the process on some errors, so a process of its own per file keeps
// one file's failure, or its end, from touching any other, and lets files go in parallel.
#include "batch.h"

#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace daxoconv {
namespace {

constexpr const char* kProgram = "daxoconv";
constexpr int kMaxJobs = 4096;

// The workers running, for the signal handler to pass a stop on to; 0: a free slot.
volatile pid_t gWorkers[kMaxJobs];
volatile sig_atomic_t gStopSignal = 0;
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

void passStopOn(int signal) {
  gStopSignal = signal;
  for (int i = 0; i < kMaxJobs; ++i)
    if (gWorkers[i] > 0) kill(gWorkers[i], signal);
}

std::string lowered(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

int coresAvailable() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

// DIR/NAME.EXT for an input: NAME is its file name without the last extension, DIR the out dir
// or else the input's own folder.
std::string outputFor(const std::string& input, const std::string& outDir, const std::string& extension) {
  const size_t slash = input.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : input.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? input : input.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  std::string dir = outDir.empty() ? folder : outDir;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir + name + "." + extension;
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat first, second;
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

struct Job {
  std::string input;
  std::string output;
  std::string refusal;  // why the file is not converted at all; empty: it is
};

class Progress {
 public:
  Progress(bool shown, size_t total) : shown_(shown), total_(total) { draw(); }
  void fileDone() {
    ++done_;
    draw();
  }
  // Prints a line of its own, the progress line after it.
  void say(const std::string& line) {
    if (shown_) fputs("\r\033[K", stderr);
    fprintf(stderr, "%s: %s\n", kProgram, line.c_str());
    draw();
  }
  void finish() {
    if (shown_) fputc('\n', stderr);
  }

 private:
  void draw() {
    if (shown_) fprintf(stderr, "\r%s: %zu/%zu files", kProgram, done_, total_);
  }
  bool shown_;
  size_t total_;
  size_t done_ = 0;
};

// Starts the conversion of one job in a new process; returns its id, or -1.
pid_t startWorker(const Job& job, const Options& options) {
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  for (int signal : kStopSignals) std::signal(signal, SIG_DFL);
  Options single = options;
  single.batch = false;
  single.input = job.input;
  single.output = job.output;
  single.quiet = true;  // the library's notices of a thousand files help nobody
  const int status = run(single);
  fflush(nullptr);
  _exit(status);
}

}  // namespace

int checkBatch(int count, char** files, Options* options, int (*usageError)(const char*, const char*)) {
  options->batch = true;
  if (options->info) return usageError("%s", "--info describes one file");
  if (options->to.empty() && options->codec.empty())
    return usageError("%s", "--out-dir and --jobs convert files to the format of --to FORMAT");
  if (options->ask) return usageError("%s", "--ask asks for one file's options; a batch can not use it");
  if (count == 0) return usageError("%s", "missing operand");
  for (int i = 0; i < count; ++i) {
    if (std::strcmp(files[i], "-") == 0) return usageError("%s", "the standard input can not be part of a batch");
    options->inputs.emplace_back(files[i]);
  }
  return kSuccess;
}

int runBatch(const Options& options) {
  if (!options.outDir.empty()) {
    struct stat status;
    if (stat(options.outDir.c_str(), &status) != 0 && mkdir(options.outDir.c_str(), 0777) != 0 && errno != EEXIST) {
      fprintf(stderr, "%s: can not make the folder %s: %s\n", kProgram, options.outDir.c_str(), std::strerror(errno));
      return kFailure;
    }
    if (stat(options.outDir.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
      fprintf(stderr, "%s: %s is not a folder\n", kProgram, options.outDir.c_str());
      return kFailure;
    }
  }
  const std::string extension = options.to.empty() ? "zum" : lowered(options.to);

  // Every output is known before anything is written: two files that would end under one name,
  // or a file that would be replaced by its own output, are refused.
  std::vector<Job> jobs;
  std::map<std::string, std::string> claimed;  // output -> the input that has it
  for (const std::string& input : options.inputs) {
    Job job{input, outputFor(input, options.outDir, extension), ""};
    auto [place, fresh] = claimed.emplace(job.output, input);
    if (!fresh)
      job.refusal = "its output " + job.output + " is already that of " + place->second;
    else if (job.output == input || sameFile(job.output, input))
      job.refusal = "its output would replace the file itself";
    jobs.push_back(job);
  }

  int width = options.jobs > 0 ? options.jobs : coresAvailable();
  if (width > kMaxJobs) width = kMaxJobs;
  if (static_cast<size_t>(width) > jobs.size()) width = static_cast<int>(jobs.size());

  struct sigaction stop {};
  stop.sa_handler = passStopOn;
  sigemptyset(&stop.sa_mask);
  struct sigaction previous[3];
  for (int i = 0; i < 3; ++i) sigaction(kStopSignals[i], &stop, &previous[i]);

  Progress progress(!options.quiet && isatty(STDERR_FILENO) == 1, jobs.size());
  std::vector<size_t> slotJob(width);
  int running = 0;
  size_t next = 0;
  size_t failed = 0;
  auto fail = [&](const Job& job, const std::string& why) {
    ++failed;
    progress.say(job.input + ": not converted (" + why + ")");
  };
  while (true) {
    while (gStopSignal == 0 && running < width && next < jobs.size()) {
      const Job& job = jobs[next];
      if (!job.refusal.empty()) {
        fail(job, job.refusal);
        progress.fileDone();
        ++next;
        continue;
      }
      int slot = 0;
      while (gWorkers[slot] != 0) ++slot;
      const pid_t pid = startWorker(job, options);
      if (pid < 0) {
        if (running > 0) break;  // wait for a worker to end, then try again
        fail(job, std::string("can not start a process: ") + std::strerror(errno));
        progress.fileDone();
        ++next;
        continue;
      }
      gWorkers[slot] = pid;
      slotJob[slot] = next++;
      ++running;
    }
    if (running == 0) break;
    int status = 0;
    const pid_t pid = waitpid(-1, &status, 0);
    if (pid < 0) {
      if (errno == EINTR) continue;
      break;
    }
    int slot = 0;
    while (slot < width && gWorkers[slot] != pid) ++slot;
    if (slot == width) continue;
    gWorkers[slot] = 0;
    --running;
    const Job& job = jobs[slotJob[slot]];
    if (WIFSIGNALED(status))
      fail(job, std::string("ended by ") + strsignal(WTERMSIG(status)));
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      fail(job, "see above");
    progress.fileDone();
  }
  progress.finish();
  for (int i = 0; i < 3; ++i) sigaction(kStopSignals[i], &previous[i], nullptr);
  if (gStopSignal != 0) {
    // Ends as the signal would have ended it; the workers ended with their own clean-up.
    const int signal = gStopSignal;
    std::signal(signal, SIG_DFL);
    raise(signal);
  }
  const size_t unconverted = failed + (jobs.size() - next);
  if (unconverted > 0) {
    fprintf(stderr, "%s: %zu of %zu files were not converted\n", kProgram, unconverted, jobs.size());
    return kFailure;
  }
  return kSuccess;
}

}  // namespace daxoconv
