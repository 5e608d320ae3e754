// The library's cleanup stack, unwound by exit_DAXO.
#include "core/cleanup.h"

#include <cstddef>

namespace daxo {
namespace {

struct Entry {
  uint64_t ticket;
  ReleaseFunction release;
  void* context;
};

// A fixed array keeps the stack itself out of the heap, so that unwinding it can never leak
// and registering can never fail half-way. Nesting is shallow (a dispatcher, a reader, a
// library state); the capacity is generous.
constexpr size_t kCapacity = 256;
Entry stack[kCapacity];
size_t depth = 0;
uint64_t nextTicket = 1;

}  // namespace

uint64_t pushCleanup(ReleaseFunction release, void* context) {
  const uint64_t ticket = nextTicket++;
  if (depth < kCapacity) stack[depth++] = Entry{ticket, release, context};
  return ticket;
}

void dropCleanup(uint64_t ticket) {
  // Usually the newest entry; search from the top.
  for (size_t i = depth; i-- > 0;) {
    if (stack[i].ticket != ticket) continue;
    for (size_t j = i; j + 1 < depth; ++j) stack[j] = stack[j + 1];
    --depth;
    return;
  }
}

void unwindCleanups() {
  // Each entry leaves the stack before it runs, so a release that ends the program again
  // (or registers something) never runs twice.
  while (depth > 0) {
    const Entry entry = stack[--depth];
    entry.release(entry.context);
  }
}

int pendingCleanups() { return static_cast<int>(depth); }

}  // namespace daxo
