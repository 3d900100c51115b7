// The signals that end the process, on a POSIX system.
#include <pthread.h>
#include <signal.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "platform/base/process.h"

namespace {

volatile std::sig_atomic_t g_quitSignal = 0;

void noteQuitSignal(int sig) { g_quitSignal = sig; }

}  // namespace

// Standard output and error are open wherever a console started us.
void attachParentConsole() {}

void watchQuitSignals() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction act {};
    act.sa_handler = noteQuitSignal;
    sigemptyset(&act.sa_mask);
    // The first one asks the game to end; a second one ends it outright,
    // even if the game is stuck.
    act.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(sig, &act, nullptr);
  }
}

int quitSignal() { return g_quitSignal; }

void endProcess(int code) {
  std::fflush(nullptr);
  if (const int sig = g_quitSignal) {
    std::signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(sig);
  }
  std::_Exit(g_quitSignal ? 128 + g_quitSignal : code);
}
