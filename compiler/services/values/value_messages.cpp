// Texts of a value's error code and of its location.

#include <cstdio>
#include <cstring>

#include "debuggee_values_read.h"
#include "diagnostics.h"
#include "evaluator_client.h"
#include "evaluator_output.h"
#include "expression_values.h"
#include "number_text.h"
#include "symbol.h"
#include "value_format.h"

namespace {

struct ExceptionText {
    std::uint32_t code;
    std::int32_t id;
};
// Exceptions whose message takes the address the exception occurred at.
constexpr ExceptionText exceptionTexts[] = {
    {0xC0000006, 32}, {0xC0000017, 36}, {0xC000001D, 40}, {0xC0000025, 44}, {0xC0000026, 48}, {0xC000008C, 52},
    {0xC000008D, 56}, {0xC000008E, 60}, {0xC000008F, 64}, {0xC0000090, 68}, {0xC0000091, 72}, {0xC0000092, 76},
    {0xC0000093, 80}, {0xC0000094, 84}, {0xC0000095, 88}, {0xC0000096, 92}, {0xC00000FD, 96}, {0xC000013A, 100},
};
constexpr std::uint32_t kLanguageException = 0x0EEDFADE;
constexpr std::uint32_t kAccessViolation = 0xC0000005;

// The message's text with each "%08X" (or "%08lX") and "%s" taking the next argument.
void OutFormatted(OutBuf* out, std::int32_t id, const char* const* arguments) {
    const char* text = MsgText(id);
    for (const char* p = text; *p;) {
        if (*p != '%') {
            OutChar(out, *p++);
            continue;
        }
        const char* end = p + 1;
        while (*end && !std::strchr("sXd", *end)) ++end;
        if (*end) ++end;
        OutStr(out, *arguments ? *arguments++ : "");
        p = end;
    }
}

char* Hex8(char* text, std::uint32_t value) { return HexText(text, value, 8); }

// The class name of the language exception object (its class, then the name the method table
// points to): empty when a read fails.
void ExceptionClassName(std::uint64_t object, char* name) {
#ifdef QX_TARGET_X86
    constexpr std::int32_t kWord = 4;
    constexpr std::uint64_t kName = 56;
#else
    constexpr std::int32_t kWord = 8;
    constexpr std::uint64_t kName = 136;
#endif
    name[0] = 0;
    std::uint64_t cls = 0;
    std::uint64_t text = 0;
    std::uint8_t length = 0;
    if (UserMemGet(&cls, object, kWord) || UserMemGet(&text, cls - kName, kWord) || UserMemGet(&length, text, 1))
        return;
    // A read that failed part-way has still moved the bytes it could: none of them is a name.
    if (UserMemGet(name, text + 1, length)) {
        name[0] = 0;
        return;
    }
    name[length] = 0;
}

}  // namespace

void OutErrorImpl(OutBuf* out, ExprValue* value) {
    auto code = static_cast<std::uint32_t>(value->error);
    char word1[kNumberTextSize];
    char word2[kNumberTextSize];
    switch (code) {
        case 0: return;
        case 1: OutStr(out, MsgText(20)); return;
        case 2: {
            const char* name = value->node ? value->node->name : value->name;
            const char* args[] = {name, nullptr};
            OutFormatted(out, 12, args);
            return;
        }
        case 3: OutStr(out, MsgText(24)); return;
        case 4: OutStr(out, MsgText(16)); return;
        case kLanguageException: {
            char name[256];
            ExceptionClassName(value->errorArg2, name);
            char location[600];
            const char* unit = nullptr;
            const char* routine = nullptr;
            if (valueFormatHooks.findRoutine && valueFormatHooks.findRoutine(value->errorArg1, &unit, &routine)) {
                std::snprintf(location, sizeof location, "%s.%s", unit, routine);
            } else {
                location[0] = '$';
                HexText(location + 1, value->errorArg1, 1);
            }
            const char* args[] = {name, location, nullptr};
            OutFormatted(out, 8, args);
            return;
        }
        case kAccessViolation: {
            const char* args[] = {Hex8(word1, value->errorArg1), Hex8(word2, value->errorArg2), nullptr};
            OutFormatted(out, 28, args);
            return;
        }
        default: break;
    }
    for (const ExceptionText& e : exceptionTexts) {
        if (e.code != code) continue;
        const char* args[] = {Hex8(word1, value->errorArg1), nullptr};
        OutFormatted(out, e.id, args);
        return;
    }
    const char* args[] = {Hex8(word1, code), Hex8(word2, value->errorArg1), nullptr};
    OutFormatted(out, 104, args);
}

void OutRegisterName(OutBuf* out, std::uint32_t reg) {
#ifdef QX_TARGET_X86
    static const char* const names[] = {"eax", "edx", "ecx", "ebx", "esi", "edi", "ebp", "esp"};
    static const char* const pairs[] = {"edxeax", "ebxecx", "ediesi", "ah", "ch", "dh", "bh"};
    if (reg < 8) {
        OutStr(out, names[reg]);
        return;
    }
    if (reg >= 111 && reg <= 117) {
        OutStr(out, pairs[reg - 111]);
        return;
    }
#else
    static const char* const names[] = {"rax", "rcx", "rdx", "rbx", "rsp", "rbp", "rsi", "rdi",
                                        "r8",  "r9",  "r10", "r11", "r12", "r13", "r14", "r15"};
    char text[kNumberTextSize];
    if (reg < 16) {
        OutStr(out, names[reg]);
        return;
    }
    if (reg < 32) {
        OutStr(out, "xmm");
        OutStr(out, UnsignedText(text, reg - 16));
        return;
    }
#endif
    char hex[kNumberTextSize];
    OutStr(out, "(unknown register '$");
    // "%x": lower-case digits.
    for (char* p = HexText(hex, reg, 1); *p; ++p)
        if (*p >= 'A' && *p <= 'F') *p = static_cast<char>(*p - 'A' + 'a');
    OutStr(out, hex);
    OutStr(out, "')");
}

void OutAddress(OutBuf* out, ExprValue* value) {
    char text[kNumberTextSize];
    switch (value->location.kind) {
        case kLocNowhere: OutStr(out, "(no address)"); return;
        case kLocRegister: OutRegisterName(out, value->location.registerNo); return;
        case kLocDebuggee: OutChar(out, '$');
#ifdef QX_TARGET_X86
            OutStr(out, HexText(text, static_cast<std::uint32_t>(value->location.address), 1));
#else
            OutStr(out, HexText(text, value->location.address, 1));
#endif
            return;
        case kLocCompiler: OutStr(out, "(in debugger)"); return;
        default: InternalError("EO", kEOLocationKind);
    }
}
