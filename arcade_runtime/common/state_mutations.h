// Test support: the mutations the state fuzz tests put saved blocks through.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

namespace arcade_runtime {

namespace state_mutations {

using block = std::vector<uint8_t>;

// Mutation n of a block drawn from `states`, its kind cycling with n: bit flips, random bytes,
// the extremes of a field of 1, 2 or 4 bytes wherever it may start, a span copied from another
// state at the same place, bytes inserted, a byte removed. `what` names the kind.
inline block mutated(const std::vector<block>& states, std::mt19937& rng, int n, const char*& what) {
    auto pick = [&](size_t count) { return size_t(rng() % count); };
    block b = states[pick(states.size())];
    const size_t size = b.size();
    switch (n % 6) {
        case 0:
            what = "bit flips";
            for (size_t k = 1 + pick(3); k > 0; --k) b[pick(size)] ^= uint8_t(1u << pick(8));
            break;
        case 1:
            what = "random bytes";
            for (size_t k = 1 + pick(4); k > 0; --k) b[pick(size)] = uint8_t(rng());
            break;
        case 2: {
            what = "field extremes";
            const size_t width = size_t(1) << pick(3);
            const size_t at = pick(size - width + 1);
            const uint32_t values[] = {0, 1, 0xFFFFFFFF, 0x7FFFFFFF, 0x80000000, 0x0000FFFF, 0x00008000};
            const uint32_t v = values[pick(std::size(values))];
            std::memcpy(&b[at], &v, width);
            break;
        }
        case 3: {
            what = "fields from another state";
            const block& other = states[pick(states.size())];
            const size_t width = std::min(size_t(1) << pick(5), size);
            const size_t at = pick(size - width + 1);
            std::copy_n(other.begin() + long(at), width, b.begin() + long(at));
            break;
        }
        case 4:
            what = "bytes inserted";
            b.insert(b.begin() + long(pick(size + 1)), 1 + pick(4), uint8_t(rng()));
            break;
        default:
            what = "bytes removed";
            b.erase(b.begin() + long(pick(size)));
            break;
    }
    return b;
}

// Every truncation of every `stride`-th state, then `count` mutations drawn with `seed`: each
// goes to check(n, block, what), n counting the blocks; a false result stops the walk.
template <typename Check>
void truncations(const std::vector<block>& states, size_t stride, Check&& check) {
    size_t n = 0;
    for (size_t i = 0; i < states.size(); i += stride)
        for (size_t length = 0; length < states[i].size(); ++length)
            if (!check(n++, block(states[i].begin(), states[i].begin() + long(length)), "truncated")) return;
}
template <typename Check>
void mutations(const std::vector<block>& states, unsigned seed, int count, Check&& check) {
    std::mt19937 rng(seed);
    for (int n = 0; n < count; ++n) {
        const char* what = "";
        const block b = mutated(states, rng, n, what);
        if (!check(size_t(n), b, what)) return;
    }
}

}  // namespace state_mutations

}  // namespace arcade_runtime
