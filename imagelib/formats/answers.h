// Answers to the set-up dialogues, read from the standard input one after the other. Besides
// reading, it remembers whether the last answer left the rest of its line waiting (a number
// read with scanf leaves at least its newline), so that "throw away what is pending" drops that
// rest and nothing more: answers piped in one per line are then taken in order, whether the
// standard input is a terminal, a file or a pipe whose whole content is already buffered.
#pragma once

namespace daxo {

enum class Answer {
  Number,      // a number was read
  NotANumber,  // the line held no number (or not a finite one): the rest of the line is dropped
  End,         // the standard input ended (or failed) before an answer
};

// Reads one integer answer ("%ld": leading blanks and a sign are accepted, values beyond the
// range of long are limited to it).
Answer readNumber(long* value);

// Reads one decimal answer ("%f"); infinities and NaN count as no number.
Answer readNumber(float* value);

// Throws away the rest of the line the last answer was read from, when it is still waiting
// (through its newline). Reads nothing when the last answer ended its line.
void discardPendingInput();

// Reads the next character of the standard input; EOF at its end.
int readCharacter();

// Reads one line of at most size - 1 characters into line (its newline included when it fits,
// as fgets does). A longer line leaves its rest waiting. False when the standard input ended
// before any character.
bool readLine(char* line, int size);

// The standard input was replaced (freopen, dup2): nothing of an earlier answer is pending.
void forgetPendingInput();

}  // namespace daxo
