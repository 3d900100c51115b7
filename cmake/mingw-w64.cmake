# Cross-compiling for 64-bit Windows with mingw-w64 (Debian's
# g++-mingw-w64-x86-64-posix): the posix thread model, which has std::mutex
# and std::thread; the plain compiler name may point at the win32 model.
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(BK_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BK_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BK_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${BK_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${BK_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# One file each, with no DLLs beside it: the C++ runtime and winpthread
# linked in. No time stamp in the PE header: the same sources give the same
# executable.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp")
