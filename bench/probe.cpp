// bk-probe: watches the X display and reads a process's costs, for the
// benchmark harness (run.sh). It never touches the program it measures: it
// looks at the screen from outside and reads /proc.
//
//   bk-probe startup --expect FILE.bmp [--timeout S] -- CMD [ARG]...
//       starts CMD, prints the milliseconds from exec to the first moment the
//       screen shows FILE.bmp (integer-scaled and centred, as the game and
//       the bare program show their 320 x 240 page), then ends CMD.
//   bk-probe wait --expect FILE.bmp [--timeout S]
//       waits until the screen shows FILE.bmp; prints the monotonic ms.
//   bk-probe track [--timeout S] MS:FILE.bmp...
//       records when each picture is first seen; prints each time and the
//       ratio of wall time to the MS values (least squares and end to end).
//   bk-probe stats PID
//       prints: monotonic ms, CPU ns (all threads), utime+stime ticks, VmHWM kB.
//   bk-probe now
//       prints the monotonic ms.
#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <dirent.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

double nowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

void sleepMicros(long us) {
  timespec ts{0, us * 1000};
  nanosleep(&ts, nullptr);
}

struct Picture {
  int w = 0, h = 0;
  std::vector<uint32_t> px;  // 0x00RRGGBB
};

bool loadPicture(const std::string& path, Picture& out) {
  SDL_Surface* s = SDL_LoadBMP(path.c_str());
  if (!s) {
    std::fprintf(stderr, "bk-probe: cannot read %s: %s\n", path.c_str(), SDL_GetError());
    return false;
  }
  SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGB888, 0);
  SDL_FreeSurface(s);
  if (!c) return false;
  out.w = c->w;
  out.h = c->h;
  out.px.resize(static_cast<size_t>(c->w) * c->h);
  for (int y = 0; y < c->h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(c->pixels) +
                                                        static_cast<size_t>(y) * c->pitch);
    for (int x = 0; x < c->w; ++x) out.px[static_cast<size_t>(y) * c->w + x] = row[x] & 0xFFFFFF;
  }
  SDL_FreeSurface(c);
  return true;
}

uint64_t hashPixels(const std::vector<uint32_t>& px) {
  uint64_t h = 1469598103934665603ull;
  for (uint32_t p : px) {
    h ^= p;
    h *= 1099511628211ull;
  }
  return h;
}

// The root window, grabbed through shared memory, read back as the page of
// w x h that an integer-scaled, centred full-screen display shows.
struct Screen {
  Display* dpy = nullptr;
  XImage* img = nullptr;
  XShmSegmentInfo shm{};
  int W = 0, H = 0;

  bool open() {
    dpy = XOpenDisplay(nullptr);
    if (!dpy) {
      std::fprintf(stderr, "bk-probe: cannot open the X display\n");
      return false;
    }
    int scr = DefaultScreen(dpy);
    W = DisplayWidth(dpy, scr);
    H = DisplayHeight(dpy, scr);
    img = XShmCreateImage(dpy, DefaultVisual(dpy, scr), DefaultDepth(dpy, scr), ZPixmap, nullptr,
                          &shm, W, H);
    if (!img || img->bits_per_pixel != 32) {
      std::fprintf(stderr, "bk-probe: needs a 24-bit display with shared memory\n");
      return false;
    }
    shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(img->bytes_per_line) * H, IPC_CREAT | 0600);
    shm.shmaddr = img->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
    shm.readOnly = False;
    XShmAttach(dpy, &shm);
    XSync(dpy, False);
    shmctl(shm.shmid, IPC_RMID, nullptr);
    return true;
  }
  ~Screen() {
    if (img) {
      XShmDetach(dpy, &shm);
      shmdt(shm.shmaddr);
      img->data = nullptr;
      XDestroyImage(img);
    }
    if (dpy) XCloseDisplay(dpy);
  }

  // Samples the centre of every scaled pixel of a w x h page, or only of
  // its rows y0..y1 (the rest is left as it was): the fewer rows fetched, the
  // less the X server is kept from the program it serves.
  bool page(int w, int h, std::vector<uint32_t>& out, int y0 = 0, int y1 = -1) {
    if (y1 < 0) y1 = h - 1;
    int s = std::min(W / w, H / h);
    if (s < 1) return false;
    int ox = (W - w * s) / 2, oy = (H - h * s) / 2;
    int top = oy + y0 * s, rows = (y1 - y0 + 1) * s;
    img->height = rows;
    bool ok = XShmGetImage(dpy, DefaultRootWindow(dpy), img, 0, top, AllPlanes);
    img->height = H;
    if (!ok) return false;
    out.resize(static_cast<size_t>(w) * h);
    for (int y = y0; y <= y1; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(
          img->data + static_cast<size_t>((y - y0) * s + s / 2) * img->bytes_per_line);
      for (int x = 0; x < w; ++x)
        out[static_cast<size_t>(y) * w + x] = row[ox + x * s + s / 2] & 0xFFFFFF;
    }
    return true;
  }
};

