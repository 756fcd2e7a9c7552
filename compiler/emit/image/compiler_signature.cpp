#include "compiler_signature.h"

#include "diagnostics.h"
#include "string_buffers.h"

namespace {
namespace signature_texts {
#ifdef QX_TARGET_X86
// The x86 library's message table carries the Win64 banner of the shared texts: its own is fixed here.
constexpr char kBanner[] = "Quantreve Ostrel for Win32 compiler version 32.0";
constexpr char kProductRevision[] = "25.0.31059.3231";
#else
constexpr std::int32_t kBannerText = MsgId(2, 78);
constexpr char kProductRevision[] = "22.0.0.93231";
#endif
}  // namespace signature_texts
}  // namespace

using namespace signature_texts;

void CSAppendProductName(StrBuf* buffer) {
#ifdef QX_TARGET_X86
    StrBufAppend(buffer, kBanner);
#else
    char text[256];
    StrBufAppend(buffer, LoadStrUTF8(kBannerText, text));
#endif
}

void CSAppendProductRevision(StrBuf* buffer) { StrBufAppend(buffer, kProductRevision); }

void CSAppendCompilerRevision(StrBuf* buffer) {
    StrBufAppend(buffer, "Rev.");
    StrBufAppend(buffer, "93231");
}

void CSAppendCompilerSig(StrBuf* buffer) {
    CSAppendProductName(buffer);
    StrBufAppend(buffer, " (");
    CSAppendProductRevision(buffer);
    StrBufAppend(buffer, ")");
}
