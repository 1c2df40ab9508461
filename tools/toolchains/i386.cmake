# 32-bit x86 Linux (Debian's i386); an x86-64 machine runs its programs natively.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TRIPLET i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux.cmake)
