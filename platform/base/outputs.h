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
#include <string_view>
#include <vector>

#include "platform/base/fd.h"
#include "platform/base/files.h"

enum class Overwrite { kEmptied, kLinesInPlace, kWholeInPlace };

struct OutputFile {
  std::string path;   // what is opened; "-": standard output
  std::string label;  // how messages name it: "'t.jsonl' (--trace)"
  // How an existing regular file is written over, once every output is
  // open: emptied; or in place, written from its start and cut at its
  // length when finished (OutputWriter::finish, writeWholeOutput), for an
  // emptied file makes ext4 push it to the disk at its close. Before
  // anything is written, a file of lines (a trace) loses its last line,
  // which costs only the pages of its end (a file cut short has every page
  // made anew); a whole (a picture) is cut to its first byte. Either way a
  // run that never finishes leaves nothing that passes for a finished one:
  // never an older trace's "stop" at its end, never an older picture's
  // rest behind a new header.
  Overwrite overwrite = Overwrite::kEmptied;
  // Only a regular file will do (a picture): a FIFO, a device or a folder is
  // refused.
  bool fileOnly = false;
  // Filled in by openOutputs:
  int fd = -1;
  bool regular = false;  // a regular file, which can be cut back
  FdKind kind = FdKind::kUnknown;
  int64_t start = 0;  // where the writing begins in it (0 but on an
                      // inherited standard output)
};

// An input the run has read (a key script), which no output may be: it
// would be written over, and a run ended early would leave it cut short.
struct ReadInput {
  std::string label;  // how messages name it: "'r.keys' (--replay)"
  FileId file;        // fileIdOf what was read; only a regular file counts
  // A stream the run keeps for itself (a batch's results on standard
  // output): whatever it is, a file, a pipe or a terminal, it counts; only
  // the null device, which keeps nothing, may be named again.
  bool anyKind = false;
};

enum class FifoOpen {
  kWait,          // a FIFO is waited for until its reader comes, or a quit signal
  kNeedsAReader,  // a FIFO that nobody reads yet is refused
};

// Why openOutputs refused.
enum class OutputFault {
  kNone,
  kCannotOpen,  // the system said no, or it is no file where one must be
  kSameFile,    // one file named twice, or an input
  kStopped,     // a quit signal came while a FIFO waited for its reader
};
struct OutputRefusal {
  OutputFault fault = OutputFault::kNone;
  size_t index = 0;  // of the output refused
  std::string why;   // the reason alone, without the label
};

// Opens every one of `outs` for writing. "-" is standard output, refused
// when it was closed at start-up (it is /dev/null now); any other name is
// opened without truncation, as no controlling terminal, and closed on exec;
// never one of the names Windows keeps for its devices (there). Two
// outputs that are one file (the same device and inode once opened,
// whatever the names: a link, a name in another case where case does not
// count) are refused, and so is an output that is one of `inputs`, with one
// message: "cannot write LABEL: the same file as OTHER". Only when all are
// open are the regular files among them (standard output aside) emptied,
// or, in place, cut as `overwrite` says. False, with `error` ("cannot write
// LABEL: why") and `refusal` when given, when any of them cannot be used;
// those opened are then closed, the files this call created removed, and
// no existing file has changed.
bool openOutputs(const std::vector<OutputFile*>& outs, FifoOpen fifos, std::string& error,
                 const std::vector<ReadInput>& inputs = {}, OutputRefusal* refusal = nullptr);
// The input among `inputs` that `file` is, or nullptr.
const ReadInput* inputAt(const FileId& file, const std::vector<ReadInput>& inputs);
// The message for an output on a file already named, in both programs.
std::string sameFileError(const std::string& label, const std::string& other);
// Closes the descriptor unless it is standard output; 0 or the errno of a
// failed close.
int closeOutput(OutputFile& out);
// Writes all of `bytes` to an opened output from its start, cuts a regular
// file at their end, and closes it: false with the reason when any of it
// failed.
bool writeWholeOutput(OutputFile& out, const void* bytes, size_t size, std::string& why);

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

// A file of whole lines the user named (a trace, a recording), the one sink
// of both programs: lines gathered into pieces of `piece` bytes and handed
// to a writer. Open `target` with openOutputs, then start.
struct LineFile {
  OutputFile target;
  OutputWriter writer;
  std::string pending;
  size_t piece = size_t(1) << 20;

  void start(WriteMode mode, size_t pieceBytes, size_t maxQueued = kMaxQueuedBytes) {
    piece = pieceBytes;
    writer.start(target, mode, maxQueued);
  }
  bool active() const { return writer.active(); }
  // Text of whole lines.
  void add(std::string_view text) {
    pending.append(text);
    if (pending.size() >= piece) flush();
  }
  void flush() { writer.write(pending); }
  // Everything written out and the file closed (OutputWriter::finish);
  // false with "cannot write LABEL: why".
  bool finish(int stallMs, std::string& error);
};
