// Console messages, errors, prompts and file opening of the DAXO library, and the one
// routine through which the library ends the program.
#pragma once

#include "core/api.h"

#include <stdio.h>

DAXO_BEGIN_DECLS

#define DAXO_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

// Library-wide verbose flag: 1 (on) at start; while 0, reportMsg_DAXO and reportText_DAXO print nothing.
extern int verbose_DAXO;

// Program termination. Every way the library ends the process goes through exit_DAXO.
// It first releases whatever the library holds at that moment (streams it opened, decoder
// states, buffers, temporary files), then calls the handler. The default handler flushes the
// standard streams and exits with the status. A test or a fuzzer may install its own handler
// (for instance one that longjmps back); a handler that returns is followed by the default
// behaviour.
typedef void (*ExitHandler_DAXO)(int status);
// Never returns.
DAXO_NORETURN void exit_DAXO(int status);
// Installs a handler and returns the previous one; nullptr restores the default.
ExitHandler_DAXO setExitHandler_DAXO(ExitHandler_DAXO handler);

// Reporting routines. None returns anything.
// Prints "<name-error>: " and the message to the standard error and counts it.
void reportError_DAXO(const char* name, const char* format, ...) DAXO_PRINTF(2, 3);
// Reports text and the system's message for errno as an error (counted).
void reportSysError_DAXO(const char* name, const char* text);
// Prints "name: " and the message while the verbose flag is on; nothing otherwise.
void reportMsg_DAXO(const char* name, const char* format, ...) DAXO_PRINTF(2, 3);
// Prints the message alone while the verbose flag is on.
void reportText_DAXO(const char* format, ...) DAXO_PRINTF(1, 2);
// Turns the verbose flag off.
void setQuiet_DAXO();
// Turns the verbose flag on.
void setVerbose_DAXO();

// Number of error messages the library has reported since the program started (through the
// error routines, or noted by a reader that printed its own). A caller takes it before a call
// and compares after: a read that returned a picture but filled missing or damaged data with
// zeros has reported an error meanwhile.
// Returns the count so far.
unsigned long errorsReported_DAXO(void);
// Counts an error that was printed without the error routines. Returns nothing.
void noteError_DAXO(void);

// The notices and reports the library prints whatever the verbose flag (size reports, the
// luminance notice, the converters' own lines): on at start. setNotices_DAXO(0) silences them
// all, errors excepted, and returns the previous setting; noticesOn_DAXO returns the current one.
// Returns the previous setting.
int setNotices_DAXO(int on);
// Returns 1 while the notices are on, else 0.
int noticesOn_DAXO(void);
// Prints "usage:  program text" to the standard error and ends the program with status 1.
DAXO_NORETURN void printUsage_DAXO(const char* program, const char* text);
// Removes every -quiet from argv (turning the verbose flag off); -version prints the version
// and ends the program with status 0. Returns nothing.
void parseStdOptions_DAXO(int* argc, char** argv);

// Converter identity and its reporting routines.
// Keeps a copy of name (null is "") and whether converterMsg_DAXO prints. Returns nothing.
void setProgram_DAXO(const char* name, int converterSwitch);
// Returns the name last set, "" before; library-owned, valid until the next setProgram_DAXO.
const char* programName_DAXO();
// Prints "DAXO ERROR/name: " and the message to the standard error and counts it.
void converterError_DAXO(const char* format, ...) DAXO_PRINTF(1, 2);
// Reports text and the system's message for errno as a converter error (counted).
void converterSysError_DAXO(const char* text);
// Prints "name: " and the message while the converter switch and the notices are on.
void converterMsg_DAXO(const char* format, ...) DAXO_PRINTF(1, 2);

// Prompts on the standard input. getString_DAXO returns a new string the caller frees with
// free(), or null. The numeric prompts repeat until an answer is valid; when the standard
// input ends they report it and end the program with status 1 through exit_DAXO.
// Returns the answer line without its newline, cut to 79 characters, for free(); null after a
// message.
char* getString_DAXO();
// The numeric prompts return the first valid answer within lower..upper, or 0 at once (after a
// message) when lower > upper or, for the integer ones, base is outside 2..36.
// Returns the signed answer in base, or 0 for bad limits.
long getInt_DAXO(int base, long lower, long upper);
// Returns the unsigned answer in base, or 0 for bad limits.
unsigned long getUInt_DAXO(int base, unsigned long lower, unsigned long upper);
// Returns the decimal answer, or 0 for bad limits.
double getFloat_DAXO(double lower, double upper);

// Files by name; "-" is standard input or output, "+" standard error for writing.
// Returns a stream the caller closes with close_DAXO, or null after a message.
FILE* openREAD_DAXO(const char* path);
// Returns a stream the caller closes with close_DAXO; null after a message, or silently when
// ask is set, the file exists and the answer to the overwrite prompt starts with n.
FILE* openWrite_DAXO(const char* path, int ask);
// Closes the stream unless null or a standard one; a failing close is reported. Returns nothing.
void close_DAXO(FILE* stream);
// Returns a stream for reading ("-" standard input) the caller closes with converterClose_DAXO,
// or null after a converter error.
FILE* converterOpenRead_DAXO(const char* path);
// Returns a stream for writing ("-" standard output) the caller closes with converterClose_DAXO,
// or null after a converter error.
FILE* converterOpenWrite_DAXO(const char* path);
// Flushes and closes the stream (standard input stays open), noting an earlier read or write
// error and reporting a failing close. Returns nothing.
void converterClose_DAXO(FILE* stream);

// Text-file value readers.
// Reads one line into an 80-byte destination: 1 on success, -1 at end of file, 0 on error.
int readLine_DAXO(FILE* stream, char* destination);
// Reads and drops n lines: 1, -1 at end of file, 0 on error.
int skipLines_DAXO(FILE* stream, int n);
// Splits text in place at any delimiter; returns the number of tokens stored (at most maximum).
int tokenize_DAXO(char* text, const char* delimiters, char** tokens, int maximum);
// Copies token index (from 1) of the next line into destination: 1, or 0 when the line or
// the token is missing.
int fGetString_DAXO(FILE* stream, char* destination, int index, const char* delimiters);
// The number in token index (from 1) of the next line, or of the first 80 characters of text:
// *success 1 and the value, or *success 0 and -1 when the token is missing or is not wholly a
// number (reported; a missing line from the stream is not).
// Returns the decimal integer, or -1 with *success 0.
long fGetInt_DAXO(FILE* stream, int* success, int index, const char* delimiters);
// Returns the decimal integer, or -1 with *success 0.
long strGetInt_DAXO(const char* text, int* success, int index, const char* delimiters);
// Returns the floating-point number, or -1.0 with *success 0.
double fGetFloat_DAXO(FILE* stream, int* success, int index, const char* delimiters);
// Returns the floating-point number, or -1.0 with *success 0.
double strGetFloat_DAXO(const char* text, int* success, int index, const char* delimiters);
// Splits a path at its last '/': 1 on success, 0 for paths of 80 characters or more or without '/'.
int splitPath_DAXO(const char* path, char* directory, char* file);
// Splits text at delimiter into a new null-ended array of strings the caller frees with
// freeList_DAXO; null with *count 0 for null text or when memory runs out.
char** splitList_DAXO(const char* text, char delimiter, int* count);
// Frees a list from splitList_DAXO (null is fine). Returns nothing.
void freeList_DAXO(char** list);

DAXO_END_DECLS
