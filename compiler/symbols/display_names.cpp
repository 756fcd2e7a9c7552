// Display texts of types, members and signatures, declaration locations and the reporting
// operations built on them.

#include "display_names.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "attributes.h"
#include "members.h"
#include "memory.h"
#include "string_buffers.h"
#include "symbol_names.h"
#include "symbol_table.h"
#include "type_compatibility.h"
#include "type_queries.h"
#include "type_records.h"
#include "unit.h"
#include "message_ids.h"

namespace {

constexpr std::int32_t kMsgIncomplete = ErrId(168);       // E2086
constexpr std::int32_t kMsgIntfMismatch = ErrId(293);     // E2211
constexpr std::int32_t kMsgRelatedMember = ErrId(578);    // E2496
constexpr std::int32_t kMsgWrongConstraint = ErrId(592);  // E2510
constexpr int kWarnMobilePorting = 69;                    // x1069

bool IsVisibleName(const char* name) { return static_cast<unsigned char>(name[0]) > 64; }
bool HasVisibleSym(const TypeRecord* t) { return t->typeSym && IsVisibleName(t->typeSym->name); }

bool MayBeGeneric(const TypeRecord* t) { return possibleGenericType[t->form] || t->form == kFormEnum; }

void AppendNameNoArity(StrBuf* sb, const char* name) { StrBufAppendN(sb, name, NameLengthWithoutArity(name)); }

std::int32_t CountParams(const Symbol* list) {
    std::int32_t n = 0;
    for (; list; list = list->next) ++n;
    return n;
}

// Enclosing types of a type, outermost first, each followed by ".".
void AppendEnclosing(StrBuf* sb, const TypeRecord* t) {
    const TypeRecord* chain[32];
    int n = 0;
    for (const TypeRecord* o = t->outerType; o && n < 32; o = o->outerType) chain[n++] = o;
    while (n-- > 0) {
        if (chain[n]->typeSym) AppendNameNoArity(sb, chain[n]->typeSym->name);
        StrBufAppend(sb, ".");
    }
}

void AppendParamNames(StrBuf* sb, const Symbol* params) {
    StrBufAppend(sb, "<");
    for (const Symbol* p = params; p; p = p->next) {
        StrBufAppend(sb, p->name);
        if (p->next) StrBufAppend(sb, ",");
    }
    StrBufAppend(sb, ">");
}

void AppendQualifiedTypeName(StrBuf* sb, TypeRecord* t);

void AppendInstanceName(StrBuf* sb, TypeRecord* generic, TypeList* args) {
    UnitRecord* unit = TypeDeclUnit(generic);
    if (unit) {
        StrBufAppend(sb, unit->name);
        StrBufAppend(sb, ".");
    }
    AppendEnclosing(sb, generic);
    if (generic->typeSym) AppendNameNoArity(sb, generic->typeSym->name);
    StrBufAppend(sb, "<");
    for (TypeList* a = args; a; a = a->next) {
        AppendQualifiedTypeName(sb, a->type);
        if (a->next) StrBufAppend(sb, ",");
    }
    StrBufAppend(sb, ">");
}

void AppendQualifiedTypeName(StrBuf* sb, TypeRecord* t) {
    if (!t || t == errorType) {
        StrBufAppend(sb, "???");
        return;
    }
    UnitRecord* unit = TypeDeclUnit(t);
    if (unit && HasVisibleSym(t) && !(MayBeGeneric(t) && (t->gen.typeParams || t->gen.typeArgs))) {
        StrBufAppend(sb, unit->name);
        StrBufAppend(sb, ".");
    }
    AppendTypeName(sb, t);
}

bool IsOrdinalForm(std::uint8_t form) { return (form >= kFormBoolean && form <= kFormInteger) || form == kFormInt64; }

// The standard type an anonymous ordinal type is compared with, by form and range mask.
bool StandardBounds(const TypeRecord* t, std::int64_t* low, std::int64_t* high, std::uint16_t* mask) {
    int slot;
    switch (t->form) {
        case kFormBoolean: slot = kStdBoolean; break;
        case kFormAnsiChar: slot = kStdAnsiChar; break;
        case kFormWideChar: slot = kStdWideChar; break;
        case kFormInteger:
        case kFormInt64:
            switch (t->ord.rangeMask) {
                case 0x40: slot = kStdInt64; break;
                case 0x50: slot = kStdInteger; break;
                case 0x54: slot = kStdSmallInt; break;
                case 0x55: slot = kStdShortInt; break;
                case 0x80: slot = kStdUInt64; break;
                case 0xC0:
                    *low = 0;
                    *high = INT64_MAX;
                    *mask = 0xC0;
                    return true;
                case 0xE0: slot = kStdCardinal; break;
                case 0xF0: slot = kStdPosInteger; break;
                case 0xF8: slot = kStdWord; break;
                case 0xFC: slot = kStdPosSmallInt; break;
                case 0xFE: slot = kStdByte; break;
                case 0xFF: slot = kStdPosShortInt; break;
                case 0x140:
                case 0x150: slot = kStdNativeInt; break;
                case 0x280:
                case 0x2E0: slot = kStdNativeUInt; break;
                default: return false;
            }
            break;
        default: return false;
    }
    const TypeRecord* s = StdType(slot);
    *low = s->ord.low;
    *high = s->ord.high;
    *mask = s->ord.rangeMask;
    return true;
}

void AppendBound(StrBuf* sb, const TypeRecord* t, std::int64_t value) {
    if (t->form == kFormEnum) {
        if (Symbol* literal = FindEnumConst(const_cast<TypeRecord*>(t), value)) {
            StrBufAppend(sb, literal->name);
            return;
        }
    }
    if (t->ord.rangeMask & kRangeUInt64)
        AppendU64Str(sb, static_cast<std::uint64_t>(value));
    else
        AppendI64Str(sb, value);
}

void AppendOrdinalDetail(StrBuf* sb, TypeRecord* t, TypeRecord* scope) {
    std::int64_t low;
    std::int64_t high;
    std::uint16_t mask;
    if (StandardBounds(t, &low, &high, &mask) && low == t->ord.low && high == t->ord.high && mask == t->ord.rangeMask) {
        if (t->form == kFormInteger || t->form == kFormInt64) {
            AppendPrimitiveIntegerTypeName(sb, t);
        } else if (t->form == kFormBoolean) {
            StrBufAppend(sb, "Boolean");
        } else {
            std::uint8_t charForm = DefaultCharForm();
            StrBufAppend(sb, t->form == charForm ? "Char" : t->form == kFormAnsiChar ? "AnsiChar" : "WideChar");
        }
        return;
    }
    AppendBound(sb, t, t->ord.low);
    StrBufAppend(sb, "..");
    AppendBound(sb, t, t->ord.high);
    if (t->form == kFormInteger || t->form == kFormInt64) return;
    if (t->ord.baseType) {
        StrBufAppend(sb, " of ");
        AppendTypeNameEx(sb, t->ord.baseType, scope, false);
    }
}

// Buffer of the reporting operations: 256 bytes of local storage, growing in the expression
// arena, freed on leaving.
struct TempText {
    char storage[256];
    StrBuf sb;
    explicit TempText(const AllocatorTable* allocator = &ExprAllocator) {
        StrBufInitTemp(&sb, allocator, storage, sizeof storage);
    }
    ~TempText() { StrBufFree(&sb); }
    const char* Text() const { return sb.data; }
};

bool IsAnonBody(const TypeRecord* routine) {
    return routine && routine->form == kFormProcedure && (routine->proc.routineFlags & kRoutineAnonBody);
}

// The name part of an anonymous method body: keeps the anonymous treatment only for "$Body".
bool KeepsAnonTreatment(const char* name) {
    const char* last = std::strrchr(name, '$');
    return name[0] == '$' && last && std::strcmp(last, "$Body") == 0;
}

}  // namespace

