/* What lets the public headers be included from C as well as from C++: the functions and
   variables they declare have C linkage, and the few C++ spellings have C equivalents. */
#pragma once

#ifdef __cplusplus
#define DAXO_BEGIN_DECLS extern "C" {
#define DAXO_END_DECLS }
#define DAXO_NORETURN [[noreturn]]
/* An enumeration stored in files as a 32-bit integer. */
#define DAXO_ENUM32(name) enum name : int32_t
#else
#include <stdbool.h>
#define DAXO_BEGIN_DECLS
#define DAXO_END_DECLS
#define DAXO_NORETURN _Noreturn
#define DAXO_ENUM32(name) enum name
#endif
