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
DAXO_NORETURN void exit_DAXO(int status);
// Installs a handler and returns the previous one; nullptr restores the default.
ExitHandler_DAXO setExitHandler_DAXO(ExitHandler_DAXO handler);

// Reporting routines.
void reportError_DAXO(const char* name, const char* format, ...) DAXO_PRINTF(2, 3);
void reportSysError_DAXO(const char* name, const char* text);
void reportMsg_DAXO(const char* name, const char* format, ...) DAXO_PRINTF(2, 3);
void reportText_DAXO(const char* format, ...) DAXO_PRINTF(1, 2);
void setQuiet_DAXO();
void setVerbose_DAXO();

// Number of error messages the library has reported since the program started (through the
// error routines, or noted by a reader that printed its own). A caller takes it before a call
// and compares after: a read that returned a picture but filled missing or damaged data with
// zeros has reported an error meanwhile.
unsigned long errorsReported_DAXO(void);
// Counts an error that was printed without the error routines.
void noteError_DAXO(void);

// The notices and reports the library prints whatever the verbose flag (size reports, the
// luminance notice, the converters' own lines): on at start. setNotices_DAXO(0) silences them
// all, errors excepted, and returns the previous setting; noticesOn_DAXO returns the current one.
int setNotices_DAXO(int on);
int noticesOn_DAXO(void);
DAXO_NORETURN void printUsage_DAXO(const char* program, const char* text);
void parseStdOptions_DAXO(int* argc, char** argv);

// Converter identity and its reporting routines.
void setProgram_DAXO(const char* name, int converterSwitch);
const char* programName_DAXO();
void converterError_DAXO(const char* format, ...) DAXO_PRINTF(1, 2);
void converterSysError_DAXO(const char* text);
void converterMsg_DAXO(const char* format, ...) DAXO_PRINTF(1, 2);

// Prompts on the standard input. getString_DAXO returns a new string the caller frees with
// free(), or null. The numeric prompts repeat until an answer is valid; when the standard
// input ends they report it and end the program with status 1 through exit_DAXO.
char* getString_DAXO();
long getInt_DAXO(int base, long lower, long upper);
unsigned long getUInt_DAXO(int base, unsigned long lower, unsigned long upper);
double getFloat_DAXO(double lower, double upper);

// Files by name; "-" is standard input or output, "+" standard error for writing.
FILE* openREAD_DAXO(const char* path);
FILE* openWrite_DAXO(const char* path, int ask);
void close_DAXO(FILE* stream);
FILE* converterOpenRead_DAXO(const char* path);
FILE* converterOpenWrite_DAXO(const char* path);
void converterClose_DAXO(FILE* stream);

// Text-file value readers.
// Reads one line into an 80-byte destination: 1 on success, -1 at end of file, 0 on error.
int readLine_DAXO(FILE* stream, char* destination);
// Reads and drops n lines: 1, -1 at end of file, 0 on error.
int skipLines_DAXO(FILE* stream, int n);
// Splits text in place at any delimiter; returns the number of tokens stored (at most maximum).
int tokenize_DAXO(char* text, const char* delimiters, char** tokens, int maximum);
int fGetString_DAXO(FILE* stream, char* destination, int index, const char* delimiters);
long fGetInt_DAXO(FILE* stream, int* success, int index, const char* delimiters);
long strGetInt_DAXO(const char* text, int* success, int index, const char* delimiters);
double fGetFloat_DAXO(FILE* stream, int* success, int index, const char* delimiters);
double strGetFloat_DAXO(const char* text, int* success, int index, const char* delimiters);
// Splits a path at its last '/': 1 on success, 0 for paths of 80 characters or more or without '/'.
int splitPath_DAXO(const char* path, char* directory, char* file);
// Splits text at delimiter into a new array of strings (free with freeList_DAXO); null for null text.
char** splitList_DAXO(const char* text, char delimiter, int* count);
void freeList_DAXO(char** list);

DAXO_END_DECLS
