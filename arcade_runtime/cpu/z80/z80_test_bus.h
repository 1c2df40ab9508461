// Test-only: a flat 64 KiB RAM bus for the Z80 core, with optional logging of every access.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "z80.h"

namespace arcade_runtime {

// The memory half of a bus on `memory.ram`, each read and write first calling
// `memory.access()`: for tests that act on the core at a chosen access. The ports stay unset.
template <typename Memory>
void attach_acting_memory(z80_core& c, Memory& memory) {
    c.bus = {[](void* u, uint16_t a) {
                 auto* m = static_cast<Memory*>(u);
                 m->access();
                 return m->ram[a];
             },
             [](void* u, uint16_t a, uint8_t v) {
                 auto* m = static_cast<Memory*>(u);
                 m->access();
                 m->ram[a] = v;
             },
             nullptr, nullptr, &memory};
}

struct z80_test_bus {
    enum kind : uint8_t { mem_read, mem_write, port_read, port_write };
    struct access {
        kind what;
        uint16_t address;
        uint8_t value;
        int32_t offset;  // T-states into the run when the access was made
        bool operator==(const access&) const = default;
    };

    std::array<uint8_t, 65536> ram{};
    z80_core* core = nullptr;
    bool logging = false;
    int32_t start_icount = 0;
    std::vector<access> log;
    // Port reads: a fixed reply list (consumed in order), else the high byte of the port.
    std::vector<uint8_t> port_replies;
    size_t next_reply = 0;

    void attach(z80_core& c) {
        core = &c;
        c.bus.user = this;
        c.bus.read8 = [](void* u, uint16_t a) -> uint8_t {
            auto* b = static_cast<z80_test_bus*>(u);
            b->note(mem_read, a, b->ram[a]);
            return b->ram[a];
        };
        c.bus.write8 = [](void* u, uint16_t a, uint8_t v) {
            auto* b = static_cast<z80_test_bus*>(u);
            b->note(mem_write, a, v);
            b->ram[a] = v;
        };
        c.bus.in8 = [](void* u, uint16_t port) -> uint8_t {
            auto* b = static_cast<z80_test_bus*>(u);
            uint8_t v = b->next_reply < b->port_replies.size() ? b->port_replies[b->next_reply++]
                                                               : uint8_t(port >> 8);
            b->note(port_read, port, v);
            return v;
        };
        c.bus.out8 = [](void* u, uint16_t port, uint8_t v) {
            static_cast<z80_test_bus*>(u)->note(port_write, port, v);
        };
    }
    void note(kind what, uint16_t address, uint8_t value) {
        if (logging) log.push_back({what, address, value, start_icount - core->icount});
    }
    void load(uint16_t address, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) ram[address++] = b;
    }
};

// TESTDATA_DIR from the environment wins over the build's setting.
inline std::string z80_testdata_dir() {
    if (const char* env = std::getenv("TESTDATA_DIR"); env && *env) return env;
    return TESTDATA_DIR;
}

}  // namespace arcade_runtime