void AppendU64Str(StrBuf* sb, std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%" PRIu64, value);
    StrBufAppend(sb, text);
}

void AppendI64Str(StrBuf* sb, std::int64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%" PRId64, value);
    StrBufAppend(sb, text);
}

void AppendTypeName(StrBuf* sb, TypeRecord* type) { AppendTypeNameEx(sb, type, type, false); }
void AppendTypeNameWithScope(StrBuf* sb, TypeRecord* type, TypeRecord* scope) {
    AppendTypeNameEx(sb, type, scope, false);
}
void AppendTypeNameDetail(StrBuf* sb, TypeRecord* type) { AppendTypeNameEx(sb, type, type, true); }

void AppendTypeNameEx(StrBuf* sb, TypeRecord* t, TypeRecord* scope, bool detail) {
    if (!t) {
        StrBufAppend(sb, "???");
        return;
    }
    while (t->form == kFormClassRef && !HasVisibleSym(t) && t->ref.classType) {
        StrBufAppend(sb, "class of ");
        t = t->ref.classType;
    }
    if (t->typeSym && t->typeSym->type && t->typeSym->type != t && t->typeSym->kind == kSymType) t = t->typeSym->type;
    if (MayBeGeneric(t) && t->gen.typeParams) {
        AppendEnclosing(sb, t);
        if (t->typeSym) AppendNameNoArity(sb, t->typeSym->name);
        AppendParamNames(sb, t->gen.typeParams);
        return;
    }
    if ((t->form == kFormInstantiated || MayBeGeneric(t)) && t->gen.genericType && t->gen.typeArgs) {
        AppendInstanceName(sb, t->gen.genericType, t->gen.typeArgs);
        return;
    }
    if (t->form == kFormTypeParam) {
        StrBufAppend(sb, t->typeSym ? t->typeSym->name : "???");
        return;
    }
    if (t->form == kFormDynArray && !t->typeSym) {
        StrBufAppend(sb, "array of ");
        TypeRecord* a = t->dyn.arrayType;
        AppendTypeNameEx(sb, a && a->form == kFormArray ? a->arr.elementType : a, scope, false);
        return;
    }
    if (t->form == kFormArray && !t->typeSym) {
        const TypeRecord* index = t->arr.indexType;
        if (!index || index->ord.high < 0) {
            StrBufAppend(sb, "array of ");
        } else {
            // Bounds beyond 32 bits are shown as they are, not cut to 32 bits.
            StrBufPrintf(sb, "array[%" PRId64 "..%" PRId64 "] of ", index->ord.low, index->ord.high);
        }
        AppendTypeNameEx(sb, t->arr.elementType, scope, false);
        return;
    }
    if (IsOrdinalForm(t->form) && !HasVisibleSym(t) && detail) {
        if (t->ord.rangeMask != 0)
            AppendOrdinalDetail(sb, t, scope);
        else
            StrBufAppend(sb, "UInt64");
        return;
    }
    StrBufAppend(sb, GetBuiltInTypeName(t));
}

