// The writer of the outputs a user names: whole lines even when a write
// fails half way, a reader who stops reading never holding the writer, a
// reader gone reported instead of ending the process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>

#include "platform/base/outputs.h"
#include "tests/support/common.h"

namespace {

// Lines of different lengths, so that no limit falls on a line's end by
// chance.
std::string lines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += std::to_string(i * 37) + " down " + std::to_string(i % 97 + 1) + "\n";
  return text;
}

OutputFile opened(const std::string& path) {
  OutputFile out;
  out.path = path;
  out.label = "'" + path + "'";
  std::string error;
  EXPECT_TRUE(openOutputs({&out}, FifoOpen::kNeedsAReader, error)) << error;
  return out;
}

// The process's file size limit lowered for a while (the disk "full" at
// that size: a write across it is cut short, the next one fails).
struct SizeLimit {
  rlimit old{};
  void (*oldHandler)(int) = nullptr;
  explicit SizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old);
    oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit now = old;
    now.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &now);
  }
  ~SizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
  }
};

TEST(OutputWriter, AFailedWriteLeavesWholeLines) {
  for (const WriteMode mode : {WriteMode::kInline, WriteMode::kBackground, WriteMode::kPaced}) {
    SCOPED_TRACE(int(mode));
    TempDir dir;
    const std::string path = dir.file("R");
    const std::string text = lines(2000);
    bool finished = true;
    std::string why;
    {
      SizeLimit full(10001);
      OutputFile out = opened(path);
      OutputWriter writer;
      writer.start(out, mode);
      // In pieces of whole lines, as the session hands them over.
      for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', std::min(at + 3000, text.size() - 1)) + 1;
        std::string piece = text.substr(at, end - at);
        writer.write(piece);
        at = end;
      }
      finished = writer.finish(5000);
      why = writer.failure();
    }
    EXPECT_FALSE(finished);
    EXPECT_EQ(why, "File too large");
    const std::string got = readFile(path);
    ASSERT_FALSE(got.empty());
    EXPECT_LE(got.size(), 10001u);
    EXPECT_EQ(got.back(), '\n');
    EXPECT_EQ(text.compare(0, got.size(), got), 0);
  }
}

TEST(OutputWriter, AReaderWhoDoesNotReadHoldsNothing) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string name = "/dev/fd/" + std::to_string(fds[1]);
  OutputFile out = opened(name);
  close(fds[1]);
  OutputWriter writer;
  writer.start(out, WriteMode::kBackground, size_t(1) << 20);
  // Far more than the pipe holds, then more than the bound: each hand-over
  // returns at once, and past the bound the output counts as lost.
  for (int i = 0; i < 64; ++i) {
    std::string piece = lines(2000);
    writer.write(piece);
  }
  EXPECT_NE(writer.failure().find("the reader is not keeping up: more than 1 MiB"),
            std::string::npos)
      << writer.failure();
  EXPECT_FALSE(writer.finish(100));
  close(fds[0]);  // the writer's thread, held in its write, now gets EPIPE
}

// A slow reader sets the pace of a paced writer, which waits for it rather
// than losing the output, however little the bound.
TEST(OutputWriter, APacedWriterWaitsForASlowReader) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  OutputFile out = opened("/dev/fd/" + std::to_string(fds[1]));
  close(fds[1]);
  std::string got;
  std::thread reader([&] {
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) {
      got.append(buf, size_t(n));
      usleep(200);
    }
  });
  const std::string text = lines(40000);  // some 500 KB
  {
    OutputWriter writer;
    writer.start(out, WriteMode::kPaced, size_t(16) << 10);
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find('\n', std::min(at + 3000, text.size() - 1)) + 1;
      std::string piece = text.substr(at, end - at);
      writer.write(piece);
      at = end;
    }
    EXPECT_TRUE(writer.finish(kNoStallLimit)) << writer.failure();
  }
  reader.join();
  close(fds[0]);
  EXPECT_TRUE(got == text) << got.size() << " of " << text.size() << " bytes";
}

TEST(OutputWriter, AReaderWhoStoppedIsReportedAtTheEnd) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  OutputFile out = opened("/dev/fd/" + std::to_string(fds[1]));
  close(fds[1]);
  OutputWriter writer;
  writer.start(out, WriteMode::kBackground);
  std::string piece = lines(20000);  // beyond the pipe's buffer, within the bound
  writer.write(piece);
  EXPECT_FALSE(writer.finish(200));
  EXPECT_NE(writer.failure().find("the reader stopped reading"), std::string::npos)
      << writer.failure();
  close(fds[0]);
}

TEST(OutputWriter, AReaderGoneIsAFailedWriteNotTheProcessEnded) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  OutputFile out = opened("/dev/fd/" + std::to_string(fds[1]));
  close(fds[1]);
  close(fds[0]);
  OutputWriter writer;
  writer.start(out, WriteMode::kBackground);
  std::string piece = lines(10);
  writer.write(piece);
  EXPECT_FALSE(writer.finish(5000));
  EXPECT_EQ(writer.failure(), "Broken pipe");
}

