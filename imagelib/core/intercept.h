// Running library calls with exit_DAXO turned into a jump back to the caller: for programs that
// must go on after the library would have ended the process (the image plugin, the fuzzers).
// Not part of the public interface.
#pragma once

#include <type_traits>

namespace daxo {

// Runs body(context) with the termination handler replaced by one that jumps back here; the
// previous handler is put back afterwards. Returns true when body returned, false when the
// library ended the program (exit_DAXO has released what the library held by then). Calls may
// nest; one thread at a time, as for the rest of the library's global state.
bool runIntercepted(void (*body)(void* context), void* context);

// runIntercepted for a callable without arguments (a temporary or a non-const one).
template <typename Body>
bool intercepted(Body&& body) {
  using Callable = std::remove_reference_t<Body>;
  return runIntercepted([](void* context) { (*static_cast<Callable*>(context))(); }, &body);
}

}  // namespace daxo
