// Console messages, errors and prompts of the library; file opening by name; the text-file value
// readers; and the termination routine.
#include "core/messages.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/cleanup.h"

// Reports reach the error stream through one formatter, while separate switches decide which of
// them appear: verbose_DAXO rules the library messages, noticesOn the notices, and converter
// messages need converterSwitch as well. Errors ignore these switches and raise a counter that
// callers can compare before and after a call. Numeric prompts repeat until an answer fits and end
// the program through exit_DAXO when input runs out. The file readers take one line, cut it into
// tokens, convert one of them and tell the outcome through a return value or a success flag. The
// state lives in plain globals without locking, shared by all threads.
int verbose_DAXO = 1;

namespace {

// While this is null, exit_DAXO goes straight on to std::exit.
ExitHandler_DAXO exitHandler = nullptr;
std::string converterName = "DAXO";
int converterSwitch = 0;
// Errors reported so far, for callers that must know whether a call went wrong although it
// returned a result; and whether the notices printed whatever the verbose flag are on.
unsigned long errorsReported = 0;
int noticesOn = 1;

constexpr size_t kLineSize = 80;  // prompt and line-reader buffers: 79 characters and the NUL

// One report on the error stream: the lead (a prefix already filled in, or nothing), the
// caller's formatted text and, when asked, a newline.
void emit(const char* lead, const char* format, va_list args, bool newline) {
  fflush(stdout);  // a notice printed before on the standard output comes first
  if (lead != nullptr) fputs(lead, stderr);
  vfprintf(stderr, format, args);
  if (newline) fputc('\n', stderr);
}

std::string lead(const char* before, const char* name, const char* after) {
  return std::string(before) + name + after;
}

// Reads errno at the moment of the call, so callers fetch the text before doing anything that
// could change errno.
const char* systemText() { return strerror(errno); }

// Reads one prompt answer; returns false (after reporting) at end of input or on error.
// The numeric prompts cannot go on without an answer, so they end the program.
char* getAnswerOrExit() {
  char* answer = getString_DAXO();
  if (answer == nullptr) exit_DAXO(1);
  return answer;
}

// True when the whole text after the number is empty.
bool nothingLeft(const char* end) { return *end == '\0'; }

}  // namespace

[[noreturn]] void exit_DAXO(int status) {
  // What the library holds is released first: a handler that jumps back must find nothing open.
  daxo::unwindCleanups();
  // A handler that returns falls through to the flushes and std::exit with the same status; one
  // that jumps away skips them.
  if (exitHandler != nullptr) exitHandler(status);
  fflush(stdout);
  fflush(stderr);
  std::exit(status);
}

ExitHandler_DAXO setExitHandler_DAXO(ExitHandler_DAXO handler) {
  // The old handler is returned so that a caller can put it back afterwards.
  ExitHandler_DAXO previous = exitHandler;
  exitHandler = handler;
  return previous;
}

void reportError_DAXO(const char* name, const char* format, ...) {
  ++errorsReported;
  va_list args;
  va_start(args, format);
  // For the name "x" the line reads "<x-error>: " followed by the text and a newline. The
  // temporary string from lead lives until emit returns, so its c_str() stays valid for the call.
  emit(lead("<", name, "-error>: ").c_str(), format, args, true);
  va_end(args);
}

void reportSysError_DAXO(const char* name, const char* text) {
  const char* system = systemText();
  // Text and system message are passed as arguments to a fixed format, so a percent sign in a file
  // name is printed and not read as a conversion.
  if (text != nullptr && *text != '\0')
    reportError_DAXO(name, "%s - %s", text, system);
  else
    reportError_DAXO(name, "%s", system);
}

void reportMsg_DAXO(const char* name, const char* format, ...) {
  if (!verbose_DAXO) return;
  va_list args;
  va_start(args, format);
  // No newline is added, which lets askNumber leave the cursor behind its prompt; callers who want
  // one put it in the format.
  emit(lead("", name, ": ").c_str(), format, args, false);
  va_end(args);
}

void reportText_DAXO(const char* format, ...) {
  if (!verbose_DAXO) return;
  va_list args;
  va_start(args, format);
  emit(nullptr, format, args, false);
  va_end(args);
}

void setQuiet_DAXO() { verbose_DAXO = 0; }

unsigned long errorsReported_DAXO() { return errorsReported; }
// Counts an error without printing, for a failure that was reported elsewhere or should stay
// silent.
void noteError_DAXO() { ++errorsReported; }