void AppendPrimitiveIntegerTypeName(StrBuf* sb, TypeRecord* t) {
    int row;
    switch (t->ord.rangeMask) {
        case 0x55:
        case 0xFF: row = 119; break;
        case 0x54:
        case 0xFC: row = 120; break;
        case 0x50:
        case 0xF0: row = 121; break;
        case 0x40:
        case 0xC0: row = 122; break;
        case 0: row = 123; break;
        case 0xFE: row = 111; break;
        case 0xF8: row = 113; break;
        case 0xE0: row = 115; break;
        case 0x80: row = 117; break;
        case 0x140:
        case 0x150: row = 124; break;
        case 0x280:
        case 0x2E0: row = 118; break;
        default: row = -1; break;
    }
    if (row >= 0) {
        char text[256];
        StrBufAppend(sb, LoadStrUTF8(MsgId(0, row), text));
        return;
    }
    bool isUnsigned = (t->ord.rangeMask & kRangeUInt64) != 0;
    auto bound = [&](std::int64_t v) {
        if (isUnsigned)
            AppendU64Str(sb, static_cast<std::uint64_t>(v));
        else
            AppendI64Str(sb, v);
    };
    bound(t->ord.low);
    StrBufAppend(sb, "..");
    bound(t->ord.high);
}

TypeRecord* ContainingTypeOf(Symbol* sym) {
    if (sym->kind != kSymType && sym->type && sym->type->form == kFormProcedure && sym->type->outerType &&
        sym->kind >= kSymProc && sym->kind <= kSymDestructor)
        return sym->type->outerType;
    TypeRecord* c = GetContainerType(sym);
    if (c) return c;
    if (sym->kind == kSymType && sym->type && sym->type->typeSym == sym) return sym->type->outerType;
    return nullptr;
}

