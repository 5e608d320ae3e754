// Processing history: the list of operations that produced an image, with their parameters.
#pragma once

#include "core/api.h"

#include <stdint.h>

#include "core/image.h"

DAXO_BEGIN_DECLS

// The records of a history list. Values are freed only through the routines below (delete_Image
// uses them): some slots hold more than their declared type, and only these routines know which.
typedef struct HistoryPacket HistoryPacket;

struct HistoryPacket {
  DataType* value_types;
  uint32_t value_count;
  void** values;
};

struct HistoryEntry {
  int32_t program_id;
  HistoryPacket* packet;
  HistoryEntry* next;
};

// Program identities.
DAXO_ENUM32(HistoryProgram) {
  HIST_BAND_ASSEMBLY = 26,
  HIST_PCT = 37, HIST_IPCT = 38,
  HIST_DCT = 39, HIST_IDCT = 40,
  HIST_FFT = 41, HIST_IFFT = 42,
  HIST_WALSH = 43, HIST_IWALSH = 44,
  HIST_HADAMARD = 45, HIST_IHADAMARD = 46,
  HIST_HAAR = 47, HIST_IHAAR = 48,
  HIST_WAVELET = 49, HIST_IWAVELET = 50,
  HIST_TRANSFORM_FILTER = 118, HIST_INVERSE_FILTER = 119,
  HIST_MEDIAN_FILTER = 135, HIST_ZERO_PADDING = 140
};

// Builds a new entry with count values, each a copy of its declared type's size taken from the
// given address (zero for a null address; no value for a type code outside the five element
// types). This is all a file keeps, so a zero-padding or principal-components entry made here
// holds a scalar in its first slot and prints without the larger datum. Returns the new entry,
// owned by the caller until history_add gives it to an image; null on allocation failure.
HistoryEntry* history_newEntry(int32_t program_id, uint32_t count, const DataType* types, const void* const* values);
// The same, except that a slot for which the identity keeps a larger datum takes it whole from
// its address: four int32 (old rows, old cols, new rows, new cols) for zero padding, a deep copy
// of the Matrix for the principal components transform. The caller keeps what it passed. Null on
// allocation failure or when the matrix has no elements.
HistoryEntry* history_newEntryWithData(int32_t program_id, uint32_t count, const DataType* types,
                                       const void* const* values);
// Frees an entry that belongs to no image, with everything its values hold. Returns nothing.
void history_freeEntry(HistoryEntry* entry);
// Frees a whole list from its head (a list no image owns any more). Returns nothing.
void history_freeList(HistoryEntry* head);

// Returns the name of a wavelet basis code (static text, never freed).
const char* waveletBasisName(int code);

// Appends entry at the end of the image's list; the image owns the entry from then on.
void history_add(Image* image, HistoryEntry* entry);
// Returns 1 when the forward transform program_id is in the history and its inverse is not, else 0.
int history_check(int program_id, const Image* image);
// Returns 1 when the image has a history, else 0.
int history_check1(const Image* image);
// Returns the first entry of program_id when history_check gives 1 for it, else null; the entry
// stays the image's.
HistoryEntry* history_get(const Image* image, int program_id);
// Returns the first entry of the history, or null when it is empty; the entry stays the image's.
HistoryEntry* history_get1(const Image* image);
// Prints every entry of the history (through the verbose messages). Returns nothing.
void history_show(const Image* image);
// Prints one entry's description (through the verbose messages). Returns nothing.
void history_print(const HistoryEntry* entry);
// Appends a copy of the source's history to the destination's, which owns the copy. Returns
// nothing; an empty source history leaves the destination as it is.
void history_copy(const Image* source, Image* destination);
// Returns the bytes that the whole history takes in a ZUM file; 0 when it is empty.
long getAllSize_Hist(const Image* image);
// Returns the bytes that one entry takes in a ZUM file.
long storedSize_Hist(const HistoryEntry* entry);
// Returns which of the n transforms listed in program_ids is in force on the image, or 0 for none.
int getlast_Hist(const Image* image, const int* program_ids, int n);

DAXO_END_DECLS
