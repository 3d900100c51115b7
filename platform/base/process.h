// The process around the game: its standard streams, the signals that end
// it, and how it ends (process.cpp; process_posix.cpp and process_win32.cpp
// for what differs).
#pragma once

#include <string>

// Points every closed descriptor among 0, 1 and 2 at /dev/null, so that no
// file opened later (the X connection, a trace, an asset) takes its number
// and receives what is written to standard error. Call it first thing in
// main, before anything opens a file.
void guardStandardStreams();
// Whether descriptor 0, 1 or 2 was closed when guardStandardStreams ran
// (it now reads or writes /dev/null).
bool standardStreamWasClosed(int fd);
// For the system's half (process_win32.cpp): descriptor 0, 1 or 2 was
// opened anew (on a console), and is closed no more.
void standardStreamReopened(int fd);

// A window program on Windows gets no standard streams when a console
// starts it: those that guardStandardStreams found closed (1 and 2) are
// pointed at the console of the process that started it, when it has one,
// so that --help and --version print where they were asked for. Call it
// after guardStandardStreams. Nothing elsewhere, or when the streams are
// open (a pipe, a file, a console of its own).
void attachParentConsole();

// From here on SIGINT, SIGTERM and SIGHUP (the terminal or the session
// gone) only note that they came (a second one ends the process at once);
// the game ends at its next look at the events, its outputs written out. A
// signal that the caller set to be ignored stays ignored. (Nothing on
// Windows, where a window's game gets no such signals.)
void watchQuitSignals();
// The SIGINT, SIGTERM or SIGHUP that came, or 0.
int quitSignal();
// Flushes the stdio streams and ends the process at once: by the signal that
// came, re-raised with its default action, so that the caller sees
// 128 + its number; else with `code`.
[[noreturn]] void endProcess(int code);

// Writes `text` (the usage, the version) to standard output and flushes it:
// false with the reason when it is closed ("standard output is closed") or
// the write or the flush failed.
bool writeStandardOutput(const std::string& text, std::string& why);
