// Letter keys by their labels (labels.h).
#include "platform/comfort/labels.h"

namespace {

// The set-1 codes of a..z on the US layout.
constexpr int kLetterCodes[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                  49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

int letterCode(int c) {
  if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  return c >= 'a' && c <= 'z' ? kLetterCodes[c - 'a'] : 0;
}

bool isLetterPlace(int code) {
  for (const int letter : kLetterCodes)
    if (letter == code) return true;
  return false;
}

// The US layout's punctuation keys by their unshifted marks.
int markCode(int c) {
  // clang-format off
  switch (c) {
    case '-': return 12;  case '=': return 13;  case '[': return 26;  case ']': return 27;
    case ';': return 39;  case '\'': return 40; case '`': return 41;  case '\\': return 43;
    case ',': return 51;  case '.': return 52;  case '/': return 53;
    default: return 0;
  }
  // clang-format on
}

}  // namespace

int labelledKeyCode(int positional, int label) {
  if (const int letter = letterCode(label)) return letter;
  if (isLetterPlace(positional))
    if (const int mark = markCode(label)) return mark;
  return positional;
}
