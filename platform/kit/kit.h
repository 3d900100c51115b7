// The graphics-and-input kit the game is written against.
//
// Backend-independent: this header carries no SDL type. The kit owns the
// screen (a plain 0x00RRGGBB pixel buffer), the text cursor, the keyboard
// buffer and the key flag; a backend (SDL2 or headless, see backend.h)
// shows the screen, delivers key events, and supplies the clock.
//
// Every read of time and every random number in the game goes through here,
// so that a headless run is a pure function of its key script.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/calendar.h"
#include "platform/kit/image.h"

// ---- colours --------------------------------------------------------------
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kMagenta = 0xFF00FF;  // transparent in drawImage(..., true)

// ---- screen modes ---------------------------------------------------------
// The 640 x 480 window (one page) used while the sprite sheets are read.
void openSheetWindow();
// The 320 x 240 game display with two pages, full screen if the backend can,
// else a window of that size. Drawing always goes to the shown page.
void openGameDisplay();
// Both give a new black screen with the text cursor at row 1, column 1.
int screenWidth();
int screenHeight();
// The shown page, screenWidth() * screenHeight() pixels, row after row.
const uint32_t* screenPixels();

// ---- drawing (clipped to the screen) --------------------------------------
void putPixel(int x, int y, uint32_t colour);
uint32_t getPixel(int x, int y);  // 0 (black) off the screen
void drawLine(int x1, int y1, int x2, int y2, uint32_t colour);
void fillBox(int x1, int y1, int x2, int y2, uint32_t colour);  // corners included
// Black screen, text cursor to row 1, column 1.
void clearScreen();
// Transparent: pixels of kMagenta are skipped. Opaque: every pixel copied.
void drawImage(const Image& img, int x, int y, bool transparent);
// Copies the rectangle (x1, y1)-(x2, y2), corners included, into img, which
// takes the rectangle's size. Refused (false, img untouched) unless the
// rectangle lies wholly on the screen with x1 <= x2 and y1 <= y2, or when the
// image's pixel store cannot hold it.
bool captureRect(int x1, int y1, int x2, int y2, Image& img);

// ---- text: 8 x 8 cells, row and column from 1, white on black -------------
void setTextCursor(int row, int col);
int textRow();
int textColumn();
// Prints at the cursor and leaves the cursor after the text. One call is one
// message (the headless trace shows one "print" event per call).
void printText(const std::string& text);
// As printText, then ends the line (cursor to column 1 of the next row).
void printLine(const std::string& text);
// Decimal, with a leading blank when value >= 0; the line is not ended.
void printInt(int value);

// ---- keyboard -------------------------------------------------------------
// Set-1 scan codes the game uses.
// clang-format off
enum : int {
  kKeyEsc = 1, kKeyQ = 16, kKeyW = 17, kKeyK = 37, kKeySpace = 57,
  kKeyUp = 72, kKeyLeft = 75, kKeyRight = 77, kKeyDown = 80,
};
// clang-format on
constexpr int kKeyBufferSize = 15;
// -1 while the key is held down, 0 otherwise (all 0 while unfocused).
int keyState(int scancode);
// The key flag: set by every press or auto-repeat that enters the buffer.
bool keyFlag();
// Removes the oldest buffered key and returns its scan code, or 0 when the
// buffer is empty. Clears the key flag in both cases.
int takeKey();
// Number of keys waiting in the buffer.
int keysBuffered();

// ---- waiting --------------------------------------------------------------
// Waits until the key flag is set (also if it already was), looking every
// 50 ms; clears the flag and leaves the key in the buffer.
void waitKey();
// Sleeps ms. From 100 ms on, the sleep looks at the key flag when it begins
// and every 50 ms after and ends at the first look that finds it set
// (clearing it). Shorter sleeps last their full time; 0 only yields.
void sleepMs(int ms);
// Sleeps ms whatever the keys do; 0 only yields.
void sleepUnbroken(int ms);
// The bullet's pause between two steps: a count to a million, which takes
// what the processor needs (no time at all on the virtual clock).
void busyPause();

// ---- time and randomness --------------------------------------------------
// The local time at designed time 0 where nothing says otherwise: without a
// backend, in a key script without a "#! start" line, in the simulator.
constexpr LocalTime kDefaultStartTime{2026, 1, 1, 12, 0, 0};
// The local time: the backend's when it was installed (or a replay's start,
// or kDefaultStartTime without a backend), moved on by the designed clock.
LocalTime localTime();
// Monotonic milliseconds since the backend started (virtual in headless).
int64_t monotonicMs();
// The game's generator: state := state * 214013 + 2531011, 15-bit result.
int gameRand();         // 0..32767
double gameRandReal();  // gameRand() / 32768.0, in [0, 1)
void resetGameRand();   // state back to 1 (between games: game/game.cpp; the game never seeds)

// ---- ending the program ---------------------------------------------------
// Thrown by endProgram, by a closed window, and by the headless backend's
// time limit; caught by main (and by tests). The game itself never catches it.
struct ProgramEnd {
  int code;
  bool stopped;  // true: not an end of the game (the headless --until limit,
                 // a closed window)
};
[[noreturn]] void endProgram(int code);
// Runs `game` (gameMain) until it returns, which is its end with code 0, or
// ends the program: what the ProgramEnd said. The one place the programs
// catch it.
ProgramEnd playUntilEnd(void (*game)());

// ---- trace (headless only; no-ops elsewhere) -------------------------------
bool traceEnabled();
// One JSON object without the leading {"t":..., part: e.g. "\"ev\":\"cls\"".
void traceEvent(const std::string& fields);
// JSON string literal with quotes and escapes.
std::string jsonString(const std::string& s);
