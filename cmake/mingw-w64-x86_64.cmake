# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64):
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The programs are linked statically, so that no mingw DLL has to lie beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TARVIK_MINGW_PREFIX x86_64-w64-mingw32)

# The POSIX thread model's compilers, which have std::thread; the win32 ones
# have not.
find_program(CMAKE_C_COMPILER NAMES ${TARVIK_MINGW_PREFIX}-gcc-posix ${TARVIK_MINGW_PREFIX}-gcc)
find_program(CMAKE_CXX_COMPILER NAMES ${TARVIK_MINGW_PREFIX}-g++-posix ${TARVIK_MINGW_PREFIX}-g++)
find_program(CMAKE_RC_COMPILER NAMES ${TARVIK_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TARVIK_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# The programs (and the tests) are run through Wine on the build machine.
find_program(TARVIK_WINE NAMES wine wine64)
if(TARVIK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TARVIK_WINE})
endif()
# mingw's own printf family, which knows C99's %zu and %lld as the program uses them.
set(CMAKE_C_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1")
set(CMAKE_CXX_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1")
