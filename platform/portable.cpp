#include "platform/portable.h"

#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <direct.h>
#else
#include <unistd.h>
#endif

bool changeDirectory(const std::string& dir) {
#ifdef _WIN32
  return _chdir(dir.c_str()) == 0;
#else
  return chdir(dir.c_str()) == 0;
#endif
}

void binaryStdio() {
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
}
