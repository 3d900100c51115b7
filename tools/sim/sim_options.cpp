#include "tools/sim/sim_options.h"

#include <cctype>
#include <climits>
#include <cstdint>

#include "platform/base/calendar.h"
#include "platform/base/printable.h"
#include "platform/session/sharelink.h"

namespace {

// Past the clock's reach the deadlines of sleeps overflow and the clock
// stops, so that the run never ends.
constexpr int64_t kMaxMs = kMaxSimMs;
static_assert(kMaxMs * 1000000 + int64_t(INT32_MAX) * 1000000 < INT64_MAX,
              "a sleep begun at the time limit must end within the clock");
constexpr int64_t kMaxRepeatMs = 1000000000;

// A plain decimal number: digits only, no sign, no blanks.
bool parseCount(const std::string& s, int64_t limit, int64_t& out) {
  if (s.empty() || s.size() > 18) return false;
  int64_t v = 0;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    v = v * 10 + (c - '0');
  }
  if (v > limit) return false;
  out = v;
  return true;
}

bool endsWithBmp(const std::string& s) {
  if (s.size() < 4) return false;
  std::string tail = s.substr(s.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".bmp";
}

// A message quotes at most kQuotedBytes of what it refuses: a value of any
// length makes a short one.
bool badValue(const std::string& option, const std::string& value, const char* why,
              std::string& error) {
  error = "bad value for " + option + ": '" + printablePrefix(value) + "' (" + why + ")";
  return false;
}

// Whether `value` is no name the system can open: empty, with a NUL byte
// (which would end it early), or longer than any name the system takes.
// True with the message.
bool badName(const std::string& option, const std::string& value, std::string& error) {
  std::string why;
  if (value.empty()) {
    why = "empty file name";
  } else if (value.find('\0') != std::string::npos) {
    why = "a NUL byte in a file name";
  } else if (value.size() > kMaxNameBytes) {
    why = "a file name of " + std::to_string(value.size()) + " bytes, longer than the " +
          std::to_string(kMaxNameBytes) + " the system takes";
  } else {
    return false;
  }
  badValue(option, value, why.c_str(), error);
  return true;
}

}  // namespace

const char* simUsage() {
  return "usage: blueknight-sim [--dir DIR] [--keys FILE | --link LINK] [--until MS]\n"
         "                      [--repeat DELAY,INTERVAL | --repeat off]\n"
         "                      [--start \"YYYY-MM-DD HH:MM:SS\"] [--trace FILE]\n"
         "                      [--snap MS:FILE.bmp]...\n"
         "                      [--gif OUT.gif [--from MS] [--to MS] [--scale N]]\n"
         "       blueknight-sim [--dir DIR] [--until MS] [--repeat ...] [--start ...]\n"
         "                      --batch FILE | --batch FOLDER [--trace FOLDER]\n"
         "       blueknight-sim [--dir DIR] [--until MS] [--repeat ...] [--start ...]\n"
         "                      --verify FILE\n";
}

