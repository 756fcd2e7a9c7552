// Directive words after routine headings and procedural types, calling conventions kept against
// an earlier declaration, and the matching of an implementation with its earlier declaration.

#include "routine_directives.h"

#include <cstring>

#include "constant_values.h"
#include "declaration_messages.h"
#include "diagnostics.h"
#include "directive_words.h"
#include "external_routines.h"
#include "attributes.h"
#include "forward_lists.h"
#include "hint_directives.h"
#include "name_hash.h"
#include "routine_flags.h"
#include "scanner.h"
#include "scanner_state.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"
#include "message_ids.h"

int compilingInterfaceSection = 0;
int (*inlinePreCheck)(Symbol* routine) = nullptr;

namespace {

constexpr std::uint32_t kSymExInlineLocal = 0x20000;

bool IsDirectiveToken() {
    return (token.code == tIdent && !token.noKeywordScan) || token.code == tLibrary || token.code == tInline;
}

int CurrentCode() {
    if (token.code == tLibrary) return kDirLibrary;
    if (token.code == tInline) return kDirInline;
    return GetCurrentDirective();
}

bool IsInterfaceResult(const TypeRecord* t) {
    if (!t) return false;
    if (t->form == kFormInstantiated && t->gen.genericType) t = t->gen.genericType;
    return t->form == kFormInterface;
}

void HintFlag(Symbol* routine, std::uint32_t flag, const char* word) {
    if (!routine) {
        Error(kMsgInvalidDirective, word);
        return;
    }
    SetSymFlagsEx(routine, flag);
}

bool VisibleToOtherUnits(const Symbol* s) { return (s->flags & kSymFlagInterface) != 0; }

}  // namespace

void SetCallingConvention(Symbol* routine, TypeRecord* routineType, std::uint8_t code) {
    if (routine && routine->kind != 0 && routineType->proc.callConv != code) {
        Error(kMsgDiffersFromPrevious, routine->name);
        return;
    }
    routineType->proc.callConv = code;
}

bool ParseDirectives(Symbol* routine, TypeRecord* t) {
    bool result = false;
    while (IsDirectiveToken()) {
        int code = CurrentCode();
        bool consume = true;
        switch (code) {
            case kDirAssembler:
            case kDirExport:
            case kDirFar:
            case kDirNear: break;
            case kDirName: return result;
            case kDirCdecl: SetCallingConvention(routine, t, kCallCdecl); break;
            case kDirPascal: SetCallingConvention(routine, t, kCallPascal); break;
            case kDirRegister: SetCallingConvention(routine, t, kCallRegister); break;
            case kDirStdcall:
            case kDirWinapi: SetCallingConvention(routine, t, kCallStdcall); break;
            case kDirSafecall: SetCallingConvention(routine, t, kCallSafecall); break;
            case kDirDeprecated: ParseDeprecated(routine); break;
            case kDirExperimental: HintFlag(routine, kHintExperimental, "EXPERIMENTAL"); break;
            case kDirLibrary: HintFlag(routine, kHintLibrary, "LIBRARY"); break;
            case kDirPlatform: HintFlag(routine, kHintPlatform, "PLATFORM"); break;
            case kDirForward:
                if (routine && routine->kind != 0) {
                    Error(kMsgIdentRedeclared, routine->name);
                } else if (routine) {
                    routine->kind = kSymForwardProc;
                    EnterForw(routine, scannerState.line);
                    result = true;
                }
                break;
            case kDirExternal:
                Scan();
                consume = false;
                if (routine && routine->kind != 0 && routine->kind != kSymForwardProc) {
                    Error(kMsgIdentRedeclared, routine->name);
                } else if (routine) {
                    ParseExternal(routine);
                    result = true;
                }
                break;
            case kDirInline: {
                std::uint32_t rf = t->proc.routineFlags;
                if (!routine || (decLevel <= 0 && (rf & (kProcFlagClassMethod | kProcFlagMethod)))) {
                    Error(kMsgInvalidDirective, "INLINE");
                    break;
                }
                if (inlinePreCheck && !inlinePreCheck(routine)) break;
                UnitRecord* unit = symtabState.curUnit;
                if (compilingInterfaceSection || (unit && (unit->flags & 0x1)))
                    t->proc.routineFlags |= kProcFlagInlineKept;
                else if (!(t->proc.routineFlags & kProcFlagInlineKept))
                    SetSymFlagsEx(routine, kSymExInlineLocal);
                break;
            }
            case kDirLocal:
                if (compilingInterfaceSection || !routine || VisibleToOtherUnits(routine))
                    Error(kMsgInvalidDirective, "LOCAL");
                break;
            case kDirOverload:
                if (t->proc.routineFlags & (kProcFlagClassMethod | kProcFlagMethod))
                    Error(kMsgInvalidDirective, "OVERLOAD");
                else
                    t->proc.routineFlags |= kProcFlagOverload;
                break;
            case kDirUnsafe:
                if (IsInterfaceResult(t->proc.resultType))
                    t->proc.routineFlags |= kProcFlagUnsafeResult;
                else
                    Error(kMsgInvalidDirective, "UNSAFE");
                break;
            case kDirVarargs: t->proc.routineFlags |= kProcFlagVarargs; break;
            default: Error(kMsgUnknownDirective, token.text); break;
        }
        if (consume) Scan();
        if (token.code == tSemicolon) {
            if (!routine) break;
            Scan();
        }
    }
    return result;
}

