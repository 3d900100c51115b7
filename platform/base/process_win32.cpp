// The process on Windows: a console to print in, and no quit signals (a
// window's game gets none).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "platform/base/fd.h"
#include "platform/base/process.h"

void attachParentConsole() {
  if (!standardStreamWasClosed(1) && !standardStreamWasClosed(2)) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  for (int fd : {1, 2}) {
    if (!standardStreamWasClosed(fd)) continue;
    const int console = _open("CONOUT$", _O_WRONLY | _O_TEXT);
    if (console < 0) continue;
    std::fflush(fd == 1 ? stdout : stderr);
    fdMoveTo(console, fd);
    standardStreamReopened(fd);
  }
}

void watchQuitSignals() {}

int quitSignal() { return 0; }

void endProcess(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}
