// Console input shared by the set-up dialogues: answers are read from the standard input.
#pragma once

namespace daxo {

// Reads and drops the rest of the current input line (up to and including its newline).
void discardLine();

// Reads one character and drops it (the newline left after an answer read with "%d").
void skipCharacter();

// Reads one "%d" answer. An answer that is not a number drops the rest of its line and counts
// as 0 (out of range for every dialogue, so the question is asked again); false only when the
// standard input has ended.
bool readAnswer(int* answer);

// Like readAnswer for one "%f" answer.
bool readAnswer(double* answer);

}  // namespace daxo
