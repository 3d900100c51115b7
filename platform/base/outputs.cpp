#include "platform/base/outputs.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/base/fd.h"
#include "platform/base/files.h"
#include "platform/base/process.h"

namespace {

std::string reason(int err) {
  if (fdNobodyReads(err)) return "a FIFO that nobody reads (start its reader first)";
  return std::strerror(err);
}

// How often a FIFO is tried again while it waits for its reader.
constexpr int kFifoRetryMs = 10;

// Opens one output; the reason when it cannot. `created`: this open made
// the file.
bool openOne(OutputFile& out, FifoOpen fifos, bool& created, std::string& why, OutputFault& fault) {
  created = false;
  fault = OutputFault::kCannotOpen;
  if (out.path == "-") {
    if (standardStreamWasClosed(1)) {
      why = "standard output is closed";
      return false;
    }
    out.fd = 1;
    out.kind = fdKind(1);
    out.regular = out.kind == FdKind::kRegular;
    const int64_t at = out.regular ? fdPosition(1) : 0;
    out.start = at > 0 ? at : 0;
    if (out.fileOnly && !out.regular) {
      out.fd = -1;
      why = "not a regular file";
      return false;
    }
    return true;
  }
  const char* path = out.path.c_str();
  if (fdSystemDeviceName(out.path)) {
    why = "a name the system keeps for a device";
    return false;
  }
  // An existing file is opened as it is; a new one is made, and known to be
  // this run's (a failure later removes it). Never blocking: a FIFO without
  // a reader is refused, or tried again until one comes.
  int fd = -1;
  for (;;) {
    fd = fdOpenForWriting(path, Create::kNo, true);
    if (fd < 0 && errno == ENOENT) {
      fd = fdOpenForWriting(path, Create::kNew, true);
      created = fd >= 0;
      if (fd < 0 && errno == EEXIST) fd = fdOpenForWriting(path, Create::kIfMissing, true);
    }
    if (fd >= 0 || !fdNobodyReads(errno)) break;
    if (out.fileOnly) {
      why = "not a regular file";  // a FIFO: never waited for
      return false;
    }
    if (fifos == FifoOpen::kNeedsAReader) break;
    if (quitSignal() != 0) {
      why = "a signal came while it waited for its reader";
      fault = OutputFault::kStopped;
      return false;
    }
    sleepMilliseconds(kFifoRetryMs);
  }
  if (fd < 0) {
    why = reason(errno);
    return false;
  }
  out.fd = fd;
  out.kind = fdKind(fd);
  out.regular = out.kind == FdKind::kRegular;
  out.start = 0;
  const bool refused = out.fileOnly && !out.regular;
  if (refused || !fdMakeBlocking(fd)) {
    why = refused
              ? (out.kind == FdKind::kDirectory ? "a directory, not a file" : "not a regular file")
              : reason(errno);
    fdClose(fd);
    out.fd = -1;
    if (created) removeNamed(path);
    created = false;
    return false;
  }
  return true;
}

// Where an older file written over in place is cut before anything is
// written: at the start of its last line (its "stop" or "exit"), found in
// its last kTailBytes. Only the end's pages go, so the rest is written over
// as fast as ever; what a run ended on the way leaves never ends as a
// finished run's did.
constexpr size_t kTailBytes = 64 * 1024;
int64_t lastLineStart(const OutputFile& out, int64_t size) {
  if (size <= 0) return 0;
  // Read through a descriptor of its own (the output's writes only), if
  // it is still the same file.
  const int fd = fdOpenForReading(out.path.c_str(), true);
  if (fd < 0) return 0;
  char tail[kTailBytes];
  const int64_t from = size > int64_t(kTailBytes) ? size - int64_t(kTailBytes) : 0;
  const int64_t n =
      fileIdOf(fd) == fileIdOf(out.fd) ? fdReadAt(fd, from, tail, size_t(size - from)) : -1;
  fdClose(fd);
  if (n <= 0) return 0;
  // The newline that ends the last line does not count.
  for (int64_t i = n - 2; i >= 0; --i) {
    if (tail[i] == '\n') return from + i + 1;
  }
  return from;
}

// The null device, which keeps nothing, may be named for anything.
bool isNullDevice(const FileId& id) { return id.known && id == nullDeviceId(); }

}  // namespace