void AppendAnonBlockNumbers(StrBuf* sb, const char* text, const char* end) {
    const char* p = text;
    while (p < end) {
        if (*p == '$') {
            const char* q = p + 1;
            while (q < end && *q >= '0' && *q <= '9') ++q;
            if (q > p + 1 && q < end && *q == '$') {
                StrBufAppend(sb, "[");
                StrBufAppendN(sb, p + 1, static_cast<std::int32_t>(q - p - 1));
                StrBufAppend(sb, "]");
                p = q + 1;
                continue;
            }
        }
        ++p;
    }
}

void AppendAnonTypeName(StrBuf* sb, const char* text, const char* end) {
    const char* p = text;
    while (p < end) {
        if (*p == '$') {
            if (end - p >= 7 && std::strncmp(p, "$ActRec", 7) == 0) {
                p += 7;
                continue;
            }
            const char* q = p + 1;
            while (q < end && *q >= '0' && *q <= '9') ++q;
            if (q > p + 1 && q < end && *q == '$') {
                StrBufAppend(sb, "[");
                StrBufAppendN(sb, p + 1, static_cast<std::int32_t>(q - p - 1));
                StrBufAppend(sb, "]");
                p = q;  // the closing "$" may open "$Body"
                if (end - p >= 5 && std::strncmp(p, "$Body", 5) == 0)
                    p += 5;
                else
                    ++p;
                continue;
            }
        }
        StrBufAppendN(sb, p, 1);
        ++p;
    }
}

void AppendMemberName(StrBuf* sb, Symbol* m) {
    if (m->level < 0 && m->value) m = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(m->value));
    TypeRecord* container = ContainingTypeOf(m);
    if (!container) {
        StrBufAppend(sb, m->name);
        return;
    }
    std::int32_t outerParams = 0;
    for (TypeRecord* o = container; o; o = o->outerType)
        if (MayBeGeneric(o)) outerParams += CountParams(o->gen.typeParams);
    if (m->kind >= kSymProc && m->kind <= kSymForwardProc)
        if (Symbol* org = GetOrgGenericMethod(m)) m = org;
    TypeRecord* lookIn = container->form == kFormClassRef ? container->ref.classType : container;
    Symbol* entry = lookIn && IsStructuredType(lookIn) ? FindMember(lookIn, m) : nullptr;
    const char* name = entry ? entry->name : m->name;
    std::int32_t length = static_cast<std::int32_t>(std::strlen(name));
    TypeRecord* t = m->type;
    bool anon = false;
    if (m->kind >= kSymMethod && m->kind <= kSymDestructor && t && t->form == kFormProcedure) {
        std::uint32_t f = t->proc.routineFlags;
        if ((f & kRoutineClassMethod) && (f & (kRoutineConstructor | kRoutineDestructor))) {
            // Class constructors and destructors end in a marker character.
            if (length > 0) --length;
        } else if ((f & kRoutineOperator) && nameServices.operatorDeclName) {
            if (const char* op = nameServices.operatorDeclName(entry ? entry : m)) {
                name = op;
                length = static_cast<std::int32_t>(std::strlen(op));
            }
        } else if (name[0] == '$') {
            anon = KeepsAnonTreatment(name);
        }
    }
    if (t && t->form < kFormCount && MayBeGeneric(t) && t->gen.typeParams) {
        StrBufAppendN(sb, name, std::min(length, NameLengthWithoutArity(name)));
        std::uint32_t f = t->form == kFormProcedure ? t->proc.routineFlags : 0;
        bool whole = t->form == kFormProcedure && !(f & kRoutineOfObject) &&
                     (f & (kRoutineClassMethod | kRoutineMethod)) && !(t->typeSym && t->typeSym->kind == kSymType);
        Symbol* p = t->gen.typeParams;
        if (!whole)
            for (std::int32_t i = 0; i < outerParams && p; ++i) p = p->next;
        if (p) AppendParamNames(sb, p);
        return;
    }
    if (t && t->form < kFormCount && MayBeGeneric(t) && t->gen.typeArgs) {
        StrBufAppendN(sb, name, std::min(length, NameLengthWithoutArity(name)));
        TypeList* a = t->gen.typeArgs;
        for (std::int32_t i = 0; i < outerParams && a; ++i) a = a->next;
        if (a) {
            StrBufAppend(sb, "<");
            for (; a; a = a->next) {
                AppendTypeName(sb, a->type);
                if (a->next) StrBufAppend(sb, ",");
            }
            StrBufAppend(sb, ">");
        }
        return;
    }
    if (anon) {
        const char* last = std::strrchr(name, '$');
        AppendAnonBlockNumbers(sb, name, last);
        return;
    }
    StrBufAppendN(sb, name, length);
}

