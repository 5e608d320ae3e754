// Console answers for the set-up dialogues.
#include "toolkit/dialogue.h"

#include <cstdio>

namespace daxo {

void discardLine() {
  int c;
  do c = std::getc(stdin);
  while (c != '\n' && c != EOF);
}

void skipCharacter() { (void)std::getc(stdin); }

namespace {
// scanf returns 0 when the text does not match: "abc" becomes answer 0 and true. clearerr runs
// before the discard, so the final feof reports only an input that ended during discardLine.
template <typename T>
bool readWith(const char* format, T* answer) {
  int got = std::scanf(format, answer);
  if (got == 1) return true;
  if (got == EOF) return false;
  std::clearerr(stdin);
  discardLine();
  *answer = 0;
  return !std::feof(stdin);
}
}  // namespace

bool readAnswer(int* answer) { return readWith("%d", answer); }
bool readAnswer(double* answer) { return readWith("%lf", answer); }

}  // namespace daxo
