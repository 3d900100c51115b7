// The window of the Win32 backend: its size and full screen, and the kit's
// page drawn into it with StretchDIBits at a whole scale.
#include "platform/win32/win32.h"

#include <algorithm>

#include "platform/comfort/comfort.h"

namespace {

// The installer and the uninstaller send the close to this class.
constexpr wchar_t kClassName[] = L"" BK_WINDOW_CLASS;
constexpr wchar_t kTitle[] = L"Blue Knight";
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kFullStyle = WS_POPUP;

// Functions newer than the oldest system we start on, looked up at run time.
template <typename Fn>
Fn user32Function(const char* name) {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (!user32) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(user32, name)));
}

int dpiOf(HWND hwnd) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto getDpi = user32Function<GetDpiForWindowFn>("GetDpiForWindow");
  const UINT dpi = (getDpi && hwnd) ? getDpi(hwnd) : 0;
  if (dpi > 0) return int(dpi);
  HDC dc = GetDC(nullptr);
  const int sys = dc ? GetDeviceCaps(dc, LOGPIXELSX) : 96;
  if (dc) ReleaseDC(nullptr, dc);
  return sys > 0 ? sys : 96;
}

// The whole factor a window grows by on this monitor: 1 up to 191 dpi.
int dpiScale(HWND hwnd) { return std::max(1, dpiOf(hwnd) / 96); }

MONITORINFO monitorOf(HWND hwnd) {
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi);
  return mi;
}

// The outer rectangle of a window whose client area is cw x ch.
RECT outerRect(HWND hwnd, int cw, int ch) {
  RECT r{0, 0, cw, ch};
  using AdjustForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static const auto adjustForDpi = user32Function<AdjustForDpiFn>("AdjustWindowRectExForDpi");
  if (!adjustForDpi || !adjustForDpi(&r, kWindowStyle, FALSE, 0, UINT(dpiOf(hwnd)))) {
    AdjustWindowRectEx(&r, kWindowStyle, FALSE, 0);
  }
  return r;
}

// A window whose client area is cw x ch, centred on its monitor's work area
// (the monitor it overlaps most, as full screen takes).
void placeWindow(HWND hwnd, int cw, int ch) {
  const RECT r = outerRect(hwnd, cw, ch);
  const MONITORINFO mi = monitorOf(hwnd);
  const RECT& work = mi.rcWork;
  const ScreenRect at = centredIn(
      {int(work.left), int(work.top), int(work.right - work.left), int(work.bottom - work.top)},
      r.right - r.left, r.bottom - r.top);
  SetWindowPos(hwnd, HWND_NOTOPMOST, at.x, at.y, at.w, at.h, SWP_FRAMECHANGED | SWP_SHOWWINDOW);
}

void enterFullscreen(Win32Window& win) {
  const MONITORINFO mi = monitorOf(win.hwnd);
  const RECT& m = mi.rcMonitor;
  SetWindowLongPtrW(win.hwnd, GWL_STYLE, LONG_PTR(kFullStyle | WS_VISIBLE));
  SetWindowPos(win.hwnd, HWND_TOP, m.left, m.top, m.right - m.left, m.bottom - m.top,
               SWP_FRAMECHANGED | SWP_SHOWWINDOW);
  win.fullscreen = true;
}

// The game's display takes the largest whole scale that fits the work area
// with the frame around it; any other display the monitor's DPI scale.
void enterWindow(Win32Window& win) {
  SetWindowLongPtrW(win.hwnd, GWL_STYLE, LONG_PTR(kWindowStyle | WS_VISIBLE));
  int s = dpiScale(win.hwnd);
  if (win.gameMode) {
    const RECT frame = outerRect(win.hwnd, 0, 0);
    const RECT& work = monitorOf(win.hwnd).rcWork;
    s = fittingScale(win.modeW, win.modeH, work.right - work.left, work.bottom - work.top,
                     frame.right - frame.left, frame.bottom - frame.top);
  }
  placeWindow(win.hwnd, win.modeW * s, win.modeH * s);
  win.fullscreen = false;
}

}  // namespace

void windowDpiAwareness() {
  using SetContextFn = BOOL(WINAPI*)(HANDLE);
  if (auto setContext = user32Function<SetContextFn>("SetProcessDpiAwarenessContext")) {
    // Per monitor, version 2; else version 1.
    if (setContext(reinterpret_cast<HANDLE>(intptr_t(-4))) ||
        setContext(reinterpret_cast<HANDLE>(intptr_t(-3)))) {
      return;
    }
  }
  using SetAwareFn = BOOL(WINAPI*)();
  if (auto setAware = user32Function<SetAwareFn>("SetProcessDPIAware")) setAware();
}

