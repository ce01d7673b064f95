# Cross-compiling the Windows programs on Debian with mingw-w64: 64-bit, the
# POSIX thread model (std::thread and friends), and the C++ runtime linked in,
# so that each .exe runs on a bare Windows without libstdc++, libgcc or
# libwinpthread beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(RPK_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${RPK_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RPK_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${RPK_MINGW_PREFIX}-windres)
set(CMAKE_OBJDUMP ${RPK_MINGW_PREFIX}-objdump)

# Only the cross environment's headers and libraries; the build machine's
# (glibc's /usr/include) break the cross build.
set(CMAKE_FIND_ROOT_PATH /usr/${RPK_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Without -static, Wine ends such a program with exit code 53 and no word.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# A program to copy around carries no symbols: 1.5 MB instead of 3.5 MB.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")

# Tests and generated steps that run a built program go through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
