# What the cross toolchain files here share: Debian's cross compiler for TRIPLET, the target's
# libraries (zlib, GoogleTest, Google Benchmark) installed through multiarch under /usr, and the
# target's programs (the tests) run under EMULATOR, if any. tools/cross-setup.sh installs them.
# The programs the build itself runs (the m68k cross tools, z80asm) are the host's.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_CXX_COMPILER ${TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
if(EMULATOR)
  # The target's own loader and libraries from /, where multiarch put them: the loader the cross
  # compiler's package ships, beside the multiarch C library, leaves every new thread spinning.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${EMULATOR} -L /)
endif()
