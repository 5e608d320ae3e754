// Processing history: the list of operations that produced an image, with their parameters.
#pragma once

#include <cstdint>

#include "core/image.h"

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
enum HistoryProgram : int32_t {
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

// Builds a new entry (malloc'ed, as history_add and delete_Image expect) with count values,
// each of the given type, copied from the given addresses. Null on allocation failure.
HistoryEntry* history_newEntry(int32_t program_id, uint32_t count, const DataType* types, const void* const* values);
// Frees an entry that belongs to no image.
void history_freeEntry(HistoryEntry* entry);
// Frees a whole list from its head.
void history_freeList(HistoryEntry* head);

const char* waveletBasisName(int code);

void history_add(Image* image, HistoryEntry* entry);
int history_check(int program_id, const Image* image);
int history_check1(const Image* image);
HistoryEntry* history_get(const Image* image, int program_id);
HistoryEntry* history_get1(const Image* image);
void history_show(const Image* image);
void history_print(const HistoryEntry* entry);
void history_copy(const Image* source, Image* destination);
long getAllSize_Hist(const Image* image);
long storedSize_Hist(const HistoryEntry* entry);
int getlast_Hist(const Image* image, const int* program_ids, int n);
