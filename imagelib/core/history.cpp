// Processing history: building, appending, querying, printing and copying the list of
// operations recorded on an image.
#include "core/history.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

#include "core/messages.h"

namespace {

constexpr const char* kWaveletNames[] = {"haar wavelet",   "daub4 wavelet",  "daub6 wavelet",  "daub8 wavelet",
                                         "daub10 wavelet", "daub12 wavelet", "daub14 wavelet", "daub16 wavelet",
                                         "daub18 wavelet", "daub20 wavelet"};

bool isForward(int id) { return id >= HIST_PCT && id <= HIST_IWAVELET && (id - HIST_PCT) % 2 == 0; }

// What a value slot holds besides a scalar of its declared type.
enum class Datum : uint8_t { Scalar, FourSizes, Matrix };

constexpr size_t kFourSizesBytes = 4 * sizeof(int32_t);

// The slots that keep a larger datum, by program identity; every other slot holds a scalar of
// its declared type. Creating, copying and printing go by this table. The datum never goes
// into a file: the stored size counts the declared type of every slot, and a reader rebuilds
// such a slot as a plain scalar.
struct SlotDatum {
  int32_t program_id;
  uint32_t slot;
  Datum datum;
};
constexpr SlotDatum kSlotData[] = {
    {HIST_PCT, 0, Datum::Matrix},
    {HIST_ZERO_PADDING, 0, Datum::FourSizes},
};

// A writer that stores the declared type reads that many bytes from a datum block too.
static_assert(kFourSizesBytes >= 8 && sizeof(Matrix) >= 8, "a datum block holds any declared type");

Datum tableDatum(int32_t program_id, uint32_t slot) {
  for (const SlotDatum& row : kSlotData)
    if (row.program_id == program_id && row.slot == slot) return row.datum;
  return Datum::Scalar;
}

// The value blocks that really hold a datum, with what they hold. The record layout leaves no
// room to say so, and a slot of the table may still hold a plain scalar (an entry read from a
// file, or put together by hand), so the blocks made here are listed here until freed here.
// Anything not listed is read as its declared type and never further.
class DatumBlocks {
 public:
  bool add(const void* block, Datum datum) {
    std::lock_guard<std::mutex> guard(lock_);
    try {
      blocks_.emplace(block, datum);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }
  Datum find(const void* block) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = blocks_.find(block);
    return it == blocks_.end() ? Datum::Scalar : it->second;
  }
  Datum take(const void* block) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = blocks_.find(block);
    if (it == blocks_.end()) return Datum::Scalar;
    Datum datum = it->second;
    blocks_.erase(it);
    return datum;
  }

 private:
  std::mutex lock_;
  std::unordered_map<const void*, Datum> blocks_;
};

// Never destroyed, so that images freed during exit still find it.
DatumBlocks& datumBlocks() {
  static auto* blocks = new DatumBlocks;
  return *blocks;
}

// What slot i of an entry holds: the table's datum when the slot's block was made as that
// datum, else a scalar of the declared type (or nothing).
Datum heldDatum(const HistoryEntry* entry, uint32_t i) {
  const HistoryPacket* packet = entry->packet;
  if (packet == nullptr || i >= packet->value_count || packet->values[i] == nullptr) return Datum::Scalar;
  Datum datum = tableDatum(entry->program_id, i);
  if (datum == Datum::Scalar || datumBlocks().find(packet->values[i]) != datum) return Datum::Scalar;
  return datum;
}

// Value i of an entry as a 32-bit integer; 0 when the entry has no such value.
int32_t intValue(const HistoryEntry* entry, uint32_t i) {
  const HistoryPacket* packet = entry->packet;
  if (packet == nullptr || i >= packet->value_count || packet->values[i] == nullptr) return 0;
  int32_t v = 0;
  const size_t size = dataTypeSize(packet->value_types[i]);
  std::memcpy(&v, packet->values[i], size >= 4 ? 4 : size);
  return v;
}

void freeValue(void* value) {
  if (datumBlocks().take(value) == Datum::Matrix)
    delete_Matrix(static_cast<Matrix*>(value));
  else
    std::free(value);
}

void freePacket(HistoryPacket* packet) {
  if (packet == nullptr) return;
  if (packet->values != nullptr)
    for (uint32_t i = packet->value_count; i-- > 0;)
      if (packet->values[i] != nullptr) freeValue(packet->values[i]);
  std::free(packet->values);
  std::free(packet->value_types);
  std::free(packet);
}