std::string sameFileError(const std::string& label, const std::string& other) {
  return "cannot write " + label + ": the same file as " + other;
}

bool openOutputs(const std::vector<OutputFile*>& outs, FifoOpen fifos, std::string& error,
                 const std::vector<ReadInput>& inputs, OutputRefusal* refusal) {
  std::vector<bool> created(outs.size(), false);
  std::vector<FileId> ids(outs.size());
  // Every one closed before any is removed: Windows removes no file that is
  // open, and two names may be one file.
  auto undo = [&](size_t opened) {
    for (size_t k = 0; k < opened; ++k) closeOutput(*outs[k]);
    for (size_t k = 0; k < opened; ++k) {
      if (created[k]) removeNamed(outs[k]->path.c_str());
    }
  };
  auto fail = [&](size_t opened, size_t at, OutputFault fault, const std::string& why) {
    undo(opened);
    if (refusal) *refusal = OutputRefusal{fault, at, why};
    error = fault == OutputFault::kSameFile ? sameFileError(outs[at]->label, why)
                                            : "cannot write " + outs[at]->label + ": " + why;
    return false;
  };
  for (size_t i = 0; i < outs.size(); ++i) {
    OutputFile& out = *outs[i];
    bool made = false;
    std::string why;
    OutputFault what = OutputFault::kNone;
    if (!openOne(out, fifos, made, why, what)) return fail(i, i, what, why);
    created[i] = made;
    ids[i] = fileIdOf(out.fd);
    std::string same;
    for (size_t k = 0; k < i && same.empty(); ++k) {
      if (ids[k] == ids[i]) same = outs[k]->label;
    }
    if (const ReadInput* in = inputAt(ids[i], inputs)) same = in->label;
    if (!same.empty()) return fail(i + 1, i, OutputFault::kSameFile, same);
  }
  for (size_t i = 0; i < outs.size(); ++i) {
    OutputFile& out = *outs[i];
    if (!out.regular || out.fd == 1) continue;
    const int64_t size = fdRegularSize(out.fd);
    const int64_t keep = out.overwrite == Overwrite::kLinesInPlace   ? lastLineStart(out, size)
                         : out.overwrite == Overwrite::kWholeInPlace ? (size > 0 ? 1 : 0)
                                                                     : 0;
    if (!fdCutTo(out.fd, keep)) {
      return fail(outs.size(), i, OutputFault::kCannotOpen, reason(errno));
    }
  }
  if (refusal) *refusal = OutputRefusal{};
  return true;
}

const ReadInput* inputAt(const FileId& file, const std::vector<ReadInput>& inputs) {
  for (const ReadInput& in : inputs) {
    // Only a file is written over: a terminal or a pipe may be both; but a
    // stream the run keeps is anything but the null device.
    const bool counts = in.anyKind ? !isNullDevice(in.file) : in.file.regular;
    if (counts && in.file == file) return &in;
  }
  return nullptr;
}

int closeOutput(OutputFile& out) {
  int err = 0;
  if (out.fd >= 0 && out.fd != 1 && fdClose(out.fd) != 0) err = errno;
  out.fd = -1;
  return err;
}

bool writeWholeOutput(OutputFile& out, const void* bytes, size_t size, std::string& why) {
  const char* p = static_cast<const char*>(bytes);
  int err = 0;
  if (out.regular && !fdSeek(out.fd, out.start)) err = errno != 0 ? errno : EIO;
  for (size_t done = 0; err == 0 && done < size;) {
    errno = 0;
    const int64_t n = fdWrite(out.fd, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 && errno != 0 ? errno : EIO;
      break;
    }
    done += size_t(n);
  }
  if (err == 0 && out.regular && !fdCutTo(out.fd, out.start + int64_t(size))) err = errno;
  const int closed = closeOutput(out);
  if (err == 0) err = closed;
  if (err != 0) why = std::strerror(err);
  return err == 0;
}

