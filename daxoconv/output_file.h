// Where daxoconv writes a picture, and the temporary files it must never leave behind.
//
// An output path is prepared with OutputFile::open, written at writePath(), then committed
// (success) or aborted (failure). A regular file, new or existing, is written under a temporary
// name in its folder and renamed over it on commit, keeping an existing file's mode (and owner
// and group where the process may set them); a symbolic link is followed to the file it names;
// a file with several hard links is written to a temporary file whose bytes are copied into it
// on commit, so that every link sees the new picture; a device, a FIFO or a socket is written in
// place; "-" is the standard output. Nothing is touched where the user could not have written
// the file itself (as the shell's redirection would refuse it).
//
// Every temporary file is registered in one table that an interruption (SIGINT, SIGTERM,
// SIGHUP, SIGPIPE) or the library ending the program empties by removing the files.
#pragma once

#include <string>

namespace daxoconv {

namespace temporaries {

// Registers a file to remove if the program is interrupted or ended before it is forgotten;
// false when the table is full or the path too long (nothing registered).
bool add(const std::string& path);
// Removes the file and forgets it.
void remove(const std::string& path);
// Forgets the file without removing it (it was renamed or is kept).
void forget(const std::string& path);
// Removes every registered file (for the library's ending of the program).
void removeAll();
// Makes a new empty file in folder named ".daxoconv-XXXXXX" and suffix (mode 0600), registered
// before any interruption can leave it behind (for a copy of the standard input, say). Returns
// its descriptor and stores its path, or returns -1 with errno set.
int create(const std::string& folder, const std::string& suffix, std::string* path);
// Makes SIGINT, SIGTERM, SIGHUP and SIGPIPE remove every registered file before the signal's
// default action ends the program.
void removeOnSignals();

}  // namespace temporaries

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // aborts what was not committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Prepares writing target. Returns false after a message on the standard error stream that
  // names target (a directory, a missing folder, no permission, ...).
  bool open(const std::string& target);
  // The path the writer is given.
  const std::string& writePath() const { return writePath_; }
  // The user's name of the output, for messages and for what writers put in the file.
  const std::string& shownName() const { return target_; }
  // Whether the picture goes to the standard output.
  bool toStandardOutput() const { return kind_ == Kind::StandardOutput; }
  // Whether writePath() is a temporary file that commit moves or copies.
  bool temporary() const { return kind_ == Kind::Replace || kind_ == Kind::CopyInto; }

  // After the writer succeeded: the picture takes the output's place. A PNM dialogue may have
  // written beside writePath() with another extension (writtenPath); the output then gets that
  // extension too. Returns false after a message.
  bool commit(const std::string& writtenPath = "");
  // After a failure: removes the temporary file (an output written in place stays as the
  // writer left it).
  void abort();

 private:
  enum class Kind { None, StandardOutput, Replace, CopyInto, InPlace };
  Kind kind_ = Kind::None;
  bool existed_ = false;  // whether the output file was there before
  std::string target_;    // as the user gave it
  std::string resolved_;  // the file that is replaced (a link followed)
  std::string writePath_;
  std::string written_;   // what commit found written, registered as temporary too
};

// A message of daxoconv on the standard error stream: "daxoconv: " and the text.
void complain(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace daxoconv