int MatchingParNames(TypeRecord* earlier, TypeRecord* later) {
    auto isParam = [](const Symbol* p) { return p && (p->kind == kSymValParam || p->kind == kSymVarParam); };
    Symbol* a = earlier->proc.params;
    Symbol* b = later->proc.params;
    for (; isParam(a) && isParam(b); a = a->next, b = b->next) {
        if (NameCmp(a->name, b->name) != 0) return 0;
        a->value = b->value;
    }
    return 1;
}

int MatchingDefaultValue(DefaultParam* a, DefaultParam* b) {
    TypeRecord* ta = a->param->type;
    TypeRecord* tb = b->param->type;
    if (ta == errorType || tb == errorType) return 1;
    auto baseForm = [](const TypeRecord* t) {
        return t->form == kFormInstantiated && t->gen.genericType ? t->gen.genericType->form : t->form;
    };
    std::uint8_t form = baseForm(ta);
    if (form != baseForm(tb)) return 0;
    std::uint64_t va = a->constant->value;
    std::uint64_t vb = b->constant->value;
    auto bytes = [](std::uint64_t v) { return reinterpret_cast<const unsigned char*>(static_cast<std::uintptr_t>(v)); };
    auto sameBytes = [&](std::size_t n) {
        if (va == vb) return true;
        if (!va || !vb) return false;
        return std::memcmp(bytes(va), bytes(vb), n) == 0;
    };
    switch (form) {
        case kFormPointer:
        case kFormDynArray:
        case kFormClass:
        case kFormClassRef:
        case kFormProcedure:
        case kFormInterface:
            if (ta->size == 8) {
                if (va == vb) return 1;
                if (va && vb && std::memcmp(bytes(va), bytes(vb), 8) == 0) return 1;
            }
            return static_cast<std::uint32_t>(va) == static_cast<std::uint32_t>(vb);
        case kFormBoolean:
        case kFormAnsiChar:
        case kFormWideChar:
        case kFormEnum:
        case kFormInteger: return static_cast<std::uint32_t>(va) == static_cast<std::uint32_t>(vb);
        case kFormInt64: return sameBytes(8);
        case kFormReal: return sameBytes(10);
        case kFormSet:
        case kFormShortString: return sameBytes(static_cast<std::size_t>(ta->size));
        case kFormAnsiString: {
            if (!va || !vb) return va == vb;
            auto* s = reinterpret_cast<const AnsiStringVal*>(bytes(va));
            return sameBytes(s->length + 13);
        }
        case kFormWideString: {
            if (!va || !vb) return va == vb;
            auto* s = reinterpret_cast<const WideStringVal*>(bytes(va));
            return sameBytes(2 * s->length + 6);
        }
        case kFormUnicodeString: {
            if (!va || !vb) return va == vb;
            auto* s = reinterpret_cast<const UnicodeStringVal*>(bytes(va));
            return sameBytes(2 * s->length + 14);
        }
        default: InternalError("D", kDDefaultValueForm);
    }
}

int MatchingDefaults(TypeRecord* earlier, TypeRecord* later) {
    if (!later->proc.defaultParams) return 1;
    auto visible = [](DefaultParam* d) {
        while (d && static_cast<unsigned char>(d->param->name[0]) <= 64) d = d->next;
        return d;
    };
    DefaultParam* a = visible(earlier->proc.defaultParams);
    DefaultParam* b = visible(later->proc.defaultParams);
    for (; a && b; a = visible(a->next), b = visible(b->next))
        if (!MatchingDefaultValue(a, b)) return 0;
    return !a && !b;
}

int MatchingTypeParams(Symbol* a, Symbol* b) {
    for (; a && b; a = a->next, b = b->next) {
        if (NameCmp(a->name, b->name) != 0) return 0;
        if (!a->type || a->type->form != kFormTypeParam || !b->type || b->type->form != kFormTypeParam) return 0;
    }
    return !a && !b;
}
