// C++ spellings of Ostrel types.

#include "hpp_type_names.h"

#include <cstdio>

#include "cpp_literals.h"
#include "cpp_names.h"
#include "declaration_status.h"
#include "diagnostics.h"
#include "header_symbols.h"
#include "hpp_attributes.h"
#include "hpp_namespaces.h"
#include "hpp_qualified_names.h"
#include "hpp_signatures.h"
#include "hpp_state.h"
#include "hpp_templates.h"
#include "hpp_text.h"
#include "message_ids.h"
#include "string_buffers.h"
#include "symbol.h"
#include "type_queries.h"
#include "type_records.h"
#include "unit_symbols.h"
#ifdef QX_TARGET_X86
#include "instantiation_entry_points.h"
#endif

namespace hpp {

namespace {

constexpr int kWarnUnsupportedFeature = 25;  // W1025
constexpr std::uint16_t kRangeSigned64 = kRangeInt64 | kRangeNativeInt;
constexpr std::uint16_t kBoolLong = 0x50;
constexpr std::uint16_t kBoolWord = 0xF8;
constexpr std::uint16_t kBoolByte = 0xFE;
constexpr std::uint16_t kBoolPlain = 0xFF;

struct NameContext {
    TypeRecord* type;
    StrBuf* sb;
    std::uint16_t flags;
};

using NameFn = int (*)(NameContext* c);

void Unsupported(const char* feature, bool warning) {
    SetDeclarationMsgLineNum(gen.thisUnit, gen.thisDeclSym);
    if (warning)
        Warn(kWarnUnsupportedFeature, feature);
    else
        Error(kMsgUnsupportedFeature, feature);
    RestoreMsgLineNum();
}

int Text(NameContext* c, const char* text, int kind) {
    StrBufAppend(c->sb, text);
    return kind;
}

int Qualified(NameContext* c) {
    GetFullQualTypeName(c->sb, c->type, c->flags);
    return kNamespaceNone;
}

int gn_VOID(NameContext* c) { return Text(c, "void", kNamespaceNone); }

int gn_BOOL(NameContext* c) {
    switch (c->type->ord.rangeMask) {
        case kBoolLong: return Text(c, "BOOL", kNamespaceNone);
        case kBoolWord: return Text(c, "WordBool", kNamespaceSystem);
        case kBoolByte: return Text(c, "ByteBool", kNamespaceSystem);
        case kBoolPlain: return Text(c, "bool", kNamespaceNone);
        default: InternalError("GH", kGhBooleanRange);
    }
}

int gn_CHAR(NameContext* c) { return Text(c, "char", kNamespaceNone); }
int gn_WCHAR(NameContext* c) { return Text(c, "WideChar", kNamespaceSystem); }
int gn_ENUM(NameContext* c) { return Qualified(c); }

int gn_INT(NameContext* c) {
    std::uint16_t r = c->type->ord.rangeMask;
    if (r & kRangeShortInt) return Text(c, "System::Int8", kNamespaceNone);
    if (r & kRangeByte) return Text(c, "System::Byte", kNamespaceNone);
    if (r & kRangeWord) return Text(c, "System::Word", kNamespaceNone);
    if (r & kRangeSmallInt) return Text(c, "short", kNamespaceNone);
    if (!(r & kRangeInteger) && (r & kRangeCardinal)) return Text(c, "unsigned", kNamespaceNone);
    if (r & kRangeInteger) return Text(c, "int", kNamespaceNone);
    InternalError("GH", kGhIntegerRange);
}

int gn_POINTER(NameContext* c) {
    TypeRecord* target = c->type->ptr.baseType;
    if (!c->type->typeSym) {
        if (target)
            AppendInstantiatedType(c->sb, target, c->flags);
        else
            StrBufAppend(c->sb, "void ");
        StrBufAppend(c->sb, "*");
        return kNamespaceNone;
    }
    switch (target ? target->form : static_cast<std::uint8_t>(kFormUntyped)) {
        case kFormUntyped: return Text(c, "void *", kNamespaceNone);
        case kFormAnsiChar: return Text(c, "char *", kNamespaceNone);
        case kFormWideChar: return Text(c, "WideChar *", kNamespaceSystem);
        default: return Qualified(c);
    }
}

int gn_DYNARRAY(NameContext* c) {
    if (c->type->typeSym) return Qualified(c);
    AppendDynamicArrayType(c->sb, c->type, c->flags);
    return kNamespaceNone;
}

int gn_INSTANCE(NameContext* c) { return Qualified(c); }

int gn_CLASSREF(NameContext* c) {
#ifdef QX_TARGET_X86
    return Text(c, "System::TMetaClass*", kNamespaceNone);
#else
    AppendMetaClassType(c->sb, c->type->ref.classType, c->flags);
    return Text(c, "*", kNamespaceNone);
#endif
}

int gn_PROCEDURE(NameContext* c) { return Qualified(c); }

int gn_LONG(NameContext* c) {
    return Text(c, (c->type->ord.rangeMask & kRangeSigned64) ? "__int64" : "unsigned __int64", kNamespaceNone);
}

int gn_REAL(NameContext* c) {
    switch (c->type->real.subtype) {
        case kReal48: Unsupported("Real48", false); return Text(c, "System::Real48", kNamespaceNone);
        case kRealSingle: return Text(c, "float", kNamespaceNone);
        case kRealDouble: return Text(c, "double", kNamespaceNone);
#ifdef QX_TARGET_X86
        case kRealExtended: return Text(c, "Extended", kNamespaceSystem);
#else
        case kRealExtended: return Text(c, "Extended80", kNamespaceSystem);
#endif
        case kRealComp:
            // Currency is the Comp kind scaled once by 10000.
            if (c->type->real.scale == 1) {
                UnionName(c->sb, "Currency");
                return kNamespaceSystem;
            }
            UnionName(c->sb, "Comp");
            Unsupported("Comp", true);
            return kNamespaceSystem;
        case kRealCurrency: UnionName(c->sb, "Currency"); return kNamespaceSystem;
        default: InternalError("GH", kGhRealKind);
    }
}

void AppendSetBound(NameContext* c, TypeRecord* element, TypeRecord* enumType, std::int64_t value, bool last) {
    if (Symbol* literal = FindEnumConst(enumType, static_cast<std::int32_t>(value))) {
        char storage[256];
        const char* name = GetNameOfSymEnum(literal, storage, element);
        StrBufPrintf(c->sb, (enumType->ord.enumFlags & 1) ? ", _OSTREL_SET_ENUMERATOR(%s)" : ", %s", name);
    } else {
        char storage[256];
        StrBufPrintf(c->sb, ", %s(%ld)", GetTypeNameOrSig(element, storage, c->flags),
                     static_cast<long>(static_cast<std::int32_t>(value)));
    }
    if (last) StrBufAppend(c->sb, ">");
}

int gn_SET(NameContext* c) {
    TypeRecord* set = c->type;
    if (set->typeSym && DefinedStat(set->typeSym) != INX_PENDING) return Qualified(c);
    NewSetTemplate(set);
    UnionName(c->sb, "Set");
    StrBufAppend(c->sb, "<");
    TypeRecord* base = set->set.elementType;
    if (!base) {
        StrBufAppend(c->sb, ">");
        return kNamespaceSystem;
    }
    TypeRecord* enumType = base->form == kFormEnum ? base : nullptr;
    if (base->form == kFormInstantiated && base->gen.genericType && base->gen.genericType->form == kFormEnum)
        enumType = base->gen.genericType;
    if (enumType) {
        TypeRecord* element = base;
        if (base->form == kFormEnum)
            while (!element->typeSym && element->ord.baseType && element->ord.baseType != element)
                element = element->ord.baseType;
        AppendNameOfType(c->sb, element, c->flags);
        AppendSetBound(c, element, enumType, base->ord.low, false);
        AppendSetBound(c, element, enumType, base->ord.high, true);
        return kNamespaceSystem;
    }
    AppendNameOfType(c->sb, base, c->flags);
    std::int64_t low = base->ord.low;
    std::int64_t high = base->ord.high;
    switch (base->form) {
        case kFormInt64:
            StrBufAppend(c->sb, ", ");
            if (base->ord.rangeMask & kRangeSigned64) {
                AppendInt64(c->sb, low);
                StrBufAppend(c->sb, ", ");
                AppendInt64(c->sb, high);
            } else {
                AppendUInt64(c->sb, static_cast<std::uint64_t>(low));
                StrBufAppend(c->sb, ", ");
                AppendUInt64(c->sb, static_cast<std::uint64_t>(high));
            }
            StrBufAppend(c->sb, ">");
            break;
        case kFormAnsiChar:
            StrBufPrintf(c->sb, ", _OSTREL_SET_CHAR(%ld), _OSTREL_SET_CHAR(%ld)>",
                         static_cast<long>(static_cast<std::int32_t>(low)),
                         static_cast<long>(static_cast<std::int32_t>(high)));
            break;
        default:
            StrBufPrintf(c->sb, ", %ld, %ld>", static_cast<long>(static_cast<std::int32_t>(low)),
                         static_cast<long>(static_cast<std::int32_t>(high)));
            break;
    }
    return kNamespaceSystem;
}

int gn_STRING(NameContext* c) {
    TypeRecord* type = c->type;
    if (type->typeSym && DefinedStat(type->typeSym) == INX_DEFINED) return Qualified(c);
    std::int32_t length = 255;
    if (type->size >= 0 && type->arr.indexType)
        length = static_cast<std::int32_t>(type->arr.indexType->ord.high - type->arr.indexType->ord.low);
    NewStringTemplate(static_cast<std::uint8_t>(length));
    UnionName(c->sb, "SmallString");
    StrBufPrintf(c->sb, "<%d>", static_cast<int>(length));
    return kNamespaceSystem;
}

int gn_LSTRING(NameContext* c) {
    StrBufPrintf(c->sb, "AnsiStringT<%u>", static_cast<unsigned>(c->type->arr.arrayFlags));
    return kNamespaceSystem;
}

int gn_WSTRING(NameContext* c) { return Text(c, "WideString", kNamespaceSystem); }
int gn_USTRING(NameContext* c) { return Text(c, "UnicodeString", kNamespaceSystem); }

int gn_INTERFACE(NameContext* c) {
    TypeList* args = nullptr;
    if (TypeRecord* g = GenericDefinitionOf(c->type, &args))
        AppendCppInstantiatedQualName(c->sb, g, args, c->flags);
    else
        AppendCppInstantiatedQualName(c->sb, c->type, nullptr, c->flags);
    return kNamespaceNone;
}

int gn_ARRAY(NameContext* c) {
    if (c->type->typeSym) return Qualified(c);
    AppendStaticArrayType(c->sb, c->type, c->flags);
    return kNamespaceNone;
}

int gn_RECORD(NameContext* c) { return Qualified(c); }

int gn_OBJECT(NameContext* c) {
    StrBufAppend(c->sb, "/*???*/");
    // Old-style objects are refused unless the source asked for a warning only; this compiler
    // has no such request yet.
    Unsupported("Object", false);
    return kNamespaceNone;
}

int gn_VARIANT(NameContext* c) {
    return Text(c, c->type->variant.variantKind ? "OleVariant" : "Variant", kNamespaceSystem);
}

int gn_FILE(NameContext* c) { return Text(c, "file", kNamespaceSystem); }
int gn_TEXT(NameContext* c) { return Text(c, "TextFile", kNamespaceSystem); }

int gn_HELPER(NameContext* c) {
    TypeRecord* extended = c->type->st.cls.extendedType;
    std::uint8_t form = extended ? extended->form : static_cast<std::uint8_t>(kFormUntyped);
    if (form != kFormClass && form != kFormRecord) InternalError("GH", kGhHelperForm);
    StrBufAppend(c->sb, "/*???*/");
    Unsupported(form == kFormClass ? "Class helper" : "Record helper", true);
    return kNamespaceNone;
}

int gn_GENPARAM(NameContext* c) {
    AppendCppName(c->sb, c->type->typeSym ? c->type->typeSym->name : "T");
    return kNamespaceNone;
}

int gn_GENINST(NameContext* c) {
    TypeRecord* g = c->type->gen.genericType;
    if (g && g->form == kFormInterface) return gn_INTERFACE(c);
    return Qualified(c);
}

const NameFn getNameFn[kFormCount] = {
    gn_VOID,     gn_BOOL,     gn_CHAR,     gn_WCHAR,     gn_ENUM,      gn_INT,      gn_POINTER,
    gn_DYNARRAY, gn_INSTANCE, gn_CLASSREF, gn_PROCEDURE, gn_LONG,      gn_REAL,     gn_SET,
    gn_STRING,   gn_LSTRING,  gn_WSTRING,  gn_USTRING,   gn_INTERFACE, gn_ARRAY,    gn_RECORD,
    gn_OBJECT,   gn_VARIANT,  gn_FILE,     gn_TEXT,      gn_HELPER,    gn_GENPARAM, gn_GENINST,
};

bool IsExternalSym(Symbol* sym) { return sym && IsSpecialSymEx(GetUnitOf(sym), sym, kSpecialExternalSym); }

// A 256-byte first block of the caller, growing on the heap.
struct NameBuffer {
    explicit NameBuffer(char* out256) { StrBufInitTemp(&sb, &HeapAllocator, out256, 256); }
    StrBuf sb;
};

}  // namespace

bool HppIsUniqueTypeInObj(TypeRecord* type) {
    switch (type->form) {
        case kFormEnum:
        case kFormDynArray:
        case kFormClass:
        case kFormProcedure:
        case kFormInterface:
        case kFormArray:
        case kFormRecord:
        case kFormObject: return false;
        default: break;
    }
    if (type->form >= kFormCount) return false;
    Symbol* sym = type->typeSym;
    if (!sym || sym->kind != kSymType || static_cast<unsigned char>(sym->name[0]) <= 0x40) return false;
    return DefinedStat(sym) > INX_FWD_CLASS;
}

void AppendNameOfType(StrBuf* sb, TypeRecord* type, std::uint16_t flags) {
    std::int32_t start = StrBufLength(sb);
    int kind;
    if (HppIsUniqueTypeInObj(type)) {
        if (!type->typeSym) InternalError("GH", kGhByNameWithoutSymbol);
        GetFullQualTypeName(sb, type, flags);
        kind = kNamespaceNone;
    } else {
        if (type->form >= kFormCount) InternalError("GH", kGhTypeForm);
        NameContext context{type, sb, flags};
        kind = getNameFn[type->form](&context);
    }
    if (NamespacesOn() && kind != kNamespaceNone && !IsExternalSym(type->typeSym))
        InsertNamespaceOfType(sb, start, kind, type);
}

const char* GetNameOfType(TypeRecord* type, char* out256, Symbol*) {
    NameBuffer buffer(out256);
    AppendNameOfType(&buffer.sb, type, 0);
    return buffer.sb.data;
}

void AppendTypeNameOrSig(StrBuf* sb, TypeRecord* type, std::uint16_t flags) {
    if (type->typeSym)
        AppendNameOfType(sb, type, flags);
    else
        AppendInstantiatedType(sb, type, flags);
}

const char* GetTypeNameOrSig(TypeRecord* type, char* out256, std::uint16_t flags) {
    NameBuffer buffer(out256);
    AppendTypeNameOrSig(&buffer.sb, type, flags);
    return buffer.sb.data;
}

void AppendInstantiatedType(StrBuf* sb, TypeRecord* type, std::uint16_t flags) {
#ifdef QX_TARGET_X86
    // The x86 headers spell an instance as its concrete type.
    if (!(flags & kNameFlagClangOnly) && type->form == kFormInstantiated)
        if (TypeRecord* concrete = InstantiateGenericType(type)) type = concrete;
#endif
    switch (type->form) {
        case kFormProcedure: AppendProcedureType(sb, type, nullptr, flags); break;
        case kFormArray: AppendStaticArrayType(sb, type, flags); break;
        case kFormDynArray: AppendDynamicArrayType(sb, type, flags); break;
        default: AppendNameOfType(sb, type, flags); break;
    }
}

void AppendNameOfSym(StrBuf* sb, Symbol* sym) {
    if (!sym) InternalError("GH", kGhNameOfNoSymbol);
    std::int32_t start = StrBufLength(sb);
    AppendCppName(sb, sym->name);
    if (NamespacesOn() && GetUnitOf(sym) != gen.thisUnit && !IsExternalSym(sym))
        InsertNamespaceOfSym(sb, start, kNamespaceOfUnit, sym);
}

const char* GetNameOfSym(Symbol* sym, char* out256) {
    if (!out256) InternalError("GH", kGhNameWithoutBuffer);
    if (!sym) InternalError("GH", kGhNameWithoutSymbol);
    NameBuffer buffer(out256);
    AppendNameOfSym(&buffer.sb, sym);
    return buffer.sb.data;
}

void AppendNameOfSymEnum(StrBuf* sb, Symbol* constSym, TypeRecord* enumType) {
    if (!constSym) InternalError("GH", kGhEnumNameOfNoSymbol);
    AppendTypeNameOrSig(sb, enumType, 0);
    StrBufAppend(sb, "::");
    AppendCppName(sb, constSym->name);
}

const char* GetNameOfSymEnum(Symbol* constSym, char* out256, TypeRecord* enumType) {
    if (!out256) InternalError("GH", kGhEnumNameWithoutBuffer);
    if (!constSym) InternalError("GH", kGhEnumNameWithoutSymbol);
    NameBuffer buffer(out256);
    AppendNameOfSymEnum(&buffer.sb, constSym, enumType);
    return buffer.sb.data;
}

void AppendMetaClassType(StrBuf* sb, TypeRecord*, std::uint16_t) {
    if (NamespacesOn() && !gen.isSystemUnit) StrBufAppend(sb, "System::");
    StrBufAppend(sb, "TMetaClass");
}

void PrintNamedType(const char* prefix, TypeRecord* type, const char* format, Symbol* sym) {
    char align[256];
    char storage[256];
    Format("%s%s%s", GetAlignAsOfSym(align, sym), prefix, GetNameOfType(type, storage, sym));
    if (sym) Format(format, QualName(gen.thisUnit, sym));
}

void AppendArrayTmplAndElem(StrBuf* sb, TypeRecord* arrayType, std::uint16_t flags) {
    StrBufAppend(sb, "System::StaticArray<");
    TypeRecord* element = arrayType->arr.elementType;
    if (element && element->form == kFormArray)
        AppendArrayTmplAndElem(sb, element, flags);
    else if (element)
        AppendTypeNameOrSig(sb, element, flags);
    TypeRecord* index = arrayType->arr.indexType;
    std::uint32_t count =
        index ? static_cast<std::uint32_t>(index->ord.high) - static_cast<std::uint32_t>(index->ord.low) + 1u : 0u;
    StrBufPrintf(sb, ", %ld>", static_cast<long>(static_cast<std::int32_t>(count)));
}

void AppendDynamicArrayTmplAndElem(StrBuf* sb, TypeRecord* type, std::uint16_t flags) {
    std::int32_t levels = 0;
    TypeRecord* element = GHGetDynArrayElemType(type, &levels);
    for (std::int32_t i = 0; i < levels; ++i) StrBufAppend(sb, "System::DynamicArray<");
    if (element) AppendTypeNameOrSig(sb, element, flags);
    for (std::int32_t i = 0; i < levels; ++i) {
        AppendSpaceIfEndingWithClosingAngleBracket(sb);
        StrBufAppend(sb, ">");
    }
}

}  // namespace hpp
