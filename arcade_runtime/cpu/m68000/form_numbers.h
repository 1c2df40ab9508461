// The form numbers under their own names, for code outside the device (the tests, the rig),
// which would otherwise spell each one m68000_device::form_...
#pragma once

#include "m68000.h"

namespace arcade_runtime {

#define M68K_STATE(n, name, family, largest) inline constexpr auto form_##name = m68000_device::form_##name;
#define M68K_FORM(n, name, match, mask, family, largest) \
    inline constexpr auto form_##name = m68000_device::form_##name;
#include "forms.def"

inline constexpr auto form_count = m68000_device::form_count;

}  // namespace arcade_runtime
