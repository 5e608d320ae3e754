// libnetpbm's fatal errors inside the library: pm_error jumps back here instead of ending the
// process on its own, and the library ends it through exit_DAXO, which first releases what the
// converters registered on the cleanup stack.
#pragma once

#include <csetjmp>

#include "core/messages.h"

#include <pm.h>

namespace daxo {

// Runs body with libnetpbm's fatal errors routed to exit_DAXO(1). No object whose destructor
// frees something may be alive in body's frames while libnetpbm runs (the jump skips it); keep
// such things under a CleanupGuard or in plain memory released by one.
template <typename Body>
void underNetpbm(const Body& body) {
  jmp_buf jumpBuffer;
  jmp_buf* previous = nullptr;
  pm_setjmpbufsave(&jumpBuffer, &previous);
  if (setjmp(jumpBuffer) != 0) {
    pm_setjmpbuf(previous);
    exit_DAXO(1);
  }
  body();
  pm_setjmpbuf(previous);
}

}  // namespace daxo
