# Writes a binary file as a C++ byte array: cmake -DINPUT=... -DOUTPUT=... -DNAME=... -P embed.cmake
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}" "// Generated from ${INPUT}.\n#include <cstddef>\n#include <cstdint>\n"
     "extern const uint8_t ${NAME}[] = {${bytes}};\nextern const size_t ${NAME}_size = sizeof ${NAME};\n")
