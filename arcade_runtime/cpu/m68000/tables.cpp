// Everything derived from the forms table: decode patterns, handler tables, names, the
// largest step of each form and which forms are built.
#include "families.h"
#include "m68000.h"

#include <array>

// Two levels are needed because ## pastes its operands unexpanded: the outer macro lets
// M68K_BUILT_##family turn into 1 or 0 first, and the inner one then pastes M68K_PICK_1 or
// M68K_PICK_0.
#define M68K_CAT_(a, b) a##b
#define M68K_CAT(a, b) M68K_CAT_(a, b)
// The alternative not chosen vanishes in the preprocessor, so a family switched off needs no
// definitions of its handlers for these tables to link.
#define M68K_PICK_1(built, fallback) built
#define M68K_PICK_0(built, fallback) fallback
#define M68K_PICK(family) M68K_CAT(M68K_PICK_, M68K_BUILT_##family)

namespace arcade_runtime {

// A state has no match or mask and so gives no row here. The zero row after the list fills the
// extra element, and with mask 0 it would match any opcode.
const m68000_device::decode_pattern_t m68000_device::decode_patterns[pattern_count + 1] = {
#define M68K_FORM(n, name, match, mask, family, largest) {match, mask, n},
#define M68K_PATTERN(n, match, mask) {match, mask, n},
#include "forms.def"
    {0, 0, 0},
};

// Entries land by position and n is not used, so forms.def has to list states and forms in the
// order of their form numbers. The same holds for the other tables sized form_count.
const m68000_device::handler_fn m68000_device::start_handlers[form_count] = {
#define M68K_STATE(n, name, family, largest) M68K_PICK(family)(&m68000_device::name##_start, &m68000_device::unbuilt_form),
#define M68K_FORM(n, name, match, mask, family, largest) M68K_PICK(family)(&m68000_device::name##_start, &m68000_device::unbuilt_form),
#include "forms.def"
};

const m68000_device::handler_fn m68000_device::resume_handlers[form_count] = {
#define M68K_STATE(n, name, family, largest) M68K_PICK(family)(&m68000_device::name##_resume, &m68000_device::unbuilt_form),
#define M68K_FORM(n, name, match, mask, family, largest) M68K_PICK(family)(&m68000_device::name##_resume, &m68000_device::unbuilt_form),
#include "forms.def"
};

#if defined(__GNUC__) && !defined(__clang__)
// GCC gives a non-virtual member as a plain function taking the object first, so the dispatch
// jumps straight into the handler.
#pragma GCC diagnostic ignored "-Wpmf-conversions"
#define M68K_CALL(handler) ((m68000_device::handler_call)(&m68000_device::handler))
#define M68K_BEGIN_CALL(begin) ((m68000_device::start_call)(&m68000_device::begin))
#else
namespace {
// Elsewhere a member handler becomes a plain function through a stub: one direct jump, where a
// call through a member-function pointer first adjusts `this`.
template <void (m68000_device::*handler)()>
void call_handler(m68000_device* device) {
    (device->*handler)();
}
// The begin handlers also take the opcode, so they need a stub with a second parameter.
template <void (m68000_device::*begin)(uint16_t)>
void call_begin(m68000_device* device, uint16_t opcode) {
    (device->*begin)(opcode);
}
}  // namespace
#define M68K_CALL(handler) (&call_handler<&m68000_device::handler>)
#define M68K_BEGIN_CALL(begin) (&call_begin<&m68000_device::begin>)
#endif

// Same rows as start_handlers, but through the begin entry points, which get the opcode as an
// argument.
const m68000_device::start_call m68000_device::start_calls[form_count] = {
#define M68K_STATE(n, name, family, largest) M68K_PICK(family)(M68K_BEGIN_CALL(name##_begin), M68K_BEGIN_CALL(unbuilt_form_begin)),
#define M68K_FORM(n, name, match, mask, family, largest) M68K_PICK(family)(M68K_BEGIN_CALL(name##_begin), M68K_BEGIN_CALL(unbuilt_form_begin)),
#include "forms.def"
};

const m68000_device::handler_call m68000_device::resume_calls[form_count] = {
#define M68K_STATE(n, name, family, largest) M68K_PICK(family)(M68K_CALL(name##_resume), M68K_CALL(unbuilt_form)),
#define M68K_FORM(n, name, match, mask, family, largest) M68K_PICK(family)(M68K_CALL(name##_resume), M68K_CALL(unbuilt_form)),
#include "forms.def"
};

namespace {
constexpr std::array<uint16_t, 65536> opcode_constant_table() {
    // Value-initialised, so opcodes of lines not named below keep 0.
    std::array<uint16_t, 65536> constants{};
    for (unsigned op = 0; op < 65536; ++op) {
        const unsigned line = op >> 12;
        if (line == 4) constants[op] = 0x80;
        // A three-bit count in which 0 stands for 8: a field of 0 gives (0 - 1) & 7 = 7, plus 1 is
        // 8, while 3 gives 2 + 1 = 3.
        if (line == 5 || line == 14) constants[op] = uint16_t((((op >> 9) - 1) & 7) + 1);
        // The low byte is sign-extended to a word: 0x60FE gives 0xFFFE.
        if (line == 6 || line == 7) constants[op] = uint16_t(int16_t(int8_t(op)));
        if (line == 8 || line == 12) constants[op] = 15;
    }
    return constants;
}
}  // namespace

// The initialiser is a constant expression, so the table is filled before any dynamic initialiser
// runs.
const std::array<uint16_t, 65536> m68000_device::opcode_constants = opcode_constant_table();

namespace {
constexpr std::array<uint8_t, 256> byte_nz_flag_table() {
    std::array<uint8_t, 256> flags{};
    // Bit 3 is N and bit 2 is Z, as in SR: 0x80 gives 0x08, 0x00 gives 0x04, 0x01 gives 0.
    for (unsigned b = 0; b < 256; ++b) flags[b] = uint8_t(((b & 0x80) ? 0x08 : 0) | (b ? 0 : 0x04));
    return flags;
}
}  // namespace

const std::array<uint8_t, 256> m68000_device::byte_nz_flags = byte_nz_flag_table();

// check_past_last_step in the test rig resumes a form one step beyond this value and expects
// nothing to happen.
const uint8_t m68000_device::largest_step[form_count] = {
#define M68K_STATE(n, name, family, largest) largest,
#define M68K_FORM(n, name, match, mask, family, largest) largest,
#include "forms.def"
};

const bool m68000_device::form_built[form_count] = {
#define M68K_STATE(n, name, family, largest) M68K_PICK(family)(true, false),
#define M68K_FORM(n, name, match, mask, family, largest) M68K_PICK(family)(true, false),
#include "forms.def"
};

const char* const m68000_device::form_names[form_count] = {
#define M68K_STATE(n, name, family, largest) #name,
#define M68K_FORM(n, name, match, mask, family, largest) #name,
#include "forms.def"
};

// One rule per family, shared by all its rows; the family name is pasted as written, without
// M68K_CAT.
const m68000_detail::m68000_state_rule
    m68000_detail::m68000_state_rules[m68000_device::form_count] = {
#define M68K_STATE(n, name, family, largest) M68K_STATE_RULE_##family,
#define M68K_FORM(n, name, match, mask, family, largest) M68K_STATE_RULE_##family,
#include "forms.def"
};

}  // namespace arcade_runtime