// A new value block holding a copy of what source addresses, as the given datum or as a scalar
// of the declared type (zero when source is null; no block for a type code outside the five
// element types). Sets ok to false when the block cannot be made.
void* newValue(Datum datum, int type, const void* source, bool& ok) {
  void* block = nullptr;
  switch (datum) {
    case Datum::FourSizes:
      block = std::malloc(kFourSizesBytes);
      if (block == nullptr) break;
      std::memcpy(block, source, kFourSizesBytes);
      if (datumBlocks().add(block, datum)) return block;
      std::free(block);
      break;
    case Datum::Matrix: {
      const auto* matrix = static_cast<const Matrix*>(source);
      // delete_Matrix refuses a matrix without elements, so such a copy could never be freed.
      if (matrix->rows == 0 || matrix->cols == 0) break;
      Matrix* copy = dupFormat_Matrix(matrix, matrix->data_format);
      if (copy == nullptr) break;
      if (datumBlocks().add(copy, datum)) return copy;
      delete_Matrix(copy);
      break;
    }
    case Datum::Scalar: {
      const size_t size = dataTypeSize(type);
      if (size == 0) return nullptr;
      block = std::malloc(size);
      if (block == nullptr) break;
      if (source != nullptr)
        std::memcpy(block, source, size);
      else
        std::memset(block, 0, size);
      return block;
    }
  }
  ok = false;
  return nullptr;
}

// A new packet with count values; datumOf(i) says what value i is to hold.
template <typename DatumOf>
HistoryPacket* newPacket(uint32_t count, const DataType* types, const void* const* values, DatumOf datumOf) {
  auto* packet = static_cast<HistoryPacket*>(std::calloc(1, sizeof(HistoryPacket)));
  if (packet == nullptr) return nullptr;
  packet->value_count = count;
  packet->value_types = static_cast<DataType*>(std::calloc(count > 0 ? count : 1, sizeof(DataType)));
  packet->values = static_cast<void**>(std::calloc(count > 0 ? count : 1, sizeof(void*)));
  if (packet->value_types == nullptr || packet->values == nullptr) {
    freePacket(packet);
    return nullptr;
  }
  bool ok = true;
  for (uint32_t i = 0; i < count && ok; ++i) {
    packet->value_types[i] = types[i];
    const void* source = values != nullptr ? values[i] : nullptr;
    packet->values[i] = newValue(source != nullptr ? datumOf(i) : Datum::Scalar, types[i], source, ok);
  }
  if (!ok) {
    freePacket(packet);
    return nullptr;
  }
  return packet;
}

template <typename DatumOf>
HistoryEntry* newEntry(int32_t program_id, uint32_t count, const DataType* types, const void* const* values,
                       DatumOf datumOf) {
  auto* entry = static_cast<HistoryEntry*>(std::calloc(1, sizeof(HistoryEntry)));
  if (entry == nullptr) return nullptr;
  entry->program_id = program_id;
  entry->packet = newPacket(count, types, values, datumOf);
  if (entry->packet == nullptr) {
    std::free(entry);
    return nullptr;
  }
  return entry;
}

void printWavelet(const HistoryEntry* entry) {
  reportText_DAXO("     - Basis: %s\n", waveletBasisName(intValue(entry, 0)));
  reportText_DAXO("     - # of frequency bands: %d\n", 3 * intValue(entry, 1) + 1);
}

}  // namespace

HistoryEntry* history_newEntry(int32_t program_id, uint32_t count, const DataType* types, const void* const* values) {
  return newEntry(program_id, count, types, values, [](uint32_t) { return Datum::Scalar; });
}

HistoryEntry* history_newEntryWithData(int32_t program_id, uint32_t count, const DataType* types,
                                       const void* const* values) {
  return newEntry(program_id, count, types, values, [&](uint32_t i) { return tableDatum(program_id, i); });
}

void history_freeEntry(HistoryEntry* entry) {
  if (entry == nullptr) return;
  freePacket(entry->packet);
  std::free(entry);
}

void history_freeList(HistoryEntry* head) {
  while (head != nullptr) {
    HistoryEntry* next = head->next;
    history_freeEntry(head);
    head = next;
  }
}

const char* waveletBasisName(int code) {
  return code >= 1 && code <= 10 ? kWaveletNames[code - 1] : "unknown wavelet basis";
}

void history_add(Image* image, HistoryEntry* entry) {
  if (image == nullptr) {
    reportError_DAXO("history_add", "NULL pointer passed.\n");
    return;
  }
  entry->next = nullptr;
  if (image->history == nullptr) {
    image->history = entry;
    return;
  }
  HistoryEntry* last = image->history;
  while (last->next != nullptr) last = last->next;
  last->next = entry;
}

