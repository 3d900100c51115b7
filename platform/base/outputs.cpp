#include "platform/base/outputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>
#else
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/base/files.h"
#include "platform/base/process.h"
#include "platform/base/utf8.h"

namespace {

#ifdef _WIN32
// A Windows path names no FIFO: an open never waits.
constexpr int kWriteFlags = _O_WRONLY | _O_BINARY | _O_NOINHERIT;
int openFile(const char* path, int extra, bool) {
  return _wopen(wideOf(path).c_str(), kWriteFlags | extra, _S_IREAD | _S_IWRITE);
}
constexpr int kCreate = _O_CREAT;
constexpr int kExclusive = _O_EXCL;
int closeFd(int fd) { return _close(fd); }
void removeFile(const char* path) { _wunlink(wideOf(path).c_str()); }
bool isRegular(int fd) {
  struct _stat64 st {};
  return _fstat64(fd, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG;
}
bool makeBlocking(int) { return true; }
bool empty(int fd) { return _chsize_s(fd, 0) == 0; }
bool cutTo(int fd, int64_t size) { return _chsize_s(fd, size) == 0; }

int writeSome(int fd, const char* p, size_t n) {
  return _write(fd, p, unsigned(n > (1u << 30) ? (1u << 30) : n));
}
void keepPipeSignalsOff() {}
int64_t position(int fd) { return _lseeki64(fd, 0, SEEK_CUR); }
#else
constexpr int kCreate = O_CREAT;
constexpr int kExclusive = O_EXCL;
int openFile(const char* path, int extra, bool nonBlocking) {
  return open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC | (nonBlocking ? O_NONBLOCK : 0) | extra, 0666);
}
int closeFd(int fd) { return close(fd); }
void removeFile(const char* path) { unlink(path); }
bool isRegular(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}
// The descriptor is this open's own (standard output is never touched): the
// writes may block again, in the thread that makes them.
bool makeBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}
bool empty(int fd) { return ftruncate(fd, 0) == 0; }
bool cutTo(int fd, int64_t size) { return ftruncate(fd, off_t(size)) == 0; }

ssize_t writeSome(int fd, const char* p, size_t n) { return ::write(fd, p, n); }
// A reader gone is a failed write (EPIPE) for the writer thread, not a
// SIGPIPE that ends the game and loses the other output.
void keepPipeSignalsOff() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}
int64_t position(int fd) { return int64_t(lseek(fd, 0, SEEK_CUR)); }
#endif

std::string reason(int err) {
#ifndef _WIN32
  // O_NONBLOCK on a FIFO without a reader.
  if (err == ENXIO) return "a FIFO that nobody reads (start its reader first)";
#endif
  return std::strerror(err);
}

// Opens one output; the reason when it cannot. `created`: this open made
// the file.
bool openOne(OutputFile& out, FifoOpen fifos, bool& created, std::string& why) {
  created = false;
  if (out.path == "-") {
    if (standardStreamWasClosed(1)) {
      why = "standard output is closed";
      return false;
    }
    out.fd = 1;
    out.regular = isRegular(1);
    const int64_t at = out.regular ? position(1) : 0;
    out.start = at > 0 ? at : 0;
    return true;
  }
  const bool nonBlocking = fifos == FifoOpen::kNeedsAReader;
  const char* path = out.path.c_str();
  // An existing file is opened as it is; a new one is made, and known to be
  // this run's (a failure later removes it).
  int fd = openFile(path, 0, nonBlocking);
  if (fd < 0 && errno == ENOENT) {
    fd = openFile(path, kCreate | kExclusive, nonBlocking);
    created = fd >= 0;
    if (fd < 0 && errno == EEXIST) fd = openFile(path, kCreate, nonBlocking);
  }
  if (fd < 0) {
    why = reason(errno);
    return false;
  }
  if (nonBlocking && !makeBlocking(fd)) {
    why = reason(errno);
    closeFd(fd);
    if (created) removeFile(path);
    created = false;
    return false;
  }
  out.fd = fd;
  out.regular = isRegular(fd);
  out.start = 0;
  return true;
}

}  // namespace

bool openOutputs(const std::vector<OutputFile*>& outs, FifoOpen fifos, std::string& error,
                 const std::vector<ReadInput>& inputs) {
  std::vector<bool> created(outs.size(), false);
  std::vector<FileId> ids(outs.size());
  auto undo = [&](size_t opened) {
    for (size_t k = 0; k < opened; ++k) {
      closeOutput(*outs[k]);
      if (created[k]) removeFile(outs[k]->path.c_str());
    }
  };
  for (size_t i = 0; i < outs.size(); ++i) {
    OutputFile& out = *outs[i];
    bool made = false;
    std::string why;
    if (!openOne(out, fifos, made, why)) {
      undo(i);
      error = "cannot write " + out.label + ": " + why;
      return false;
    }
    created[i] = made;
    ids[i] = fileIdOf(out.fd);
    std::string same;
    for (size_t k = 0; k < i && same.empty(); ++k) {
      if (ids[k] == ids[i]) same = outs[k]->label;
    }
    if (const ReadInput* in = inputAt(ids[i], inputs)) same = in->label;
    if (!same.empty()) {
      undo(i + 1);
      error = "cannot write " + out.label + ": the same file as " + same;
      return false;
    }
  }
  for (size_t i = 0; i < outs.size(); ++i) {
    OutputFile& out = *outs[i];
    if (out.regular && out.fd != 1 && !empty(out.fd)) {
      const std::string why = reason(errno);
      undo(outs.size());
      error = "cannot write " + out.label + ": " + why;
      return false;
    }
  }
  return true;
}

const ReadInput* inputAt(const FileId& file, const std::vector<ReadInput>& inputs) {
  for (const ReadInput& in : inputs) {
    // Only a file is written over: a terminal or a pipe may be both.
    if (in.file.regular && in.file == file) return &in;
  }
  return nullptr;
}

int closeOutput(OutputFile& out) {
  int err = 0;
  if (out.fd >= 0 && out.fd != 1 && closeFd(out.fd) != 0) err = errno;
  out.fd = -1;
  return err;
}

std::FILE* outputStream(OutputFile& out) {
  if (out.fd == 1) return stdout;
#ifdef _WIN32
  std::FILE* f = _fdopen(out.fd, "wb");
#else
  std::FILE* f = fdopen(out.fd, "wb");
#endif
  if (f == nullptr) {
    const int err = errno;
    closeOutput(out);
    errno = err;
    return nullptr;
  }
  out.fd = -1;
  return f;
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
  cutTo(s.out.fd, s.out.start + s.written + int64_t(last == std::string::npos ? 0 : last + 1));
}

// Writes all of `piece`; empty, or the reason it could not.
std::string writeOut(OutputWriter::State& s, const std::string& piece) {
  size_t done = 0;
  while (done < piece.size()) {
    errno = 0;
    const auto n = writeSome(s.out.fd, piece.data() + done, piece.size() - done);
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
  if (s->mode != WriteMode::kPaced) keepPipeSignalsOff();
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
