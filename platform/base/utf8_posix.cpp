// Elsewhere the command line is UTF-8 as it comes.
#include "platform/base/utf8.h"

std::vector<std::string> programArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0), argv + argc);
}
