// The close routine and the stream that gives back consumed magic bytes.
#include "formats/streams.h"

#include <cstring>
#include <new>

#include "core/messages.h"

namespace daxo {

bool finishStream(FILE* stream) {
  if (stream == nullptr) return true;
  // ISO C does not define flushing an input stream, so the result is ignored for stdin; the error
  // flag below still counts.
  bool ok = std::fflush(stream) == 0 || stream == stdin;
  if (std::ferror(stream)) {
    converterMsg_DAXO("a file read or write error occurred at some point");
    ok = false;
  }
  if (stream == stdin || stream == stdout || stream == stderr) return ok;
  // fclose ends the stream even when it fails, so the caller must not use it again either way.
  if (std::fclose(stream) != 0) {
    converterSysError_DAXO("fclose");
    ok = false;
  }
  return ok;
}

ConsumedMagic consumedMagic(uint32_t code, int count) {
  ConsumedMagic magic{};
  magic.count = count < 0 ? 0 : count > 4 ? 4 : count;
  // With count 2 and code 0x4D49 the shifts are 8 and 0, giving 0x4D and then 0x49.
  for (int i = 0; i < magic.count; ++i)
    magic.bytes[i] = static_cast<unsigned char>(code >> (8 * (magic.count - 1 - i)));
  return magic;
}

namespace {

// Owned by the stream that prependBytes makes; rest is only borrowed and must outlive that stream.
struct Prefixed {
  FILE* rest;
  ConsumedMagic magic;
  int given;  // prefix bytes handed out so far
};

ssize_t readPrefixed(void* cookie, char* buffer, size_t size) {
  auto* p = static_cast<Prefixed*>(cookie);
  size_t n = 0;
  while (n < size && p->given < p->magic.count) buffer[n++] = static_cast<char>(p->magic.bytes[p->given++]);
  if (n < size) n += std::fread(buffer + n, 1, size - n, p->rest);
  // Bytes already gathered are delivered first; a read error is reported only by a call that has
  // none.
  if (n == 0 && std::ferror(p->rest)) return -1;
  return static_cast<ssize_t>(n);
}

int closePrefixed(void* cookie) {
  delete static_cast<Prefixed*>(cookie);
  return 0;
}

}  // namespace

FILE* prependBytes(FILE* stream, const ConsumedMagic& magic) {
  auto* cookie = new (std::nothrow) Prefixed{stream, magic, 0};
  if (cookie == nullptr) return nullptr;
  cookie_io_functions_t functions{};
  functions.read = readPrefixed;
  functions.close = closePrefixed;
  FILE* prefixed = fopencookie(cookie, "rb", functions);
  // Without a stream closePrefixed never runs, so the cookie is freed here.
  if (prefixed == nullptr) delete cookie;
  return prefixed;
}

}  // namespace daxo
