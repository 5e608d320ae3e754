// Dialogue answers from the standard input, with the memory of an unfinished answer line.
#include "formats/answers.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace daxo {

namespace {

// Whether the characters after the last answer read, up to its newline, are still waiting.
bool lineOpen = false;

void dropRestOfLine() {
  int c;
  do c = std::getc(stdin);
  while (c != '\n' && c != EOF);
  lineOpen = false;
}

template <typename T>
Answer readWith(const char* format, T* value) {
  const int got = std::scanf(format, value);
  if (got == 1) {
    lineOpen = true;  // at least the newline after the number is still there
    return Answer::Number;
  }
  lineOpen = false;
  if (got == EOF) return Answer::End;
  // Characters that are no number: the rest of their line goes, and the question is asked again.
  dropRestOfLine();
  return std::feof(stdin) || std::ferror(stdin) ? Answer::End : Answer::NotANumber;
}

}  // namespace

Answer readNumber(long* value) { return readWith("%ld", value); }

Answer readNumber(float* value) {
  Answer answer = readWith("%f", value);
  if (answer == Answer::Number && !std::isfinite(*value)) {
    dropRestOfLine();
    return std::feof(stdin) || std::ferror(stdin) ? Answer::End : Answer::NotANumber;
  }
  return answer;
}

void discardPendingInput() {
  if (lineOpen) dropRestOfLine();
}

void forgetPendingInput() { lineOpen = false; }

int readCharacter() {
  const int c = std::getc(stdin);
  lineOpen = c != '\n' && c != EOF;
  return c;
}

bool readLine(char* line, int size) {
  if (std::fgets(line, size, stdin) == nullptr) {
    lineOpen = false;
    line[0] = '\0';
    return false;
  }
  const size_t length = std::strlen(line);
  lineOpen = length > 0 && line[length - 1] != '\n' && !std::feof(stdin);
  return true;
}

}  // namespace daxo