constexpr long kPollMicros = 1000;
constexpr long kTrackPollMicros = 2000;

// Polls until the screen shows `want`; returns the monotonic ms or -1.
double waitFor(Screen& scr, const Picture& want, double deadlineMs) {
  const uint64_t target = hashPixels(want.px);
  std::vector<uint32_t> got;
  while (nowMs() < deadlineMs) {
    double t = nowMs();
    if (scr.page(want.w, want.h, got) && hashPixels(got) == target && got == want.px) return t;
    sleepMicros(kPollMicros);
  }
  return -1;
}

void endChild(pid_t pid) {
  kill(pid, SIGTERM);
  for (int i = 0; i < 300; ++i) {
    int st;
    if (waitpid(pid, &st, WNOHANG) == pid) return;
    sleepMicros(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

int cmdStartup(int argc, char** argv) {
  std::string expect;
  double timeout = 30;
  int i = 0;
  for (; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--")) {
      ++i;
      break;
    }
    if (!std::strcmp(argv[i], "--expect") && i + 1 < argc) expect = argv[++i];
    else if (!std::strcmp(argv[i], "--timeout") && i + 1 < argc) timeout = std::atof(argv[++i]);
    else return 2;
  }
  if (expect.empty() || i >= argc) return 2;
  Picture want;
  if (!loadPicture(expect, want)) return 1;
  Screen scr;
  if (!scr.open()) return 1;

  double t0 = nowMs();
  pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[i], argv + i);
    std::perror("bk-probe: exec");
    _exit(127);
  }
  double seen = waitFor(scr, want, t0 + timeout * 1000);
  endChild(pid);
  if (seen < 0) {
    std::fprintf(stderr, "bk-probe: %s never showed %s\n", argv[i], expect.c_str());
    return 1;
  }
  std::printf("%.1f\n", seen - t0);
  return 0;
}

int cmdWait(int argc, char** argv) {
  std::string expect;
  double timeout = 30;
  for (int i = 0; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--expect") && i + 1 < argc) expect = argv[++i];
    else if (!std::strcmp(argv[i], "--timeout") && i + 1 < argc) timeout = std::atof(argv[++i]);
    else return 2;
  }
  Picture want;
  if (expect.empty() || !loadPicture(expect, want)) return 1;
  Screen scr;
  if (!scr.open()) return 1;
  double seen = waitFor(scr, want, nowMs() + timeout * 1000);
  if (seen < 0) {
    std::fprintf(stderr, "bk-probe: the screen never showed %s\n", expect.c_str());
    return 1;
  }
  std::printf("%.1f\n", seen);
  return 0;
}

