// The few calls into the system that shared code needs and that differ
// between systems: kept here so that the game and the tools stay plain C++
// (portable_posix.cpp, portable_win32.cpp).
#pragma once

#include <string>

// The folder of the running executable; empty when it cannot be told.
std::string executableDir();
// Makes `dir` the working directory; false when it cannot be entered.
bool changeDirectory(const std::string& dir);
// Standard input and output carry bytes as they are: no line-end
// translation, no end at a byte 0x1A (a no-op where streams never change
// bytes).
void binaryStdio();
// Whether `name` is a full path (on Windows "C:\", "C:/", "\\server" or
// from the root of the drive).
bool isAbsolutePath(const std::string& name);
// The working folder as a full path; empty when it cannot be known (it was
// removed, or lies beyond this process's root).
std::string workingFolder();
