// The names a user gives on a command line are theirs: relative to the
// folder the program was started in, whatever folder the game then works in.
#pragma once

#include <string>

// The folder the program was started in, as an absolute path, taken on the
// first call (make it before any change of folder); empty when it cannot be
// known (it was removed, or lies beyond reach).
const std::string& startFolder();
// Makes `name` independent of the working folder: "-" and an absolute name
// stay as they are, a relative one is joined to startFolder(). False, with
// `error` naming the name and `what` (an option, say), when the name is
// relative and the starting folder is unknown: a relative name must never
// land somewhere else.
bool fromStartFolder(std::string& name, const std::string& what, std::string& error);

// Enters the folder the game reads its files from: `given` (--dir, taken
// from the start folder) or, when it is empty, `fallback` (a full path; or
// empty: stay). False, with the message and the exit status, when it cannot
// be: 2 for a --dir that cannot be used, 1 for the fallback.
bool enterGameFolder(const std::string& given, const std::string& fallback, std::string& error,
                     int& status);
