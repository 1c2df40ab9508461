# The headers a consumer includes, each at the path it is included by: the one list the install
# rules and the consumer's shadow check (tools/shadow_headers.cmake) are made from. The source
# tree holds them at these paths; the generated one is written under the build's include root.
set(ARCADE_RUNTIME_CORE_HEADERS
    arcade_runtime/cpu/m68000/m68000.h
    arcade_runtime/cpu/m68000/forms.def
    arcade_runtime/cpu/z80/z80.h
    arcade_runtime/board/scheduler.h
    arcade_runtime/common/state_io.h
    arcade_runtime/common/run_mark.h)
set(ARCADE_RUNTIME_BOARD_HEADERS
    arcade_runtime/board/board.h
    arcade_runtime/board/sound_chip.h)
set(ARCADE_RUNTIME_GENERATED_HEADERS
    arcade_runtime/common/export.h)