TEST(OutputFiles, OpenedTogetherOrNotAtAll) {
  TempDir dir;
  ASSERT_TRUE(writeFile(dir.file("kept"), "kept\n"));
  ASSERT_EQ(link(dir.file("kept").c_str(), dir.file("link").c_str()), 0);
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  struct Case {
    const char* what;
    std::vector<std::string> names;
    const char* error;            // nullptr: opened
    const char* input = nullptr;  // a file the run has read
  };
  const Case cases[] = {
      {"a new file and an existing one", {"new", "kept"}, nullptr},
      {"the existing one refused for a later one",
       {"kept", "missing/x"},
       "cannot write 'missing/x'"},
      {"a new one refused for a later one", {"new", "missing/x"}, "cannot write 'missing/x'"},
      {"one file by two names", {"kept", "link"}, "cannot write 'link': the same file as 'kept'"},
      {"a FIFO nobody reads", {"new", "fifo"}, "'fifo': a FIFO that nobody reads"},
      {"a file read, by another name",
       {"new", "link"},
       "'link': the same file as 'kept' (read)",
       "kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(writeFile(dir.file("kept"), "kept\n"));
    unlink(dir.file("new").c_str());
    std::vector<OutputFile> outs(c.names.size());
    std::vector<OutputFile*> all;
    for (size_t i = 0; i < outs.size(); ++i) {
      outs[i].path = dir.file(c.names[i]);
      outs[i].label = "'" + c.names[i] + "'";
      all.push_back(&outs[i]);
    }
    std::vector<ReadInput> inputs;
    if (c.input) {
      const std::string read = dir.file(c.input);
      inputs.push_back({"'" + std::string(c.input) + "' (read)", fileIdOfPath(read)});
    }
    std::string error;
    const bool ok = openOutputs(all, FifoOpen::kNeedsAReader, error, inputs);
    EXPECT_EQ(ok, c.error == nullptr) << error;
    if (ok) {
      // Emptied only now, all of them open.
      EXPECT_EQ(readFile(dir.file("kept")), "");
      for (OutputFile& o : outs) closeOutput(o);
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      EXPECT_EQ(readFile(dir.file("kept")), "kept\n");
      EXPECT_NE(access(dir.file("new").c_str(), F_OK), 0) << "a file made for a refused run stays";
      for (OutputFile& o : outs) EXPECT_EQ(o.fd, -1);
    }
  }
}

// An output written over in place, or one that must be a file: an older
// file loses its last line (lines) or all but its first byte (a whole) when
// all are open, so that a run that never finishes leaves nothing that ends
// as a finished one, then is cut at the length written; a FIFO, a device or
// a folder is refused as a picture, whoever reads it.
TEST(OutputFiles, InPlaceAndFileOnly) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  const std::string older = std::string(100000, 'o') + "\n{\"t\":9,\"ev\":\"stop\"}\n";
  struct Case {
    const char* what;
    std::string path;
    Overwrite overwrite;
    bool fileOnly;
    const char* error;        // nullptr: opened
    std::string opened = {};  // what the file holds once opened
  };
  const Case cases[] = {
      {"lines in place", dir.file("older"), Overwrite::kLinesInPlace, false, nullptr,
       std::string(100000, 'o') + "\n"},
      {"emptied", dir.file("older"), Overwrite::kEmptied, false, nullptr, ""},
      {"a whole in place", dir.file("older"), Overwrite::kWholeInPlace, true, nullptr, "o"},
      {"a picture on a FIFO nobody reads", dir.file("fifo"), Overwrite::kWholeInPlace, true,
       "not a regular file"},
      {"a picture on a device", "/dev/null", Overwrite::kWholeInPlace, true, "not a regular file"},
      {"a picture on a folder", dir.path, Overwrite::kWholeInPlace, true, "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(writeFile(dir.file("older"), older));
    OutputFile out;
    out.path = c.path;
    out.label = "'x'";
    out.overwrite = c.overwrite;
    out.fileOnly = c.fileOnly;
    std::string error;
    // Waited for, a FIFO would hold this test: a picture never waits.
    const bool ok = openOutputs({&out}, FifoOpen::kWait, error);
    EXPECT_EQ(ok, c.error == nullptr) << error;
    if (!ok) {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      EXPECT_EQ(out.fd, -1);
      continue;
    }
    EXPECT_TRUE(readFile(c.path) == c.opened) << "cut when opened";
    OutputWriter writer;
    writer.start(out, WriteMode::kInline);
    std::string text = "new\n";
    writer.write(text);
    EXPECT_TRUE(writer.finish(1000)) << writer.failure();
    EXPECT_EQ(readFile(c.path), "new\n");
  }
}

// The names Windows keeps for devices, whatever the folder, case or
// extension; names that only look like them are files.
TEST(OutputFiles, WindowsDeviceNames) {
  const struct {
    const char* name;
    bool device;
  } rows[] = {
      {"aux.jsonl", true},    {"COM1", true},
      {"nul", true},          {"C:\\x\\Con.bmp", true},
      {"dir/lpt9.txt", true}, {"prn. .txt", true},
      {"CONOUT$", true},      {"c:aux", true},
      {"com0", false},        {"auxiliary.jsonl", false},
      {"lpt10", false},       {"x/nul-trace.jsonl", false},
      {"trace.jsonl", false}, {"", false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(isWindowsDeviceName(row.name), row.device) << row.name;
  }
}

}  // namespace