bool parseSimArgs(const std::vector<std::string>& args, SimConfig& cfg, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& opt = args[i];
    if (opt == "--help" || opt == "-h") {
      cfg.help = true;
      continue;
    }
    const bool known = opt == "--dir" || opt == "--keys" || opt == "--link" || opt == "--until" ||
                       opt == "--repeat" || opt == "--start" || opt == "--trace" ||
                       opt == "--snap" || opt == "--batch" || opt == "--verify" || opt == "--gif" ||
                       opt == "--from" || opt == "--to" || opt == "--scale";
    if (!known) {
      error = "unknown option '" + printablePrefix(opt) + "'";
      return false;
    }
    if (i + 1 >= args.size()) {
      error = "option " + opt + " needs a value";
      return false;
    }
    const std::string& value = args[++i];

    if (opt == "--dir") {
      if (value.empty()) return badValue(opt, value, "empty directory name", error);
      if (badName(opt, value, error)) return false;
      cfg.dir = value;
    } else if (opt == "--keys") {
      if (badName(opt, value, error)) return false;
      cfg.keysPath = value;
    } else if (opt == "--link") {
      // A link may be longer than any file's name; what it holds is looked
      // at when it is unpacked.
      if (!isShareLink(value)) {
        return badValue(opt, value,
                        "expected a shared game's link (https://...#bk1... or its bk1... text)",
                        error);
      }
      cfg.link = value;
    } else if (opt == "--batch") {
      if (badName(opt, value, error)) return false;
      cfg.batchPath = value;
    } else if (opt == "--verify") {
      if (value.empty()) return badValue(opt, value, "empty file name", error);
      cfg.verifyPath = value;
    } else if (opt == "--gif") {
      if (value.empty()) return badValue(opt, value, "empty file name", error);
      cfg.clip.path = cfg.clip.name = value;
    } else if (opt == "--from" || opt == "--to") {
      int64_t ms = 0;
      if (!parseCount(value, kMaxMs, ms)) {
        return badValue(opt, value, "expected milliseconds, a whole number from 0 to 9000000000000",
                        error);
      }
      (opt == "--from" ? cfg.clip.fromMs : cfg.clip.toMs) = ms;
      cfg.clipRangeGiven = true;
    } else if (opt == "--scale") {
      int64_t n = 0;
      if (!parseCount(value, kMaxClipScale, n) || n < 1) {
        return badValue(opt, value, "expected a whole number from 1 to 8", error);
      }
      cfg.clip.scale = static_cast<int>(n);
      cfg.clipRangeGiven = true;
    } else if (opt == "--trace") {
      if (badName(opt, value, error)) return false;
      cfg.tracePath = value;
    } else if (opt == "--until") {
      int64_t ms = 0;
      if (!parseCount(value, kMaxMs, ms)) {
        return badValue(opt, value,
                        "expected milliseconds, a whole number from 0 to 9000000000000, the "
                        "clock's reach",
                        error);
      }
      cfg.headless.untilMs = ms;
      cfg.untilGiven = true;
    } else if (opt == "--repeat") {
      cfg.repeatGiven = true;
      if (value == "off") {
        cfg.headless.repeat = false;
        continue;
      }
      const size_t comma = value.find(',');
      int64_t delay = 0, interval = 0;
      if (comma == std::string::npos || !parseCount(value.substr(0, comma), kMaxRepeatMs, delay) ||
          !parseCount(value.substr(comma + 1), kMaxRepeatMs, interval)) {
        return badValue(opt, value, "expected DELAY,INTERVAL in ms, or off", error);
      }
      if (interval < 1) return badValue(opt, value, "INTERVAL must be at least 1", error);
      cfg.headless.repeat = true;
      cfg.headless.repeatDelayMs = static_cast<int>(delay);
      cfg.headless.repeatIntervalMs = static_cast<int>(interval);
    } else if (opt == "--start") {
      LocalTime t{};
      if (!parseLocalTime(value, t)) {
        return badValue(opt, value, "expected \"YYYY-MM-DD HH:MM:SS\"", error);
      }
      cfg.headless.start = t;
      cfg.startGiven = true;
    } else {  // --snap
      const size_t colon = value.find(':');
      int64_t ms = 0;
      if (colon == std::string::npos || !parseCount(value.substr(0, colon), kMaxMs, ms)) {
        return badValue(opt, value, "expected MS:FILE.bmp", error);
      }
      const std::string path = value.substr(colon + 1);
      if (!endsWithBmp(path) || path.size() == 4) {
        return badValue(opt, value, "the file name must end in .bmp", error);
      }
      if (badName(opt, path, error)) return false;
      cfg.headless.snaps.push_back(Snapshot{ms, path, path});
    }
  }
  if (cfg.clipRangeGiven && cfg.clip.path.empty()) {
    error = "--from, --to and --scale go with --gif";
    return false;
  }
  if (!cfg.clip.path.empty()) {
    if (!cfg.batchPath.empty() || !cfg.verifyPath.empty()) {
      error = std::string("--gif makes a clip of one game: it cannot go with ") +
              (cfg.batchPath.empty() ? "--verify" : "--batch");
      return false;
    }
    if (cfg.clip.toMs >= 0 && cfg.clip.toMs <= cfg.clip.fromMs) {
      error = "--to " + std::to_string(cfg.clip.toMs) + " must come after --from " +
              std::to_string(cfg.clip.fromMs);
      return false;
    }
  }
  if (!cfg.link.empty()) {
    const char* other = !cfg.keysPath.empty()     ? "--keys"
                        : !cfg.batchPath.empty()  ? "--batch"
                        : !cfg.verifyPath.empty() ? "--verify"
                                                  : nullptr;
    if (other) {
      error = std::string("--link gives the game's keys: it cannot go with ") + other;
      return false;
    }
  }
  if (!cfg.verifyPath.empty()) {
    const char* other = !cfg.keysPath.empty()         ? "--keys"
                        : !cfg.tracePath.empty()      ? "--trace"
                        : !cfg.batchPath.empty()      ? "--batch"
                        : !cfg.headless.snaps.empty() ? "--snap"
                                                      : nullptr;
    if (other) {
      error = std::string("--verify plays its recording alone: it cannot go with ") + other;
      return false;
    }
  }
  return true;
}

bool loadKeyScript(const std::string& text, const std::string& source, SimConfig& cfg,
                   std::string& error) {
  std::vector<KeyScriptEvent> events;
  KeyScriptHeader header;
  std::string why;
  if (!parseKeyScript(text, events, why, &header)) {
    error = "key script " + source + ": " + why;
    return false;
  }
  applyKeyScript(std::move(events), header, cfg);
  return true;
}

void applyKeyScript(std::vector<KeyScriptEvent> events, const KeyScriptHeader& header,
                    SimConfig& cfg) {
  cfg.headless.keys = std::move(events);
  if (header.hasStart && !cfg.startGiven) cfg.headless.start = header.start;
  if (header.hasRepeat && !cfg.repeatGiven) {
    cfg.headless.repeat = header.repeat;
    cfg.headless.repeatDelayMs = header.repeatDelayMs;
    cfg.headless.repeatIntervalMs = header.repeatIntervalMs;
  }
}
