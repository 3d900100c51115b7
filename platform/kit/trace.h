// Where the trace goes: the sinks that the headless backend and the
// recorder (for a file or a web page) register, and the one writer of a
// trace line. traceEvent (kit.h) hands every event to every sink.
#pragma once

#include <cstdint>
#include <string>

// A plug, as every plug here: an interface its implementer derives from and
// registers itself (not owned), taken out again before it goes.
struct TraceSink {
  virtual ~TraceSink() = default;
  // One event at designed time `ms`: the FIELDS of {"t":MS,FIELDS}.
  virtual void traceEvent(int64_t ms, const std::string& fields) = 0;
};

void addTraceSink(TraceSink* sink);
void removeTraceSink(TraceSink* sink);

// A trace line, {"t":MS,FIELDS}, appended to `out` without its newline.
void appendTraceLine(std::string& out, int64_t ms, const std::string& fields);
// `s` as a JSON string literal (what jsonString gives), appended to `out`.
void appendJsonString(std::string& out, const std::string& s);
