#include "game/options.h"

#include <filesystem>

#include "game/player_help.h"
#include "platform/base/printable.h"

#ifndef BK_VERSION
#error "BK_VERSION must be defined by the build"
#endif
#ifndef BK_DATA_REL
#error "BK_DATA_REL must be defined by the build"
#endif

namespace {

// Names are UTF-8 (on Windows too, where a narrow path would be read in
// the ANSI code page).
bool isDir(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(std::filesystem::u8path(path), ec);
}

bool isFile(const std::string& path) {
  std::error_code ec;
  const auto st = std::filesystem::status(std::filesystem::u8path(path), ec);
  return std::filesystem::exists(st) && !std::filesystem::is_directory(st);
}

}  // namespace

bool parseGameArgs(const std::vector<std::string>& args, GameOptions& opts, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& opt = args[i];
    if (opt == "--help" || opt == "-h") {
      opts.help = true;
    } else if (opt == "--version") {
      opts.version = true;
    } else if (opt == "--window") {
      opts.window = true;
    } else if (opt == "--fullscreen") {
      opts.window = false;
    } else if (opt == "--dir") {
      if (i + 1 >= args.size()) {
        error = "option --dir needs a value";
        return false;
      }
      const std::string& value = args[++i];
      if (value.empty()) {
        error = "bad value for --dir: '' (empty directory name)";
        return false;
      }
      opts.dir = value;
    } else if (const int taken = parseSessionOption(args, i, opts.session, error); taken != 0) {
      if (taken < 0) return false;
    } else if (opt.rfind("--dir=", 0) == 0) {
      error = "unknown option '" + printable(opt) + "' (write --dir DIR)";
      return false;
    } else {
      error = (opt.size() > 1 && opt[0] == '-') ? "unknown option '" + printable(opt) + "'"
                                                : "unexpected argument '" + printable(opt) + "'";
      return false;
    }
  }
  return true;
}

std::string gameVersion() { return std::string("blueknight ") + BK_VERSION; }

const std::vector<std::string>& gameFileNames() {
  // clang-format off
  static const std::vector<std::string> names = {
      "sprite.bmp", "sprite3.bmp", "introlabel.bmp", "intro.bmp",  "sword2.wav",
      "gun2.wav",   "animals8.wav", "explos.wav",    "intro1.wav", "intro2.wav"};
  // clang-format on
  return names;
}

std::string gameUsage() {
  std::string files;
  for (const std::string& name : gameFileNames()) files += (files.empty() ? "" : " ") + name;
  // clang-format off
  return std::string("usage: blueknight [--window | --fullscreen] [--dir DIR]\n"
                     "                  [--trace FILE] [--record FILE] [--replay FILE]\n"
                     "       blueknight --help | --version\n"
                     "\n"
                     "A blue knight fights twenty opponents on a 320 x 240 screen.\n"
                     "\n"
                     "options:\n") +
         playerhelp::kOptions +
         "\n"
         "keys:\n" +
         playerhelp::kKeys +
         "\n"
         "gamepad:\n" +
         playerhelp::kPad +
         "\n"
         "files:\n"
         "  " + files + "\n"
         "  are read from --dir DIR; without it from the executable's own folder\n"
         "  when they are there, otherwise from " BK_DATA_REL "\n"
         "  next to the executable.\n" +
         playerhelp::kFiles +
         "\n"
         "no sound device:\n" +
         playerhelp::kSound +
         "\n"
         "exit status:\n"
         "  0  Q at \"Play once more?\", or the window was closed\n"
         "  1  the game could not go on: no display, no sound device or the sound\n"
         "     library failing, or a file missing or unusable (its message is\n"
         "     shown, then any key ends it); or the trace or the recording could\n"
         "     not be written in full\n"
         "  2  a bad command line, --dir names no folder, or the file of --trace,\n"
         "     --record or --replay cannot be opened\n";
  // clang-format on
}

std::string findGameDir(const std::string& exeDir, const std::string& dataRel) {
  for (const std::string& name : gameFileNames())
    if (isFile(exeDir + "/" + name)) return exeDir;
  const std::string data = exeDir + "/" + dataRel;
  if (isDir(data)) return data;
  return "";
}
