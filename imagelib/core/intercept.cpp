// The jump back from exit_DAXO for callers that go on after it; see intercept.h.
#include "core/intercept.h"

#include <csetjmp>

#include "core/messages.h"

namespace daxo {
namespace {

// Where the termination handler jumps while a body runs; null otherwise, and then the default
// ending follows.
std::jmp_buf* landing = nullptr;

void jumpBack(int) {
  if (landing != nullptr) std::longjmp(*landing, 1);
}

}  // namespace

bool runIntercepted(void (*body)(void*), void* context) {
  std::jmp_buf here;
  std::jmp_buf* const outer = landing;
  const ExitHandler_DAXO previous = setExitHandler_DAXO(jumpBack);
  landing = &here;
  volatile bool returned = false;
  if (setjmp(here) == 0) {
    body(context);
    returned = true;
  }
  landing = outer;
  setExitHandler_DAXO(previous);
  return returned;
}

}  // namespace daxo