void AppendFullSymName(StrBuf* sb, Symbol* m) {
    if (m->level < 0 && m->value) m = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(m->value));
    TypeRecord* c = ContainingTypeOf(m);
    if (c) {
        if (MayBeGeneric(c) && (c->gen.typeParams || (c->gen.genericType && c->gen.typeArgs))) {
            AppendTypeName(sb, c);
        } else if (m->type && IsAnonBody(m->type)) {
            const char* local = GetLocalName(c->typeSym);
            if (local) {
                StrBufAppend(sb, local);
            } else if (c->typeSym) {
                const char* n = c->typeSym->name;
                AppendAnonTypeName(sb, n, n + std::strlen(n));
            }
        } else if (c->typeSym) {
            StrBufAppend(sb, c->typeSym->name);
        } else {
            AppendTypeName(sb, c);
        }
        StrBufAppend(sb, ".");
    }
    AppendMemberName(sb, m);
}

void AppendProcParams(StrBuf* sb, TypeRecord* r) {
    Symbol* p = r->proc.params;
    std::uint32_t f = r->proc.routineFlags;
    if (p && (f & kRoutineHiddenSelf)) p = p->next;
    TypeRecord* owner = r->outerType;
    if (p && owner && !(f & kRoutineClassMethod)) {
        bool classLike = owner->form == kFormClass || (owner->form == kFormHelper && owner->st.cls.extendedType &&
                                                       owner->st.cls.extendedType->form == kFormClass);
        if (((f & kRoutineConstructor) && (classLike || owner->form == kFormObject)) ||
            ((f & kRoutineDestructor) && classLike))
            p = p->next;
    }
    bool first = true;
    for (; p; p = p->next) {
        if (p->kind != kSymValParam && p->kind != kSymVarParam) continue;
        if (!IsVisibleName(p->name)) continue;
        if (!first) StrBufAppend(sb, "; ");
        first = false;
        std::int32_t start = StrBufLength(sb);
        auto something = [&] { return StrBufLength(sb) > start; };
        if (p->kind == kSymVarParam && (p->flags & kParAssignable))
            StrBufAppend(sb, (p->flags & kParOut) ? "out" : "var");
        else if (p->kind == kSymVarParam && (p->flags & kParRef))
            StrBufAppend(sb, "const [Ref]");
        else if (!(p->flags & kParAssignable))
            StrBufAppend(sb, "const");
        std::uint32_t ex = GetSymFlagsEx(p);
        if (ex & kSymExUnsafe) {
            if (something()) StrBufAppend(sb, " ");
            StrBufAppend(sb, " [Unsafe]");
        }
        if (ex & kSymExWeak) {
            if (something()) StrBufAppend(sb, " ");
            StrBufAppend(sb, " [Weak]");
        }
        TypeRecord* t = p->type;
        if (t == errorType) {
            if (something()) StrBufAppend(sb, " ");
            StrBufAppend(sb, "<error>");
        } else if (!t || t->form == kFormUntyped) {
            // untyped parameter: no type
        } else if (!t->typeSym && t->size < 0 && (t->form == kFormArray || t->form == kFormShortString)) {
            if (something()) StrBufAppend(sb, " ");
            StrBufAppend(sb, "array of ");
            TypeRecord* element = t->arr.elementType;
            if (element && element->typeSym && IsTVarRecSym(element->typeSym))
                StrBufAppend(sb, "const");
            else
                AppendTypeNameEx(sb, element, owner, false);
            if (p->next && !IsVisibleName(p->next->name)) p = p->next;
        } else {
            if (something()) StrBufAppend(sb, " ");
            AppendTypeNameEx(sb, t, owner, false);
        }
    }
}