bool windowCreate(Win32Window& win, WNDPROC proc, void* self) {
  HINSTANCE inst = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = proc;
  wc.hInstance = inst;
  wc.hIcon = LoadIconW(inst, MAKEINTRESOURCEW(1));
  if (!wc.hIcon) wc.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));  // IDI_APPLICATION
  // The title bar's and the task bar's small icon: the icon's own 16 px picture.
  wc.hIconSm = static_cast<HICON>(LoadImageW(inst, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON),
                                             GetSystemMetrics(SM_CYSMICON), 0));
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszClassName = kClassName;
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
  win.hwnd = CreateWindowExW(0, kClassName, kTitle, kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT, 640,
                             480, nullptr, nullptr, inst, self);
  return win.hwnd != nullptr;
}

void windowDestroy(Win32Window& win) {
  if (win.hwnd) DestroyWindow(win.hwnd);
  win.hwnd = nullptr;
}

void windowSetMode(Win32Window& win, int w, int h, bool fullscreen, bool windowed) {
  win.modeW = w;
  win.modeH = h;
  win.gameMode = fullscreen;
  if (fullscreen && !windowed) {
    enterFullscreen(win);
  } else {
    enterWindow(win);
  }
  windowUpdateFrameInterval(win);
  SetForegroundWindow(win.hwnd);
  SetFocus(win.hwnd);
}

void windowToggleFullscreen(Win32Window& win) {
  if (!win.gameMode) return;
  if (win.fullscreen) {
    enterWindow(win);
  } else {
    enterFullscreen(win);
  }
}

bool windowFullscreenLost(const Win32Window& win) {
  if (!win.hwnd || !win.fullscreen || IsIconic(win.hwnd)) return false;
  RECT r;
  if (!GetWindowRect(win.hwnd, &r)) return false;
  const RECT& m = monitorOf(win.hwnd).rcMonitor;
  return r.left != m.left || r.top != m.top || r.right != m.right || r.bottom != m.bottom;
}

void windowRefitFullscreen(Win32Window& win) {
  if (win.hwnd && win.fullscreen) enterFullscreen(win);
}

void windowDpiChanged(Win32Window& win, const RECT& suggested) {
  if (win.fullscreen) {
    enterFullscreen(win);
    return;
  }
  SetWindowPos(win.hwnd, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void windowUpdateFrameInterval(Win32Window& win) {
  int hz = 0;
  if (HDC dc = GetDC(win.hwnd)) {
    hz = GetDeviceCaps(dc, VREFRESH);
    ReleaseDC(win.hwnd, dc);
  }
  if (hz < 24) hz = 60;  // 0 and 1 stand for "the hardware's default"
  win.frameNs = 1000000000 / hz;
}

void windowPaint(const Win32Window& win, HDC dc, const uint32_t* px, int w, int h) {
  RECT client;
  GetClientRect(win.hwnd, &client);
  const int cw = client.right, ch = client.bottom;
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  if (!px || w < 1 || h < 1) {
    FillRect(dc, &client, black);
    return;
  }
  const int s = std::max(1, std::min(cw / w, ch / h));
  const int dw = w * s, dh = h * s;
  const int ox = (cw - dw) / 2, oy = (ch - dh) / 2;
  // The bars: above, below, left and right of the picture.
  const RECT bars[4] = {
      {0, 0, cw, oy}, {0, oy + dh, cw, ch}, {0, oy, ox, oy + dh}, {ox + dw, oy, cw, oy + dh}};
  for (const RECT& r : bars) {
    if (r.right > r.left && r.bottom > r.top) FillRect(dc, &r, black);
  }
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
  bmi.bmiHeader.biWidth = w;
  bmi.bmiHeader.biHeight = -h;  // rows from the top, as the kit keeps them
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;  // 0x00RRGGBB is the DIB's own order
  bmi.bmiHeader.biCompression = BI_RGB;
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchDIBits(dc, ox, oy, dw, dh, 0, 0, w, h, px, &bmi, DIB_RGB_COLORS, SRCCOPY);
}

void windowPicturePoint(const Win32Window& win, int cx, int cy, int w, int h, int& x, int& y) {
  RECT client;
  GetClientRect(win.hwnd, &client);
  const int s = std::max(
      1, std::min(int(client.right) / std::max(w, 1), int(client.bottom) / std::max(h, 1)));
  const int ox = (client.right - w * s) / 2, oy = (client.bottom - h * s) / 2;
  // Whole pixels, rounded down on both sides of the picture's corner.
  const auto down = [s](int v) { return v >= 0 ? v / s : -((-v + s - 1) / s); };
  x = down(cx - ox);
  y = down(cy - oy);
}

void windowPresent(const Win32Window& win, const uint32_t* px, int w, int h) {
  if (!win.hwnd) return;
  if (HDC dc = GetDC(win.hwnd)) {
    windowPaint(win, dc, px, w, h);
    ReleaseDC(win.hwnd, dc);
  }
  GdiFlush();
}
