// An output file written over in place: opened without emptying it first,
// and cut to the length written when it is finished. Emptying a file that
// holds data and then writing it anew makes some file systems push it to
// the disk at its close (a safeguard for programs that replace a file that
// way); writing over it and cutting the rest off at the end does not.
#pragma once

#include <cstdio>
#include <string>

// Opens `path` for writing, creating it if need be, without emptying it
// (on Windows it is emptied): the descriptor, not inherited, or -1 with
// errno set. A FIFO or a device is opened as "wb" would open it.
int openOutputInPlace(const std::string& path);
// Flushes `f` and, when it is a regular file, cuts it at the position
// written to. False with errno set when the flush or the cut failed; the
// stream stays open.
bool cutAtWritten(std::FILE* f);