int setNotices_DAXO(int on) {
  // Returning the previous setting lets a caller switch notices off for a while and then restore
  // them.
  const int previous = noticesOn;
  noticesOn = on != 0 ? 1 : 0;
  return previous;
}
int noticesOn_DAXO() { return noticesOn; }
void setVerbose_DAXO() { verbose_DAXO = 1; }

[[noreturn]] void printUsage_DAXO(const char* program, const char* text) {
  fprintf(stderr, "usage:  %s %s\n", program, text);
  exit_DAXO(1);
}

void parseStdOptions_DAXO(int* argc, char** argv) {
  const char* slash = std::strrchr(argv[0], '/');
  const char* program = slash != nullptr ? slash + 1 : argv[0];
  int i = 1;
  while (i < *argc) {
    // The later arguments move down one place and i stays, because slot i now holds an argument
    // not yet examined. {p, -quiet, a} with *argc 3 becomes {p, a, null} with *argc 2.
    if (std::strcmp(argv[i], "-quiet") == 0) {
      setQuiet_DAXO();
      for (int j = i; j + 1 < *argc; ++j) argv[j] = argv[j + 1];
      --*argc;
      argv[*argc] = nullptr;
    } else if (std::strcmp(argv[i], "-version") == 0) {
      // Goes through reportMsg_DAXO, so a -quiet earlier on the command line silences this too.
      reportMsg_DAXO(program, "Version of %s", "1.1");
      exit_DAXO(0);
    } else {
      ++i;
    }
  }
}

void setProgram_DAXO(const char* name, int on) {
  // The name is copied, so the caller's buffer may go away; null becomes an empty name, since a
  // std::string cannot be assigned from a null pointer.
  converterName = name != nullptr ? name : "";
  converterSwitch = on != 0 ? 1 : 0;
}

// The pointer holds until setProgram_DAXO next changes the name.
const char* programName_DAXO() { return converterName.c_str(); }

void converterError_DAXO(const char* format, ...) {
  ++errorsReported;
  va_list args;
  va_start(args, format);
  emit(lead("DAXO ERROR/", converterName.c_str(), ": ").c_str(), format, args, true);
  va_end(args);
}

void converterSysError_DAXO(const char* text) {
  const char* system = systemText();
  if (text != nullptr && *text != '\0')
    converterError_DAXO("%s - %s", text, system);
  else
    converterError_DAXO("%s", system);
}

void converterMsg_DAXO(const char* format, ...) {
  // Needs both switches on and pays no attention to verbose_DAXO, unlike reportMsg_DAXO.
  if (!converterSwitch || !noticesOn) return;
  va_list args;
  va_start(args, format);
  emit(lead("", converterName.c_str(), ": ").c_str(), format, args, true);
  va_end(args);
}

// Returns one line of at most 79 characters without its newline, in a block the caller must free,
// or null after reporting an error.
char* getString_DAXO() {
  char* line = static_cast<char*>(std::malloc(kLineSize));
  if (line == nullptr) {
    reportError_DAXO("getString_DAXO", "\nString allocation error in getString_DAXO.");
    return nullptr;
  }
  if (std::fgets(line, kLineSize, stdin) == nullptr) {
    reportError_DAXO("getString_DAXO", "\nerror occured while reading from \"stdin\".");
    std::free(line);
    return nullptr;
  }
  size_t length = std::strlen(line);
  if (length > 0 && line[length - 1] == '\n') {
    line[length - 1] = '\0';
    return line;
  }
  // A longer line: keep its first 79 characters and drop the rest up to the newline.
  char rest[kLineSize];
  for (;;) {
    if (std::fgets(rest, kLineSize, stdin) == nullptr) {
      if (std::feof(stdin) && !std::ferror(stdin) && length < kLineSize - 1) break;  // last line without newline
      reportError_DAXO("getString_DAXO", "\nerror occured while reading from \"stdin\".");
      std::free(line);
      return nullptr;
    }
    // An answer of exactly 79 characters leaves just its newline for this loop, so the first pass
    // ends it.
    size_t n = std::strlen(rest);
    if (n > 0 && rest[n - 1] == '\n') break;
  }
  return line;
}