int history_check(int program_id, const Image* image) {
  if (image == nullptr) {
    reportError_DAXO("history_check", "NULL pointer passed.\n");
    return 0;
  }
  if (!isForward(program_id)) return 0;
  bool forward = false;
  for (const HistoryEntry* e = image->history; e != nullptr; e = e->next) {
    if (e->program_id == program_id + 1) return 0;
    if (e->program_id == program_id) forward = true;
  }
  return forward ? 1 : 0;
}

int history_check1(const Image* image) {
  if (image == nullptr) {
    reportError_DAXO("history_check1", "NULL pointer passed.\n");
    return 0;
  }
  return image->history != nullptr ? 1 : 0;
}

HistoryEntry* history_get(const Image* image, int program_id) {
  if (image == nullptr) {
    reportError_DAXO("history_get", "NULL pointer passed.\n");
    return nullptr;
  }
  if (!history_check(program_id, image)) return nullptr;
  for (HistoryEntry* e = image->history; e != nullptr; e = e->next)
    if (e->program_id == program_id) return e;
  return nullptr;
}

HistoryEntry* history_get1(const Image* image) {
  if (image == nullptr) {
    reportError_DAXO("history_get1", "NULL pointer passed.\n");
    return nullptr;
  }
  return image->history;
}

void history_show(const Image* image) {
  if (image == nullptr) {
    reportError_DAXO("history_show", "NULL pointer passed.\n");
    return;
  }
  reportText_DAXO("\n");
  if (image->history == nullptr) {
    reportText_DAXO("No Processing history for the image\n");
    return;
  }
  for (const HistoryEntry* e = image->history; e != nullptr; e = e->next) history_print(e);
  reportText_DAXO("End of processing history.\n");
}

void history_print(const HistoryEntry* entry) {
  const char* name = "history_print";
  if (entry == nullptr) {
    reportError_DAXO(name, "NULL pointer passed.\n");
    return;
  }
  reportText_DAXO("\n");
  const int32_t p1 = intValue(entry, 0), p2 = intValue(entry, 1);
  switch (entry->program_id) {
    case HIST_PCT:
      reportText_DAXO("** Principal Components Transform.  Transform matrix:\n");
      if (heldDatum(entry, 0) == Datum::Matrix)
        print_Matrix(static_cast<const Matrix*>(entry->packet->values[0]));
      else
        reportText_DAXO("   (not kept with this entry)\n");
      break;
    case HIST_IPCT: reportText_DAXO("** Inverse Principal Components Transform\n"); break;
    case HIST_DCT: reportText_DAXO("** Discrete Cosine Transform. Blocksize: %d\n", p1); break;
    case HIST_IDCT: reportText_DAXO("** Inverse Discrete Cosine Transform. Blocksize: %d\n", p1); break;
    case HIST_FFT: reportText_DAXO("** Fast Fourier Transform. Blocksize: %d\n", p1); break;
    case HIST_IFFT: reportText_DAXO("** Inverse Fast Fourier Transform. Blocksize: %d\n", p1); break;
    case HIST_WALSH: reportText_DAXO("** Walsh Transform. Blocksize: %d\n", p1); break;
    case HIST_IWALSH: reportText_DAXO("** Inverse Walsh Transform. Blocksize: %d\n", p1); break;
    case HIST_HADAMARD: reportText_DAXO("** Hadamard Transform. Blocksize: %d\n", p1); break;
    case HIST_IHADAMARD: reportText_DAXO("** Inverse Hadamard Transform. Blocksize: %d\n", p1); break;
    case HIST_HAAR: reportText_DAXO("** Haar Transform. Blocksize: %d\n", p1); break;
    case HIST_IHAAR: reportText_DAXO("** Inverse Haar Transform. Blocksize: %d\n", p1); break;
    case HIST_WAVELET:
      reportText_DAXO("** Wavelet Transform:\n");
      printWavelet(entry);
      break;
    case HIST_IWAVELET:
      reportText_DAXO("** Inverse Wavelet Transform:\n");
      printWavelet(entry);
      break;
    case HIST_TRANSFORM_FILTER: reportText_DAXO("** Transform-domain filter\n"); break;
    case HIST_INVERSE_FILTER:
      reportText_DAXO("** Inverse Filter\n");
      if (p1 == 1)
        reportText_DAXO("When H(u,v)=0: F(u,v)=G(u,v)\n");
      else if (p1 == 2)
        reportText_DAXO("When H(u,v)=0: F(u,v)=0\n");
      else
        reportError_DAXO(name, "Unexpected history parameter.\n");
      if (p2 > 0)
        reportText_DAXO("Filter Cutoff: %d\n", p2);
      else if (p2 == 0)
        reportText_DAXO("No Filter Cutoff\n");
      else
        reportError_DAXO(name, "Unexpected history parameter\n");
      break;
    case HIST_MEDIAN_FILTER: reportText_DAXO("Median Filter.  Filter Window Size: %d\n", p1); break;
    case HIST_ZERO_PADDING: {
      if (heldDatum(entry, 0) != Datum::FourSizes) {
        reportText_DAXO("** Zero-padding: image sizes not kept with this entry\n");
        break;
      }
      int32_t sizes[4];
      std::memcpy(sizes, entry->packet->values[0], kFourSizesBytes);
      reportText_DAXO("** Zero-padding: %d by %d image extended to %d rows by %d cols\n", sizes[0], sizes[1],
                      sizes[2], sizes[3]);
      break;
    }
    default:
      reportError_DAXO(name, "** Unidentified Operation Performed: Program identity: %d\n", entry->program_id);
  }
}

