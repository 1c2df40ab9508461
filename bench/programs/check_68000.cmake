# Fails when a disassembled program holds an instruction a 68000 does not have: the long
# branches, 32-bit multiply and divide, EXTB, LINK.L, bit fields and the like, and the
# scaled-index addressing of later CPUs (a 68000 takes them as other instructions). A
# long branch disassembled for the 68000 reads as a short branch to an odd address, so
# any branch to an odd address fails too.
#   cmake -DOBJDUMP=... -DINPUT=program.elf -P check_68000.cmake
execute_process(COMMAND ${OBJDUMP} -d ${INPUT} OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} could not disassemble ${INPUT}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(bad "")
foreach(line IN LISTS lines)
  if(line MATCHES "^ *[0-9a-f]+:\t[0-9a-f ]+\t([a-z0-9]+)(.*)$")
    set(mnemonic "${CMAKE_MATCH_1}")
    set(operands "${CMAKE_MATCH_2}")
    if(mnemonic MATCHES "^(b(ra|sr|hi|ls|cc|cs|ne|eq|vc|vs|pl|mi|ge|lt|gt|le)l|mul[su]l|div[su]l?l|extbl|linkl|rtd|bf[a-z]+|cas2?|chk2|cmp2|pack|unpk|movec|moves|callm|rtm)$"
       OR operands MATCHES ":[wl]:[248]" OR operands MATCHES "@\\([^)]*\\)@"
       OR (mnemonic MATCHES "^(b[a-z][a-z][sw]|db[a-z]+|jsr|jmp)$" AND operands MATCHES "^ [0-9a-f]*[13579bdf] <"))
      string(APPEND bad "\n${line}")
    endif()
  endif()
endforeach()
if(bad)
  message(FATAL_ERROR "${INPUT} holds instructions a 68000 does not have:${bad}")
endif()
