// CompilerVerifyCodePageOption over the option reader's own parser.

#include "code_page_check.h"

#include "options.h"

extern "C" std::int32_t QX_HOSTCALL CompilerVerifyCodePageOption(const char* text) {
    return text && ParseCodePageOption(text, nullptr) == 0 ? 1 : 0;
}