// ---- the writer -----------------------------------------------------------------

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool kHaveThreads = false;
#else
constexpr bool kHaveThreads = true;
#endif

struct OutputWriter::State {
  OutputFile out;
  WriteMode mode = WriteMode::kInline;
  size_t maxQueued = kMaxQueuedBytes;
  int64_t written = 0;               // bytes of whole pieces written from out.start on
  std::atomic<int64_t> progress{0};  // bytes written at all, counted as they go

  std::mutex m;
  std::condition_variable wake;  // to the thread: something to write, or stop
  std::condition_variable idle;  // from the thread: it has ended
  std::condition_variable room;  // from the thread: it took what waited
  // When this output first saw a quit signal while it waited.
  std::chrono::steady_clock::time_point signalled = std::chrono::steady_clock::time_point::max();
  std::string queue;    // handed over, not yet taken by the thread
  size_t inFlight = 0;  // taken, being written (it counts to the bound)
  bool stop = false;
  bool done = false;
  std::string failure;
  std::thread thread;
};

namespace {

// After a write of `piece` failed with `done` of its bytes written: a
// regular file loses the part of a line it got.
void cutBack(OutputWriter::State& s, const std::string& piece, size_t done) {
  if (!s.out.regular) return;
  const size_t last = done == 0 ? std::string::npos : piece.rfind('\n', done - 1);
  fdCutTo(s.out.fd, s.out.start + s.written + int64_t(last == std::string::npos ? 0 : last + 1));
}

// Writes all of `piece`; empty, or the reason it could not.
std::string writeOut(OutputWriter::State& s, const std::string& piece) {
  size_t done = 0;
  while (done < piece.size()) {
    errno = 0;
    const int64_t n = fdWrite(s.out.fd, piece.data() + done, piece.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 && errno != 0 ? errno : EIO;
      cutBack(s, piece, done);
      return std::strerror(err);
    }
    done += size_t(n);
    s.progress += n;
  }
  s.written += int64_t(piece.size());
  return "";
}

void runWriter(std::shared_ptr<OutputWriter::State> s) {
  // A paced output's reader gone ends the process by SIGPIPE, as it ends
  // any filter whose output is its whole point.
  if (s->mode != WriteMode::kPaced) keepPipeSignalsOffThisThread();
  std::unique_lock<std::mutex> lock(s->m);
  for (;;) {
    s->wake.wait(lock, [&] { return !s->queue.empty() || s->stop; });
    if (s->queue.empty()) break;
    std::string piece;
    piece.swap(s->queue);
    s->inFlight = piece.size();
    s->room.notify_all();
    const bool failed = !s->failure.empty();
    lock.unlock();
    const std::string why = failed ? std::string() : writeOut(*s, piece);
    lock.lock();
    s->inFlight = 0;
    if (!why.empty() && s->failure.empty()) s->failure = why;
  }
  s->done = true;
  s->idle.notify_all();
}

std::string mebibytes(size_t n) { return std::to_string(n >> 20) + " MiB"; }

// Waits on `cv`, the lock held, until `ready` holds, for as long as the
// writes move: false when given up, once nothing was written for `stallMs`,
// or kSignalWaitMs after the output first saw a quit signal.
template <class Ready>
bool waitWhileMoving(OutputWriter::State& s, std::unique_lock<std::mutex>& lock,
                     std::condition_variable& cv, int stallMs, Ready ready) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point lastProgress = Clock::now();
  int64_t seen = s.progress;
  while (!cv.wait_for(lock, std::chrono::milliseconds(20), ready)) {
    const Clock::time_point now = Clock::now();
    if (s.progress != seen) {
      seen = s.progress;
      lastProgress = now;
    }
    if (quitSignal() != 0 && s.signalled == Clock::time_point::max()) s.signalled = now;
    if (now - lastProgress >= std::chrono::milliseconds(stallMs) ||
        now - std::min(s.signalled, now) >= std::chrono::milliseconds(kSignalWaitMs)) {
      return false;
    }
  }
  return true;
}

