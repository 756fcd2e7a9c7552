// The checked real conversion.

#include "checked_real_conversion.h"

#include "diagnostics.h"
#include "message_ids.h"
#include "real_formats.h"

namespace x86 {

// Passes the value to ConvertReal and turns its true result into an error message; out is filled
// either way.
void ConvertRealChecked(TypeRecord* realType, long double value, std::uint8_t* out) {
    if (ConvertReal(realType, value, out)) Error(kMsgConstOverflow);
}

}  // namespace x86