void AppendMethodSigEx(StrBuf* sb, Symbol* sym, bool full) {
    TypeRecord* r = sym->type;
    if (!r || r->form != kFormProcedure) {
        StrBufAppend(sb, sym->name);
        StrBufAppend(sb, ";");
        return;
    }
    std::uint32_t f = r->proc.routineFlags;
    if (f & kRoutineUnsafeResult) StrBufAppend(sb, "[Result:Unsafe] ");
    if (sym->kind == kSymConstructor) {
        StrBufAppend(sb, "constructor ");
    } else if (sym->kind == kSymDestructor) {
        StrBufAppend(sb, "destructor ");
    } else {
        if (f & kRoutineClassMethod) StrBufAppend(sb, "class ");
        if (f & kRoutineOperator)
            StrBufAppend(sb, "operator ");
        else if (f & kRoutineConstructor)
            StrBufAppend(sb, "constructor ");
        else if (f & kRoutineDestructor)
            StrBufAppend(sb, "destructor ");
        else if (f & kRoutineFunction)
            StrBufAppend(sb, "function ");
        else
            StrBufAppend(sb, "procedure ");
    }
    if (full)
        AppendFullSymName(sb, sym);
    else
        AppendMemberName(sb, sym);
    if (!(f & kRoutineNoParamList)) {
        StrBufAppend(sb, "(");
        AppendProcParams(sb, r);
        StrBufAppend(sb, ")");
    }
    if ((f & kRoutineFunction) && r->proc.resultType) {
        StrBufAppend(sb, ": ");
        AppendTypeNameEx(sb, r->proc.resultType, r->outerType, false);
    }
    StrBufAppend(sb, ";");
}

void AppendMethodSig(StrBuf* sb, Symbol* sym) { AppendMethodSigEx(sb, sym, false); }
void AppendFullMethodSig(StrBuf* sb, Symbol* sym) { AppendMethodSigEx(sb, sym, true); }

void AppendMemberSig(StrBuf* sb, Symbol* sym) {
    const char* keyword;
    switch (sym->kind) {
        case kSymProc:
        case kSymForwardProc:
        case kSymExternalProc:
        case kSymStdProc:
        case kSymMethod:
        case kSymConstructor:
        case kSymDestructor: AppendMethodSig(sb, sym); return;
        case kSymVar:
        case kSymClassVarStorage:
        case kSymField: keyword = "var "; break;
        case kSymValParam: keyword = "param "; break;
        case kSymAbsolute: keyword = "absolute "; break;
        case kSymThreadVar: keyword = "threadvar "; break;
        case kSymConst:
        case kSymTypedConst:
        case kSymStringPool: keyword = "const "; break;
        case kSymClassVmt: keyword = "vmt "; break;
        case kSymClassVar: keyword = (sym->flags & 0x04) ? "const " : "class var "; break;
        case kSymProperty: keyword = "property "; break;
        case kSymType: keyword = "type "; break;
        case kSymResString: keyword = "resourcestring "; break;
        default: InternalError("D", kDMemberSigKind);
    }
    StrBufAppend(sb, keyword);
    AppendMemberName(sb, sym);
    TypeRecord* scope = ContainingTypeOf(sym);
    if (sym->kind == kSymProperty) {
        TypeRecord* t = sym->type;
        if (!t) {
            StrBufAppend(sb, ";");
            return;
        }
        if (t->form == kFormProcedure) {
            if (t->proc.params) {
                StrBufAppend(sb, "[");
                AppendProcParams(sb, t);
                StrBufAppend(sb, "]");
            }
            StrBufAppend(sb, ": ");
            AppendTypeNameEx(sb, t->proc.resultType, scope, false);
            StrBufAppend(sb, ";");
            return;
        }
    }
    StrBufAppend(sb, ": ");
    AppendTypeNameEx(sb, sym->type, scope, false);
    StrBufAppend(sb, ";");
}

const char* VisibilityName(std::uint8_t visibility) {
    switch (visibility) {
        case kVisPrivate: return "private";
        case kVisPublic: return "public";
        case kVisProtected: return "protected";
        case kVisPublished: return "published";
        case kVisStrictPrivate: return "strict private";
        case kVisStrictProtected: return "strict protected";
        case kVisAutomated: return "automated";
        default: InternalError("D", kDVisibilityName);
    }
}

// ---- locations ----------------------------------------------------------------------------

