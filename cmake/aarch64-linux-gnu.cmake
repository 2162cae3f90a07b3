# Cross-building for 64-bit ARM Linux with Debian's cross compiler and the
# arm64 multiarch packages (dpkg --add-architecture arm64); what is built is
# run under qemu-user (scripts/test-arm64.sh).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Libraries and packages from the arm64 multiarch folders (and the cross
# compiler's own under /usr/aarch64-linux-gnu); programs from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# Test programs, build-time tools and gtest's test discovery run through
# qemu-user. The guest's loader must come from the same C library as the
# libc.so.6 it then finds: with the arm64 multiarch libc installed (the
# arm64 packages bring it), the loader is /lib/ld-linux-aarch64.so.1 and the
# guest's root is /; the cross compiler's own copy under
# /usr/aarch64-linux-gnu is another build, and its loader with the multiarch
# libc loops forever in fork(). Without the multiarch libc, that copy it is.
find_program(PIXVU_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static REQUIRED)
if(EXISTS /lib/ld-linux-aarch64.so.1 AND EXISTS /lib/aarch64-linux-gnu/libc.so.6)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PIXVU_QEMU_AARCH64} -L /)
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PIXVU_QEMU_AARCH64} -L /usr/aarch64-linux-gnu)
endif()
