// The files a run writes under names the user gives (a trace, a recording):
// opened all together before any of them is changed, never waiting for a
// reader that is not there, never two names for one file; written in whole
// lines, by a writer that a reader who stops reading cannot hold up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/files.h"

struct OutputFile {
  std::string path;   // what is opened; "-": standard output
  std::string label;  // how messages name it: "'t.jsonl' (--trace)"
  // Filled in by openOutputs:
  int fd = -1;
  bool regular = false;  // a regular file, which can be cut back
  int64_t start = 0;     // where the writing begins in it (0 but on an
                         // inherited standard output)
};

// An input the run has read (a key script), which no output may be: it
// would be written over, and a run ended early would leave it cut short.
struct ReadInput {
  std::string label;  // how messages name it: "'r.keys' (--replay)"
  FileId file;        // fileIdOf what was read; only a regular file counts
};

enum class FifoOpen {
  kWait,          // a FIFO is opened as it is: the open waits for its reader
  kNeedsAReader,  // a FIFO that nobody reads yet is refused
};

// Opens every one of `outs` for writing. "-" is standard output, refused
// when it was closed at start-up (it is /dev/null now); any other name is
// opened without truncation, as no controlling terminal, and closed on exec.
// Two outputs that are one file (the same device and inode once opened,
// whatever the names) are refused, and so is an output that is one of
// `inputs`. Only when all are open are the regular files among them
// (standard output aside) emptied. False, with `error` ("cannot write
// LABEL: why"), when any of them cannot be used; those opened are then
// closed, the files this call created removed, and no existing file has
// changed.
bool openOutputs(const std::vector<OutputFile*>& outs, FifoOpen fifos, std::string& error,
                 const std::vector<ReadInput>& inputs = {});
// The input among `inputs` that `file` is, or nullptr.
const ReadInput* inputAt(const FileId& file, const std::vector<ReadInput>& inputs);
// An opened output as a stdio stream ("wb"): stdout for standard output,
// else a stream that owns the descriptor from now on (fd becomes -1).
// nullptr, with the descriptor closed, when no stream can be made.
std::FILE* outputStream(OutputFile& out);
// Closes the descriptor unless it is standard output; 0 or the errno of a
// failed close.
int closeOutput(OutputFile& out);

// How an output's writes are made:
// - kInline: in the caller, which waits for a slow reader (where there are
//   no threads);
// - kBackground: by a thread of its own, so that a reader who stops reading
//   (a full pipe, a FIFO, a terminal held with Ctrl+S) never holds the game.
//   What waits is kept in memory up to a bound, past which the output is
//   lost;
// - kPaced: by a thread of its own, the caller waiting for a slow reader once
//   the bound's worth waits (the simulator, whose output is the whole point
//   of a run), but only until kSignalWaitMs after a quit signal: then the
//   output is lost, and a reader who does not read cannot keep the process
//   from ending. A reader gone ends the process by SIGPIPE.
enum class WriteMode { kInline, kBackground, kPaced };

// What may wait for a slow reader before the output counts as lost (in
// kPaced: before the caller waits).
constexpr size_t kMaxQueuedBytes = size_t(64) << 20;
// How long an output is still waited for once a quit signal has come.
constexpr int kSignalWaitMs = 500;
// A reader that is slow, however slow, is waited for (but for a signal).
constexpr int kNoStallLimit = INT32_MAX;

// Writes whole lines to an output opened by openOutputs. A failed write
// cuts a regular file back to its last whole line, so that what is there
// can still be read (half of "down 28" could read as another key); the
// first failure is kept, and what comes after it is dropped.
struct OutputWriter {
  OutputWriter();
  ~OutputWriter();  // finish(2000)
  OutputWriter(const OutputWriter&) = delete;
  OutputWriter& operator=(const OutputWriter&) = delete;

  // Takes the output: its descriptor is the writer's from now on.
  void start(OutputFile& out, WriteMode mode, size_t maxQueued = kMaxQueuedBytes);
  bool active() const;
  // Hands over `text`, whole lines only, and leaves it empty. In the
  // background mode this never waits for the reader.
  void write(std::string& text);
  // Everything handed over written out, then the output closed (standard
  // output stays open). A background write is waited for while it moves:
  // the output is given up as lost once nothing was written for `stallMs`
  // (kNoStallLimit: never for that), or kSignalWaitMs after a quit signal
  // (process.h), so that SIGTERM ends the game in time. False when anything
  // was lost: failure() says why.
  bool finish(int stallMs);
  // The first failure ("No space left on device", "the reader stopped
  // reading: ..."), or empty.
  std::string failure() const;

  struct State;

 private:
  std::shared_ptr<State> s_;
  std::string lastFailure_;  // once finished
};
