// The flat RAM bus the 68000 benchmarks drive the core and its floors through: 16 MiB, one
// counter per access, word callbacks through one record.
#pragma once

#include <cstdint>
#include <vector>

#include "arcade_runtime/cpu/m68000/m68000.h"

struct bench_bus {
    std::vector<uint8_t> ram = std::vector<uint8_t>(1u << 24, 0);
    uint64_t accesses = 0;
    arcade_runtime::m68000_bus_t record{&read16, &write16, this};

    static uint16_t read16(void* user, uint32_t address, uint16_t) {
        auto& self = *static_cast<bench_bus*>(user);
        ++self.accesses;
        const uint32_t a = address & 0xFFFFFE;
        return uint16_t(self.ram[a] << 8 | self.ram[a + 1]);
    }
    static void write16(void* user, uint32_t address, uint16_t data, uint16_t mem_mask) {
        auto& self = *static_cast<bench_bus*>(user);
        ++self.accesses;
        const uint32_t a = address & 0xFFFFFE;
        if (mem_mask & 0xFF00) self.ram[a] = uint8_t(data >> 8);
        if (mem_mask & 0x00FF) self.ram[a + 1] = uint8_t(data);
    }
    void poke16(uint32_t a, uint16_t v) {
        ram[a] = uint8_t(v >> 8);
        ram[a + 1] = uint8_t(v);
    }
};