UnitRecord* GetUnitOfSym(Symbol* sym) {
    if (sym->kind >= kSymProc && sym->kind <= kSymDestructor && sym->type && sym->type->form == kFormProcedure &&
        sym->type->proc.declUnit)
        return sym->type->proc.declUnit;
    if (nameServices.unitOwningMemory)
        if (UnitRecord* u = nameServices.unitOwningMemory(sym)) return u;
    return symtabState.curUnit;
}

void SetMessageLocOfDeclSym(Symbol* sym, UnitRecord** unitOut, SourceLoc* save) {
    if (sym->level < 0 && sym->value) sym = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(sym->value));
    TypeRecord* container = ContainingTypeOf(sym);
    UnitRecord* unit = container ? TypeDeclUnit(container) : nullptr;
    if (!unit) unit = GetUnitOfSym(sym);
    if (unitOut) *unitOut = unit;
    const char* file = nullptr;
    std::int32_t line = 0;
    if (nameServices.declPosition && nameServices.declPosition(sym, &file, &line) && line) {
        if (save) {
            save->fileName = file;
            save->line = line;
            save->startCol = 0;
            save->endCol = 0;
            msgLoc = save;
        } else {
            msgFileName = file;
            msgLineNum = line + (msgSourceHooks.lineDelta ? msgSourceHooks.lineDelta() : 0);
        }
        return;
    }
    const char* source = unit && nameServices.unitFirstSourceFile ? nameServices.unitFirstSourceFile(unit) : nullptr;
    if (source) {
        msgFileName = source;
        msgLineNum = 1;
    }
}

namespace {
const char* LocAndText(StrBuf* sb, Symbol* sym, UnitRecord** unitOut, void (*append)(StrBuf*, Symbol*)) {
    SetMessageLocOfDeclSym(sym, unitOut, nullptr);
    StrBufReset(sb);
    append(sb, sym);
    return sb->data;
}
}  // namespace

const char* SetMessageLocAndGetFullName(StrBuf* sb, Symbol* sym, UnitRecord** unitOut) {
    return LocAndText(sb, sym, unitOut, AppendFullSymName);
}
const char* SetMessageLocAndGetMemberName(StrBuf* sb, Symbol* sym, UnitRecord** unitOut) {
    return LocAndText(sb, sym, unitOut, AppendMemberName);
}
const char* SetMessageLocAndGetMethodSig(StrBuf* sb, Symbol* sym, UnitRecord** unitOut) {
    return LocAndText(sb, sym, unitOut, AppendMethodSig);
}
const char* SetMessageLocAndGetMemberSig(StrBuf* sb, Symbol* sym, UnitRecord** unitOut) {
    return LocAndText(sb, sym, unitOut, AppendMemberSig);
}

// ---- reporting ----------------------------------------------------------------------------

MsgHandle ErrorWithType(std::int32_t id, TypeRecord* type) {
    TempText t;
    AppendTypeName(&t.sb, type);
    return Error(id, t.Text());
}

MsgHandle ErrorWithTypeSym(std::int32_t id, Symbol* typeSym) {
    TempText t;
    AppendNameNoArity(&t.sb, typeSym->name);
    TypeRecord* type = typeSym->type;
    if (type && MayBeGeneric(type) && type->gen.typeParams) AppendParamNames(&t.sb, type->gen.typeParams);
    return Error(id, t.Text());
}

MsgHandle ErrorWithType2(std::int32_t id, TypeRecord* type) {
    if (!(type && MayBeGeneric(type) && type->gen.typeParams)) return ErrorWithType(id, type);
    TempText t;
    AppendEnclosing(&t.sb, type);
    if (type->typeSym) AppendNameNoArity(&t.sb, type->typeSym->name);
    StrBufAppend(&t.sb, "<");
    for (Symbol* p = type->gen.typeParams->next; p; p = p->next) StrBufAppend(&t.sb, ",");
    StrBufAppend(&t.sb, ">");
    return Error(id, t.Text());
}

MsgHandle ErrorWithScopedType(std::int32_t id, TypeRecord* type, TypeRecord* scope) {
    TempText t;
    AppendTypeNameWithScope(&t.sb, type, scope);
    return Error(id, t.Text());
}

MsgHandle ErrorWithTypeAndName(std::int32_t id, TypeRecord* type, const char* text) {
    TempText t;
    AppendTypeName(&t.sb, type);
    return Error(id, t.Text(), text);
}

