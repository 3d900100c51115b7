// Every game kept: the recording of each run of the real game in the
// player's state folder, $XDG_STATE_HOME/blueknight/replays/
// (~/.local/state/blueknight/replays/ by default; on Windows
// %LOCALAPPDATA%\blueknight\replays), one file a run named by its start
// time, YYYY-MM-DD_HH-MM-SS.keys (-2, -3, ... when two start in one
// second). The newest runs are kept, as many as the bound allows.
//
// While the game runs its recording grows line by line in a hidden file
// beside (.NAME.part, every line one write, so it always ends in whole
// lines); when the run ends the file is flushed to the disk and takes its
// name, so that a kept game is either whole or not there. When the process
// ends abnormally (a fatal signal, an abort, an uncaught exception; on
// Windows an unhandled exception) the recording so far takes its name all
// the same, with a last line "# ended by WHAT at MS": everything done then
// is async-signal-safe. The next start names it in one line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kit/kit.h"

struct KeptBound {
  size_t runs = 20;                     // at most this many recordings
  uint64_t bytes = uint64_t(10) << 20;  // and at most this much in all
};

// The folder of kept games; empty, with the reason in `why`, when there is
// none to be had (no HOME, or one that is not absolute).
std::string keptGamesFolder(std::string& why);

// The kept recordings in `folder`, oldest first (their names sort so), as
// full paths; other files are not counted.
std::vector<std::string> keptGames(const std::string& folder);

// Removes the oldest kept games of `folder` until what stays is within
// `bound`, leaving room for one more run.
void pruneKeptGames(const std::string& folder, const KeptBound& bound);

// The games in `folder` that ended abnormally since this was last asked,
// one line each that names the recording; each is named once. A game that
// nothing could follow (killed outright, the system stopped) left its
// growing file: it is kept now, cut to whole lines, with the note "# ended
// by a cause unknown ... at MS" (its last key), unless its game still runs.
std::vector<std::string> crashedGames(const std::string& folder);

// Begins keeping this run, which started at `start`: makes the folder,
// removes the oldest past the bound and opens the new file. False with
// `warning` (one line) when the folder cannot be made or written: the game
// plays, unkept.
bool startKeeping(const std::string& folder, const LocalTime& start, const KeptBound& bound,
                  std::string& warning);
// A line of the recording, without its newline (SessionFiles::keep). A
// failed write ends the keeping: the file is removed at the end.
void keepLine(const char* line);
// The run ended (or was ended by a signal it handled): the file takes its
// name. False with `warning` when it could not be written whole (it is
// then removed). Nothing to do without startKeeping.
bool finishKeeping(std::string& warning);
// The run will not be kept after all (its command line was refused): the
// file is removed.
void dropKeeping();
// The path of the file being kept ("" when none), and its final name.
std::string keptGamePath();

// From now on a fatal signal, an abort or an uncaught exception (on
// Windows an unhandled exception) leaves the recording so far under its
// name with the note of how the run ended; then the process ends as it
// would have.
void keepOnCrash();

// `--replay last`: the newest kept game's path, or empty with the reason.
std::string newestKeptGame(std::string& why);