// Held in a write by a reader who does not read: what waits is dropped, and
// the thread will be let go with its descriptor.
void giveUp(OutputWriter::State& s) {
  if (s.failure.empty()) {
    s.failure = "the reader stopped reading: " + std::to_string(s.queue.size() + s.inFlight) +
                " bytes were not written";
  }
  s.queue.clear();
  s.queue.shrink_to_fit();
}

}  // namespace

OutputWriter::OutputWriter() = default;

OutputWriter::~OutputWriter() { finish(2000); }

void OutputWriter::start(OutputFile& out, WriteMode mode, size_t maxQueued) {
  finish(0);
  s_ = std::make_shared<State>();
  s_->out = out;
  out.fd = -1;
  s_->mode = kHaveThreads ? mode : WriteMode::kInline;
  s_->maxQueued = maxQueued;
  if (s_->mode != WriteMode::kInline) s_->thread = std::thread(runWriter, s_);
}

bool OutputWriter::active() const { return s_ != nullptr; }

void OutputWriter::write(std::string& text) {
  if (!s_ || text.empty()) {
    text.clear();
    return;
  }
  State& s = *s_;
  std::unique_lock<std::mutex> lock(s.m);
  if (!s.failure.empty()) {
    text.clear();
  } else if (s.mode == WriteMode::kInline) {
    lock.unlock();
    const std::string why = writeOut(s, text);
    lock.lock();
    if (!why.empty()) s.failure = why;
    text.clear();
  } else if (s.mode == WriteMode::kPaced && !waitWhileMoving(s, lock, s.room, kNoStallLimit, [&] {
               return s.queue.empty() || s.queue.size() + text.size() <= s.maxQueued;
             })) {
    giveUp(s);
    text.clear();
  } else if (!s.failure.empty()) {
    text.clear();  // the thread failed while we waited
  } else if (s.mode == WriteMode::kBackground &&
             s.inFlight + s.queue.size() + text.size() > s.maxQueued) {
    // Whole pieces are dropped: what reached the file is whole lines.
    s.failure = "the reader is not keeping up: more than " + mebibytes(s.maxQueued) +
                " waited to be written";
    s.queue.clear();
    s.queue.shrink_to_fit();
    text.clear();
  } else {
    if (s.queue.empty()) {
      s.queue.swap(text);
    } else {
      s.queue += text;
      text.clear();
    }
    s.wake.notify_one();
  }
}

bool OutputWriter::finish(int stallMs) {
  if (!s_) return true;
  std::shared_ptr<State> s = std::move(s_);
  bool closable = true;
  std::string failure;
  {
    std::unique_lock<std::mutex> lock(s->m);
    if (s->thread.joinable()) {
      s->stop = true;
      s->wake.notify_one();
      // The thread let go, the process ends without it.
      if (!waitWhileMoving(*s, lock, s->idle, stallMs, [&] { return s->done; })) {
        giveUp(*s);
        closable = false;
      }
    }
    failure = s->failure;
  }
  if (closable) {
    if (s->thread.joinable()) s->thread.join();
    // Written over in place: what is left of an older file goes.
    if (failure.empty() && s->out.overwrite != Overwrite::kEmptied && s->out.regular &&
        s->out.fd != 1 && !fdCutTo(s->out.fd, s->out.start + s->written)) {
      failure = std::strerror(errno);
    }
    const int err = closeOutput(s->out);
    if (err != 0 && failure.empty()) failure = std::strerror(err);
  } else {
    s->thread.detach();
  }
  lastFailure_ = failure;
  return failure.empty();
}

std::string OutputWriter::failure() const {
  if (!s_) return lastFailure_;
  std::lock_guard<std::mutex> lock(s_->m);
  return s_->failure;
}

bool LineFile::finish(int stallMs, std::string& error) {
  flush();
  if (!writer.active() || writer.finish(stallMs)) return true;
  error = "cannot write " + target.label + ": " + writer.failure();
  return false;
}