namespace {

// Asks until an answer converts completely (convert gives false otherwise) and lies within
// lower..upper; rangeError reports an answer outside the range.
template <typename T, typename Convert, typename RangeError>
T askNumber(const char* name, T lower, T upper, Convert convert, RangeError rangeError) {
  for (;;) {
    char* answer = getAnswerOrExit();
    char* end = nullptr;
    // The conversion functions set errno on failure but do not clear it on success, so a stale
    // value has to go first.
    errno = 0;
    T value = convert(answer, &end);
    // A number too large for the type converts to the type's limit and is then judged by the
    // range like any other value.
    bool converted = end != answer && nothingLeft(end);
    // Freed only after the test above, as end points into the answer.
    std::free(answer);
    // An answer that is asked again is no error of the call: the count stays as it was.
    const unsigned long errorsBefore = errorsReported;
    if (!converted) {
      // Text such as "12x" stops the conversion without setting errno; EINVAL gives the report a
      // meaningful system message.
      if (errno == 0) errno = EINVAL;
      reportSysError_DAXO(name, "the following problem has occurred");
    } else if (!(value >= lower && value <= upper)) {  // also refuses a NaN answer
      rangeError();
    } else {
      return value;
    }
    errorsReported = errorsBefore;
    reportMsg_DAXO(name, "please enter another value: ");
  }
}

// The checks that come before a numeric prompt reads anything.
bool integerPromptValid(const char* name, bool limitsValid, int base) {
  if (!limitsValid) {
    reportError_DAXO(name, "\nLimit error, lower > upper");
    return false;
  }
  // Base 0, which strtol would take as a request to detect the base from the prefix, is refused as
  // well.
  if (base < 2 || base > 36) {
    reportError_DAXO(name, "\nbase must be between 2 and 36 inclusive.");
    return false;
  }
  return true;
}

}  // namespace

long getInt_DAXO(int base, long lower, long upper) {
  const char* name = "getInt_DAXO";
  // A refused call returns 0, which may also be a valid answer. The error count tells them apart:
  // it rises here, while askNumber puts it back after each rejected answer.
  if (!integerPromptValid(name, lower <= upper, base)) return 0;
  return askNumber<long>(
      name, lower, upper, [base](const char* text, char** end) { return std::strtol(text, end, base); },
      [&] { reportError_DAXO(name, "value must be in the range %ld...%ld.", lower, upper); });
}

unsigned long getUInt_DAXO(int base, unsigned long lower, unsigned long upper) {
  const char* name = "getUInt_DAXO";
  if (!integerPromptValid(name, lower <= upper, base)) return 0;
  return askNumber<unsigned long>(
      name, lower, upper, [base](const char* text, char** end) { return std::strtoul(text, end, base); },
      [&] {
        reportError_DAXO(name, "value must be in the range %u...%u.", static_cast<unsigned>(lower),
                         static_cast<unsigned>(upper));
      });
}

double getFloat_DAXO(double lower, double upper) {
  const char* name = "getFloat_DAXO";
  // Checked first, since no answer could satisfy reversed limits and the prompt would repeat until
  // input ends.
  if (lower > upper) {
    fprintf(stdout, "\nLimit error, lower > upper\n");
    return 0;
  }
  return askNumber<double>(
      name, lower, upper, [](const char* text, char** end) { return std::strtod(text, end); },
      [&] { reportError_DAXO(name, "value must be in the range %1.2g...%1.2g.", lower, upper); });
}

FILE* openREAD_DAXO(const char* path) {
  errno = 0;
  // The name "-" stands for standard input; close_DAXO leaves the standard streams open, so its
  // result can be closed like any other.
  if (std::strcmp(path, "-") == 0) return stdin;
  FILE* stream = std::fopen(path, "rb");
  if (stream == nullptr) reportSysError_DAXO("openREAD_DAXO", path);
  return stream;
}

FILE* openWrite_DAXO(const char* path, int ask) {
  errno = 0;
  if (std::strcmp(path, "-") == 0) return stdout;
  if (std::strcmp(path, "+") == 0) return stderr;
  if (ask) {
    // Existence is tested by opening for reading. The question has to come before the "wb" open
    // below, which empties the file at once.
    if (FILE* existing = std::fopen(path, "rb")) {
      std::fclose(existing);
      fprintf(stderr, "warning: file %s exists, overwrite?", path);
      char* answer = getString_DAXO();
      if (answer != nullptr) {
        const char* p = answer;
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
        // Just a first letter n or N after white space refuses; an empty line goes on to
        // overwrite.
        bool refused = *p == 'n' || *p == 'N';
        std::free(answer);
        // Null without an error report here means the user declined.
        if (refused) return nullptr;
      }
    }
    // Probing a file that does not exist leaves errno set, so it is cleared before the real open.
    errno = 0;
  }
  FILE* stream = std::fopen(path, "wb");
  if (stream == nullptr) reportSysError_DAXO("openWrite_DAXO", path);
  return stream;
}

