// The 68000 programs the examples run, as byte images.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

// Big-endian 68000 words into a byte image, which grows to hold them.
inline void put_words(std::vector<uint8_t>& image, uint32_t address, std::initializer_list<uint16_t> words) {
    for (uint16_t w : words) {
        if (image.size() < address + 2) image.resize(address + 2);
        image[address] = uint8_t(w >> 8);
        image[address + 1] = uint8_t(w);
        address += 2;
    }
}

// A board's program: counts D0 up and stores it in work RAM, for ever.
inline std::vector<uint8_t> counting_program() {
    std::vector<uint8_t> image;
    put_words(image, 0x0000, {0x0082, 0x0000, 0x0000, 0x0100});  // SSP at the top of work RAM, PC 0x100
    put_words(image, 0x0100, {
                                 0x7000,                  // moveq  #0,d0
                                 0x5280,                  // addq.l #1,d0
                                 0x23C0, 0x0080, 0x0000,  // move.l d0,($800000).l
                                 0x60F6,                  // bra.s  the addq
                             });
    return image;
}
