# The sources of bk_platform that every build has, the browser's included:
# the kit, images and BMP, the headless backend with its key scripts and
# calendar, the sound library and WAV reader, the settings and platform keys,
# the key feed and the session's trace and recording. Paths are relative to
# platform/. Each build adds its own clock and backend.
set(BK_PLATFORM_SOURCES
  kit.cpp
  font.cpp
  image.cpp
  bmp.cpp
  fsound.cpp
  headless.cpp
  keyscript.cpp
  calendar.cpp
  comfort.cpp
  gamepad.cpp
  wav.cpp
  portable.cpp
  keyfeed.cpp
  session.cpp
)
