// Save-state byte streams shared by the board, the chips and the CPU cores; the cores
// include it from here so that neither depends on the board.
// Fields are appended raw in host order, with no tags and no gaps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace arcade_runtime {

struct state_writer {
    std::vector<uint8_t> buffer;

    // Grown and copied into rather than inserted into: a range insert builds the standard
    // library's moving iterators, whose customisation object a debug build emits as a
    // process-wide unique symbol, which would keep a plugin holding this code from unloading.
    void append(const void* bytes, size_t count) {
        if (count == 0) return;
        const size_t at = buffer.size();
        buffer.resize(at + count);
        std::memcpy(buffer.data() + at, bytes, count);
    }
    template <typename T>
    void write(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        append(&value, sizeof value);
    }
};

// Reads fields back in the order they were written. A read that would pass the end
// zeroes the field, marks the load failed and leaves the position where it was, so a
// later smaller field may still be read.
struct state_reader {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;
    bool failed = false;

    state_reader(const void* bytes, size_t count) : data(static_cast<const uint8_t*>(bytes)), size(count) {}

    void read_bytes(void* field, size_t count) {
        if (count <= size - position) {
            std::memcpy(field, data + position, count);
            position += count;
        } else {
            std::memset(field, 0, count);
            failed = true;
        }
    }
    template <typename T>
    void read(T& field) {
        static_assert(std::is_trivially_copyable_v<T>);
        read_bytes(&field, sizeof field);
    }
    size_t remaining() const { return size - position; }
    // A load's refusal of the block that began at `block_start`: the reader goes back there,
    // marked failed, so a caller reading a stream of blocks can tell which one was at fault.
    // Returns false, for the load to return.
    bool refuse(size_t block_start) {
        position = block_start;
        failed = true;
        return false;
    }
};

}  // namespace arcade_runtime
