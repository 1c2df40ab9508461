// A board stepped one timeslice() at a time, as a frontend's frame loop or a debugger steps it:
// once warm, a slice with no write from outside allocates nothing. The libraries built with
// ARCADE_RUNTIME_CHECK_STATES (and assertions) save the whole board into a fresh buffer after
// every public call, which a stepped board pays on every slice: on such libraries this fails, so
// an install that carries the check is caught. Exits non-zero if any slice allocates.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "arcade_runtime/board/board.h"
#include "programs.h"

using arcade_runtime::board;

namespace {
// Every allocation of the program and of the libraries it links goes through the operators
// below: the runtime's own, and the standard library's containers in it.
unsigned long allocations = 0;
}  // namespace

void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t align) {
    ++allocations;
    const std::size_t a = static_cast<std::size_t>(align);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

int main() {
    const std::vector<uint8_t> image = counting_program();
    auto b = std::make_unique<board>();
    if (!b->load_program(image.data(), image.size())) {
        std::fprintf(stderr, "stepped: the board refused the program image\n");
        return 1;
    }
    b->start();
    // Warm: whatever the first slices size for themselves is in place.
    for (int slice = 0; slice < 20; ++slice) b->timeslice();

    const uint32_t counted = b->maincpu.regs[0];
    const unsigned long before = allocations;
    const int slices = 300;
    for (int slice = 0; slice < slices; ++slice) b->timeslice();
    const unsigned long made = allocations - before;

    if (b->maincpu.regs[0] <= counted) {
        std::fprintf(stderr, "stepped: the 68000 did not run (D0 0x%x, 0x%x before)\n", b->maincpu.regs[0], counted);
        return 1;
    }
    if (made != 0) {
        std::fprintf(stderr,
                     "stepped: %lu allocations in %d slices, none expected: are the libraries built with "
                     "ARCADE_RUNTIME_CHECK_STATES?\n",
                     made, slices);
        return 1;
    }
    std::printf("stepped: %d slices, no allocation\n", slices);
    return 0;
}