void history_copy(const Image* source, Image* destination) {
  if (source == nullptr || destination == nullptr) {
    reportError_DAXO("history_copy", "NULL pointer passed.\n");
    return;
  }
  if (source->history == nullptr) return;
  HistoryEntry* head = nullptr;
  HistoryEntry** tail = &head;
  for (const HistoryEntry* e = source->history; e != nullptr; e = e->next) {
    // Each value keeps what it holds: a datum stays a datum, a scalar stays its declared size.
    const HistoryPacket* packet = e->packet;
    HistoryEntry* copy = packet != nullptr ? newEntry(e->program_id, packet->value_count, packet->value_types,
                                                      packet->values, [&](uint32_t i) { return heldDatum(e, i); })
                                           : history_newEntry(e->program_id, 0, nullptr, nullptr);
    if (copy == nullptr) {
      reportError_DAXO("history_copy", "Unable to allocate memory.\n");
      history_freeList(head);
      history_freeList(destination->history);
      destination->history = nullptr;
      return;
    }
    *tail = copy;
    tail = &copy->next;
  }
  history_freeList(destination->history);
  destination->history = head;
}

long storedSize_Hist(const HistoryEntry* entry) {
  long size = 24;
  if (entry->packet == nullptr) return size;
  size += 8L * entry->packet->value_count;
  // Declared types only: a slot's larger datum is not stored.
  for (uint32_t i = 0; i < entry->packet->value_count; ++i)
    size += static_cast<long>(dataTypeSize(entry->packet->value_types[i]));
  return size;
}

long getAllSize_Hist(const Image* image) {
  if (image == nullptr) {
    reportError_DAXO("getAllSize_Hist", "NULL pointer passed.\n");
    return 0;
  }
  long total = 0;
  for (const HistoryEntry* e = image->history; e != nullptr; e = e->next) total += storedSize_Hist(e);
  return total;
}

int getlast_Hist(const Image* image, const int* program_ids, int n) {
  if (image == nullptr) {
    reportError_DAXO("getlast_Hist", "NULL pointer passed.\n");
    return 0;
  }
  if (n <= 0) return 0;
  std::unique_ptr<char, decltype(&std::free)> markedBlock(static_cast<char*>(std::calloc(n, 1)), &std::free);
  char* marked = markedBlock.get();
  if (marked == nullptr) {
    reportError_DAXO("getlast_Hist", "Unable to allocate memory.\n");
    return 0;
  }
  auto countMarked = [&] {
    int count = 0;
    for (int i = 0; i < n; ++i) count += marked[i];
    return count;
  };
  for (int i = 0; i < n; ++i) marked[i] = static_cast<char>(history_check(program_ids[i], image));
  int count = countMarked();
  if (count == 0) return 0;
  if (count > 1) {
    for (int i = 0; i < n; ++i) {
      if (!marked[i] || !isForward(program_ids[i])) continue;
      const HistoryEntry* e = image->history;
      while (e != nullptr && e->program_id != program_ids[i]) e = e->next;
      for (; e != nullptr; e = e->next)
        if (e->program_id == program_ids[i] + 1) {
          marked[i] = 0;
          break;
        }
    }
    count = countMarked();
  }
  if (count == 1)
    for (int i = 0; i < n; ++i)
      if (marked[i]) return program_ids[i];
  // Several transforms still in force: the one recorded last is the one the data is in.
  int latest = 0;
  for (const HistoryEntry* e = image->history; e != nullptr; e = e->next)
    for (int i = 0; i < n; ++i)
      if (marked[i] && e->program_id == program_ids[i]) latest = program_ids[i];
  return latest;
}