MsgHandle WarnWithTypeAndName(int warning, TypeRecord* type, const char* text) {
    TempText t;
    AppendTypeName(&t.sb, type);
    return Warn(warning, t.Text(), text);
}

MsgHandle ErrorWithScopedTypeAndName(std::int32_t id, TypeRecord* type, TypeRecord* scope, const char* text) {
    TempText t;
    AppendTypeNameWithScope(&t.sb, type, scope);
    return Error(id, t.Text(), text);
}

MsgHandle ErrorWithTypeAndTwoNames(std::int32_t id, TypeRecord* type, const char* a, const char* b) {
    TempText t;
    AppendTypeName(&t.sb, type);
    return Error(id, t.Text(), a, b);
}

MsgHandle OperatorAndTypeError(std::int32_t id, const char* text, TypeRecord* type) {
    TempText t;
    AppendTypeName(&t.sb, type);
    return Error(id, text, t.Text());
}

MsgHandle UndeclaredGenericIdentError(const char* name, std::int32_t count) {
    TempText t;
    AppendNameNoArity(&t.sb, name);
    StrBufAppend(&t.sb, "<");
    for (std::int32_t i = 1; i < count; ++i) StrBufAppend(&t.sb, ",");
    StrBufAppend(&t.sb, ">");
    return Error(kMsgUndeclared, t.Text());
}

MsgHandle RedeclaredGenericIdentError(const char* name) {
    TempText t;
    AppendNameNoArity(&t.sb, name);
    return Error(kMsgRedeclared, t.Text());
}

MsgHandle ForwardMismatchError(std::int32_t id, Symbol* sym) {
    TempText t;
    AppendMemberName(&t.sb, sym);
    return Error(id, t.Text());
}

MsgHandle WrongConstraintError(TypeRecord* type) { return ErrorWithType(kMsgWrongConstraint, type); }

MsgHandle IncompleteTypeError(TypeRecord* type) {
    if (type && (type->form == kFormInstantiated || (MayBeGeneric(type) && type->gen.typeArgs)) &&
        type->gen.genericType)
        type = type->gen.genericType;
    return ErrorWithType(kMsgIncomplete, type);
}

MsgHandle IncompleteTypeSymError(Symbol* typeSym) { return ErrorWithTypeSym(kMsgIncomplete, typeSym); }

MsgHandle IntfMismatchError(const char* name, TypeRecord* interfaceType, Symbol* implementing, Symbol* overload,
                            bool listAll, TypeRecord* scope) {
    TempText t(&UnitTempAllocator);
    AppendTypeNameWithScope(&t.sb, interfaceType, scope);
    MsgHandle h = Error(kMsgIntfMismatch, name, t.Text());
    if (!implementing) return h;
    auto related = [&](Symbol* sym) {
        const SourceLoc* savedLoc = msgLoc;
        const char* savedFile = msgFileName;
        std::int32_t savedLine = msgLineNum;
        TempText sig(&UnitTempAllocator);
        SourceLoc where{};
        SetMessageLocOfDeclSym(sym, nullptr, &where);
        AppendMemberSig(&sig.sb, sym);
        SubMessage(h, kMsgRelatedMember, sig.Text());
        msgLoc = savedLoc;
        msgFileName = savedFile;
        msgLineNum = savedLine;
    };
    related(implementing);
    if (overload && implementing->type && overload->type && implementing->type->form == kFormProcedure &&
        overload->type->form == kFormProcedure &&
        ((implementing->type->proc.routineFlags ^ overload->type->proc.routineFlags) & kRoutineUnsafeResult)) {
        if (listAll) {
            for (Symbol* o = overload; o;
                 o = o->type && o->type->form == kFormProcedure ? o->type->proc.nextOverload : nullptr)
                related(o);
        } else {
            related(overload);
        }
    }
    return h;
}

void ShowMobileOstrelPortingWarning([[maybe_unused]] std::int32_t textId) {
#ifdef QX_TARGET_X86
    char text[256];
    Warn(kWarnMobilePorting, LoadStrUTF8(textId, text));
#endif
}

const char* TypeSymbolName(const TypeRecord* t) { return t && t->typeSym ? t->typeSym->name : ""; }