int cmdTrack(int argc, char** argv) {
  double timeout = 60;
  std::vector<double> designed;
  std::vector<Picture> pics;
  for (int i = 0; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--timeout") && i + 1 < argc) {
      timeout = std::atof(argv[++i]);
      continue;
    }
    const char* colon = std::strchr(argv[i], ':');
    if (!colon) return 2;
    designed.push_back(std::atof(argv[i]));
    pics.emplace_back();
    if (!loadPicture(colon + 1, pics.back())) return 1;
  }
  if (pics.size() < 2) return 2;
  std::unordered_map<uint64_t, size_t> index;
  for (size_t k = pics.size(); k-- > 0;) index[hashPixels(pics[k].px)] = k;
  if (index.size() != pics.size())
    std::fprintf(stderr, "bk-probe: %zu of the pictures are alike; the first of each is used\n",
                 pics.size() - index.size());

  // Only the rows where the pictures differ are fetched; the rest of each
  // grab is taken from the first picture.
  const int w = pics[0].w, h = pics[0].h;
  int y0 = h, y1 = -1;
  for (const Picture& p : pics) {
    if (p.w != w || p.h != h) {
      std::fprintf(stderr, "bk-probe: the pictures differ in size\n");
      return 1;
    }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (p.px[static_cast<size_t>(y) * w + x] != pics[0].px[static_cast<size_t>(y) * w + x]) {
          y0 = std::min(y0, y);
          y1 = std::max(y1, y);
        }
  }
  if (y1 < 0) y0 = 0, y1 = h - 1;
  Screen scr;
  if (!scr.open()) return 1;
  std::vector<double> seen(pics.size(), -1);
  std::vector<uint32_t> got = pics[0].px;
  const double deadline = nowMs() + timeout * 1000;
  while (nowMs() < deadline && seen.back() < 0) {
    double t = nowMs();
    if (scr.page(w, h, got, y0, y1)) {
      auto it = index.find(hashPixels(got));
      if (it != index.end() && seen[it->second] < 0 && got == pics[it->second].px)
        seen[it->second] = t;
    }
    sleepMicros(kTrackPollMicros);
  }
  // Least squares of wall time on designed time over the pictures seen.
  double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  size_t first = pics.size(), last = 0;
  for (size_t k = 0; k < pics.size(); ++k) {
    std::printf("frame %zu designed %.0f seen %.1f\n", k, designed[k],
                seen[k] < 0 ? -1.0 : seen[k] - seen[0]);
    if (seen[k] < 0) continue;
    n += 1;
    sx += designed[k];
    sy += seen[k];
    sxx += designed[k] * designed[k];
    sxy += designed[k] * seen[k];
    if (first == pics.size()) first = k;
    last = k;
  }
  if (n < 2 || last == first) {
    std::fprintf(stderr, "bk-probe: fewer than two pictures seen\n");
    return 1;
  }
  double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  double ends = (seen[last] - seen[first]) / (designed[last] - designed[first]);
  std::printf("seen %.0f of %zu\nfit %.5f\nends %.5f\n", n, pics.size(), slope, ends);
  return 0;
}

int cmdStats(int argc, char** argv) {
  if (argc != 1) return 2;
  std::string base = std::string("/proc/") + argv[0];
  double t = nowMs();
  // CPU: the scheduler's run time of every thread still alive, in ns.
  long long cpuNs = 0;
  if (DIR* d = opendir((base + "/task").c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::ifstream f(base + "/task/" + e->d_name + "/schedstat");
      long long ns = 0;
      if (f >> ns) cpuNs += ns;
    }
    closedir(d);
  }
  // utime + stime (fields 14 and 15), counting from after the command name.
  long long ticks = -1;
  {
    std::ifstream f(base + "/stat");
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t p = all.rfind(')');
    if (p != std::string::npos) {
      std::istringstream rest(all.substr(p + 2));
      std::string field;
      long long ut = 0, st = 0;
      for (int k = 3; k <= 15 && (rest >> field); ++k) {
        if (k == 14) ut = std::atoll(field.c_str());
        if (k == 15) st = std::atoll(field.c_str());
      }
      ticks = ut + st;
    }
  }
  long long hwm = -1;
  {
    std::ifstream f(base + "/status");
    std::string line;
    while (std::getline(f, line))
      if (line.rfind("VmHWM:", 0) == 0) hwm = std::atoll(line.c_str() + 6);
  }
  if (ticks < 0) {
    std::fprintf(stderr, "bk-probe: no process %s\n", argv[0]);
    return 1;
  }
  std::printf("%.1f %lld %lld %lld\n", t, cpuNs, ticks, hwm);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2) {
    std::string cmd = argv[1];
    int rc = 2;
    if (cmd == "startup") rc = cmdStartup(argc - 2, argv + 2);
    else if (cmd == "wait") rc = cmdWait(argc - 2, argv + 2);
    else if (cmd == "track") rc = cmdTrack(argc - 2, argv + 2);
    else if (cmd == "stats") rc = cmdStats(argc - 2, argv + 2);
    else if (cmd == "now") {
      std::printf("%.1f\n", nowMs());
      rc = 0;
    }
    if (rc != 2) return rc;
  }
  std::fprintf(stderr,
               "usage: bk-probe startup --expect F.bmp [--timeout S] -- CMD...\n"
               "       bk-probe wait --expect F.bmp [--timeout S]\n"
               "       bk-probe track [--timeout S] MS:F.bmp...\n"
               "       bk-probe stats PID | now\n");
  return 2;
}
