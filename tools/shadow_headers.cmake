# A check for a project that uses the runtime: a folder of headers of the consumer's own, named as
# the runtime's public headers are, put first on the include path of everything the calling
# directory adds afterwards (the runtime's own sources too, when it is built there). Each is an
# #error: the build stops if one is ever taken for the runtime's, that is, if any include of
# the runtime's headers, or between them, could resolve to a consumer's board.h, board/board.h,
# common/export.h ... The names come from the list of installed headers, so a new public header
# is covered as soon as it is installed.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/public_headers.cmake)

function(arcade_runtime_shadow_headers)
  set(shadow ${CMAKE_CURRENT_BINARY_DIR}/shadow_headers)
  foreach(header IN LISTS ARCADE_RUNTIME_CORE_HEADERS ARCADE_RUNTIME_BOARD_HEADERS ARCADE_RUNTIME_GENERATED_HEADERS)
    # Every path the header could be named by without the project's prefix: board/board.h and
    # board.h for arcade_runtime/board/board.h.
    string(REGEX REPLACE "^arcade_runtime/" "" name ${header})
    while(TRUE)
      file(CONFIGURE OUTPUT ${shadow}/${name}
           CONTENT "#error \"a header of the consumer's own stood in for one of the runtime's\"\n")
      string(FIND ${name} "/" slash)
      if(slash EQUAL -1)
        break()
      endif()
      math(EXPR slash "${slash} + 1")
      string(SUBSTRING ${name} ${slash} -1 name)
    endwhile()
  endforeach()
  include_directories(BEFORE ${shadow})
endfunction()
