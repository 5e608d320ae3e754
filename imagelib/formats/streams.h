// Streams as the converters see them: the one close routine, and the magic bytes that the
// identification of the standard input has already taken.
#pragma once

#include <cstdint>
#include <cstdio>

namespace daxo {

// Flushes stream and closes it, unless it is one of the standard streams (those the caller's
// process keeps using: flushed only). Returns false, after the converter message "a file read
// or write error occurred at some point" or the system's error text, when the stream saw an
// error or could not be closed. A null stream is fine.
bool finishStream(FILE* stream);

// The bytes of a magic code assembled by DAXOgetmagic (first byte most significant): the last
// count bytes of code, in the order they were read.
struct ConsumedMagic {
  unsigned char bytes[4];
  int count;
};
ConsumedMagic consumedMagic(uint32_t code, int count);

// A read stream that yields the given bytes (at most 4) and then whatever stream still holds,
// for readers whose library reads the magic number itself. Close it with std::fclose; stream
// itself stays open. Null when the stream can not be made.
FILE* prependBytes(FILE* stream, const ConsumedMagic& magic);

}  // namespace daxo
