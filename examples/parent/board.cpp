// The parent's own board program, built from its own z80 and m68000 targets.
#include <cstdio>

int parent_cpus();

int main() {
    if (parent_cpus() != 68080) return 1;
    std::printf("board: the parent's own targets\n");
    return 0;
}