void close_DAXO(FILE* stream) {
  if (stream == nullptr) return;
  errno = 0;
  if (stream == stdin || stream == stdout || stream == stderr) return;
  if (std::fclose(stream) != 0) reportSysError_DAXO("close_DAXO", "fclose");
}

FILE* converterOpenRead_DAXO(const char* path) {
  if (std::strcmp(path, "-") == 0) return stdin;
  FILE* stream = std::fopen(path, "rb");
  if (stream == nullptr) converterSysError_DAXO(path);
  return stream;
}

FILE* converterOpenWrite_DAXO(const char* path) {
  if (std::strcmp(path, "-") == 0) return stdout;
  FILE* stream = std::fopen(path, "wb");
  if (stream == nullptr) converterSysError_DAXO(path);
  return stream;
}

void converterClose_DAXO(FILE* stream) {
  if (stream == nullptr) return;
  // Flushing first brings pending write errors to light, so that ferror can see them.
  std::fflush(stream);
  if (std::ferror(stream)) converterMsg_DAXO("a file read or write error occurred at some point");
  // Standard input stays open, but standard output is closed here, unlike in close_DAXO, so
  // nothing may be printed to it afterwards.
  if (stream == stdin) return;
  if (std::fclose(stream) != 0) converterSysError_DAXO("fclose");
}

// Gives 1 for a line, -1 at end of file and 0 on a read error. Leading white space is dropped, and
// destination must hold 80 bytes.
int readLine_DAXO(FILE* stream, char* destination) {
  char line[kLineSize];
  if (std::fgets(line, kLineSize, stream) == nullptr) return std::feof(stream) ? -1 : 0;
  const char* text = line;
  while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\f' || *text == '\v') ++text;
  size_t length = std::strlen(text);
  if (length > kLineSize - 2) {
    std::memcpy(destination, text, length + 1);
  } else if (length == 0) {
    destination[0] = '\0';
  } else {
    // Text "abc" plus newline has length 4: three characters are copied and the terminator takes
    // the place of the newline.
    std::memcpy(destination, text, length - 1);
    destination[length - 1] = '\0';
  }
  return 1;
}

int skipLines_DAXO(FILE* stream, int n) {
  for (int i = 0; i < n; ++i) {
    // An int, so that EOF stays distinct from every byte value.
    int c;
    while ((c = std::fgetc(stream)) != EOF && c != '\n') {
    }
    if (c == EOF) return std::feof(stream) ? -1 : 0;
  }
  return 1;
}

// Splits text in place by writing terminators into it, so the tokens point into text and last no
// longer than it. Runs of delimiters count as one: "a,,b" split at "," gives two tokens, not
// three.
int tokenize_DAXO(char* text, const char* delimiters, char** tokens, int maximum) {
  int count = 0;
  char* save = nullptr;
  for (char* token = strtok_r(text, delimiters, &save); token != nullptr && count < maximum;
       token = strtok_r(nullptr, delimiters, &save))
    tokens[count++] = token;
  return count;
}

namespace {

constexpr int kMaxTokens = 40;

// Token index (counted from 1) of text, leading white space removed; null when there are fewer.
const char* tokenOf(char* text, int index, const char* delimiters, char** tokens) {
  int count = tokenize_DAXO(text, delimiters, tokens, kMaxTokens);
  // Index 0 is refused, and tokens past the fortieth cannot be reached.
  if (index < 1 || index > count) return nullptr;
  const char* token = tokens[index - 1];
  while (*token == ' ' || *token == '\t') ++token;
  return token;
}

long tokenToInt(const char* token, int* success, const char* name) {
  char* end = nullptr;
  errno = 0;
  long value = token != nullptr ? std::strtol(token, &end, 10) : 0;
  // A missing token, no digits, trailing characters and overflow all end here; the errno test
  // catches overflow, which strtol otherwise shows by returning its limit. Since -1 can also be a
  // real value, callers must look at success.
  if (token == nullptr || end == token || *end != '\0' || errno != 0) {
    if (errno == 0) errno = EINVAL;
    reportSysError_DAXO(name, "the following problem has occurred");
    *success = 0;
    return -1;
  }
  *success = 1;
  return value;
}

double tokenToFloat(const char* token, int* success) {
  char* end = nullptr;
  errno = 0;
  double value = token != nullptr ? std::strtod(token, &end) : 0;
  if (token == nullptr || end == token || *end != '\0' || errno != 0) {
    if (errno == 0) errno = EINVAL;
    reportSysError_DAXO("fGetFloat_DAXO", "the following problem has occurred");
    *success = 0;
    return -1.0;
  }
  *success = 1;
  return value;
}

// Copies the first 80 characters of text into an 81-byte line.
void copyText(const char* text, char* line) {
  std::strncpy(line, text, kLineSize);
  // strncpy writes no terminator when text has 80 characters or more, so the last byte is set
  // here.
  line[kLineSize] = '\0';
}

}  // namespace

