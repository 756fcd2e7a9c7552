// Link sections and the section code of a symbol.

#include "link_sections.h"

#include <cstring>

#include "symbol.h"
#include "type_records.h"

const char* const linkSectionSegmentNames[kUnitSections] = {".text",  ".itext", ".data", ".bss",   ".tls",  ".rodata",
                                                            ".idata", ".vtext", ".rsrc", ".xdata", ".pdata"};
#ifdef QX_TARGET_X86
// Initialization and finalization code is a segment of its own in the x86 map.
const char* const linkSectionSegClassNames[kUnitSections] = {"CODE",  "ICODE", "DATA",  "BSS",   "TLS",  nullptr,
                                                             nullptr, nullptr, nullptr, nullptr, "PDATA"};
#else
const char* const linkSectionSegClassNames[kUnitSections] = {"CODE",  nullptr, "DATA",  "BSS",   "TLS",  nullptr,
                                                             nullptr, nullptr, nullptr, nullptr, "PDATA"};
#endif
const char* const linkSectionSegGroupNames[kUnitSections] = {nullptr, nullptr, "DGROUP", "DGROUP", nullptr, nullptr,
                                                             nullptr, nullptr, nullptr,  nullptr,  nullptr};
const std::uint8_t linkSectionImageMap[kLinkCodes] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 2, 10, 0, 2};

namespace {

constexpr std::uint8_t kSymReadOnly = 0x04;
constexpr std::uint8_t kSymExExceptionTable = 0x08;
constexpr std::uint32_t kProcUnitBody = 0x200;
constexpr std::uint32_t kProcInitFinal = 0x81;

#ifndef QX_TARGET_X86
bool StartsWith(const char* name, const char* prefix) { return std::strncmp(name, prefix, std::strlen(prefix)) == 0; }

// Function-table entries and unwind data of a read-only constant without a type of its own: by
// their name, or an exception table whose name ends in "$_eh" and one more character, odd for the
// function table, even for unwind data. 0 for neither.
int FunctionTableCode(const Symbol* sym) {
    if (!sym->type || sym->type->form != kFormUntyped) return 0;
    if (StartsWith(sym->name, "$pdata$") || StartsWith(sym->name, ".$pdata$")) return kLinkSecPData;
    if (StartsWith(sym->name, "$unwind$") || StartsWith(sym->name, ".$unwind$")) return kLinkCodeUnwind;
    std::size_t length = std::strlen(sym->name);
    if (!(sym->extraFlags & kSymExExceptionTable) || length <= 4 || !StartsWith(sym->name, ".$")) return 0;
    const char* tail = sym->name + length - 5;
    if (std::strncmp(tail, "$_eh", 4) != 0) return 0;
    return (static_cast<unsigned char>(tail[4]) & 1) ? kLinkSecPData : kLinkCodeUnwind;
}
#endif

}  // namespace

int GetLinkSectionStrict(const Symbol* sym) {
    if (sym->level < 0) return kLinkSecIData;
    switch (sym->kind) {
        case kSymVar:
        case kSymClassVarStorage: return kLinkSecBss;
        case kSymThreadVar: return kLinkSecTls;
#ifdef QX_TARGET_X86
        case kSymTypedConst: return kLinkSecData;
        case kSymProc: {
            std::uint32_t flags = sym->type && sym->type->form == kFormProcedure ? sym->type->proc.routineFlags : 0;
            return (flags & kProcUnitBody) || (flags & kProcInitFinal) == kProcInitFinal ? kLinkSecIText : kLinkSecText;
        }
        default: return kLinkSecText;
#else
        case kSymClassVmt: return sym->type && sym->type->form == 0 ? kLinkSecText : kLinkCodeTables;
        case kSymType:
        case kSymStringPool: return kLinkCodeTables;
        case kSymTypedConst:
            if (!(sym->flags & kSymReadOnly)) return kLinkSecData;
            if (int code = FunctionTableCode(sym)) return code;
            return kLinkCodeReadOnly;
        default: return kLinkSecText;
#endif
    }
}
