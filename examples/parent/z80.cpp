// The parent's own z80 library.
int parent_cpus() { return PARENT_MAIN_CPU + 80; }