int fGetString_DAXO(FILE* stream, char* destination, int index, const char* delimiters) {
  char line[kLineSize + 1];
  // Each call consumes a whole line, so two tokens of one line cannot be fetched by two calls. On
  // failure destination stays as it was and nothing is reported.
  if (readLine_DAXO(stream, line) != 1) return 0;
  std::vector<char*> tokens(kMaxTokens);
  const char* token = tokenOf(line, index, delimiters, tokens.data());
  if (token == nullptr) return 0;
  std::strcpy(destination, token);
  return 1;
}

long fGetInt_DAXO(FILE* stream, int* success, int index, const char* delimiters) {
  char line[kLineSize + 1];
  // A missing line clears success without a message, whereas a token that is no number is reported
  // by tokenToInt.
  if (readLine_DAXO(stream, line) != 1) {
    *success = 0;
    return -1;
  }
  char* tokens[kMaxTokens];
  return tokenToInt(tokenOf(line, index, delimiters, tokens), success, "fGetInt_DAXO");
}

long strGetInt_DAXO(const char* text, int* success, int index, const char* delimiters) {
  char line[kLineSize + 1];
  // Tokenizing writes into its text, so a copy is cut up and the caller's string stays whole;
  // characters after the eightieth are ignored.
  copyText(text, line);
  char* tokens[kMaxTokens];
  return tokenToInt(tokenOf(line, index, delimiters, tokens), success, "strGetInt_DAXO");
}

double fGetFloat_DAXO(FILE* stream, int* success, int index, const char* delimiters) {
  char line[kLineSize + 1];
  if (readLine_DAXO(stream, line) != 1) {
    *success = 0;
    return -1.0;
  }
  char* tokens[kMaxTokens];
  return tokenToFloat(tokenOf(line, index, delimiters, tokens), success);
}

double strGetFloat_DAXO(const char* text, int* success, int index, const char* delimiters) {
  char line[kLineSize + 1];
  copyText(text, line);
  char* tokens[kMaxTokens];
  return tokenToFloat(tokenOf(line, index, delimiters, tokens), success);
}

int splitPath_DAXO(const char* path, char* directory, char* file) {
  size_t length = std::strlen(path);
  // The length limit means 80 bytes are enough for each of the two output buffers.
  if (length >= kLineSize) return 0;
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) return 0;
  // For "/a/b.img" the directory is "/a" and the file "b.img"; for "/b" the directory is empty.
  // The slash itself goes to neither.
  size_t dirLength = static_cast<size_t>(slash - path);
  std::memcpy(directory, path, dirLength);
  directory[dirLength] = '\0';
  std::strcpy(file, slash + 1);
  return 1;
}

char** splitList_DAXO(const char* text, char delimiter, int* count) {
  if (text == nullptr) {
    *count = 0;
    return nullptr;
  }
  int separators = 0;
  for (const char* p = text; *p != '\0'; ++p)
    if (*p == ':') ++separators;
  *count = separators + 1;
  // One allocation: the pointer array, then the copy of the text the pointers address.
  size_t length = std::strlen(text);
  // One slot more than the count leaves room for a closing null pointer.
  size_t slots = static_cast<size_t>(*count) + 1;
  char** list = static_cast<char**>(std::malloc(slots * sizeof(char*) + length + 1));
  if (list == nullptr) {
    *count = 0;
    return nullptr;
  }
  char* copy = reinterpret_cast<char*>(list + slots);
  std::memcpy(copy, text, length + 1);
  int n = 0;
  list[n++] = copy;
  for (char* p = copy; *p != '\0' && n < *count; ++p)
    if (*p == delimiter) {
      *p = '\0';
      list[n++] = p + 1;
    }
  for (int i = n; i < static_cast<int>(slots); ++i) list[i] = nullptr;
  return list;
}

// Pointers and text share one block, so a single free releases all of it and the entries must not
// be freed on their own. A null list is accepted.
void freeList_DAXO(char** list) { std::free(list); }
