// The declaration table: one writer per type form that declares a name with a type, either as the
// type's full definition or as a use of the type by its name.

#include "hpp_type_declarations.h"

#include <cstring>

#include "attributes.h"
#include "cpp_names.h"
#include "declaration_status.h"
#include "diagnostics.h"
#include "hpp_attributes.h"
#include "hpp_class_declarations.h"
#include "hpp_constants.h"
#include "hpp_forward_declarations.h"
#include "hpp_qualified_names.h"
#include "hpp_routine_prototypes.h"
#include "hpp_state.h"
#include "hpp_templates.h"
#include "hpp_text.h"
#include "hpp_type_names.h"
#include "members.h"
#include "memory.h"
#include "options.h"
#include "string_buffers.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"
#include "unit_symbols.h"

namespace hpp {

namespace {

using Writer = void (*)(const char* prefix, TypeRecord* type, Symbol* sym, std::uint32_t mode);

void printAttrs(Symbol* sym) {
    if (!sym) return;
    printAlignedAttr(sym);
    printDeprecatedAttr(sym, false);
}

// The symbol's name qualified in its own unit.
const char* OwnUnitQualName(Symbol* sym) { return QualName(GetUnitOf(sym), sym); }

// A nested type symbol is written by the member symbol its declaring type declares it through.
Symbol* NameSymOf(Symbol* sym, TypeRecord* type) {
    Symbol* base = sym ? sym : type->typeSym;
    if (base && base->kind == kSymType && base->type && base->type->outerType)
        if (Symbol* member = FindMemberTypeSym(base->type)) return member;
    return base;
}

void printBasic(const char* prefix, TypeRecord* type, Symbol* sym, std::uint32_t mode) {
    if (mode != INX_PENDING && mode != INX_DEFINED) InternalError("GH", kGhBasicMode);
    char align[256];
    char name[256];
    Format("%s%s%s", GetAlignAsOfSym(align, sym), prefix, GetNameOfType(type, name, sym));
    if (sym) Format(" %s", QualName(gen.thisUnit, sym));
    printAttrs(sym);
}

void printPointer(const char* prefix, TypeRecord* type, Symbol* sym, std::uint32_t) {
    TypeRecord* target = type->ptr.baseType ? type->ptr.baseType : StdType(kStdUntyped);
    PrintNamedType(prefix, target, " *%s", sym);
    printAttrs(sym);
}

void printArrayLike(const char* prefix, TypeRecord* type, Symbol* sym, std::uint32_t mode, bool dynamic) {
    if (!type->typeSym) mode = INX_PENDING;
    if (mode == INX_PENDING) {
        char align[256];
        char storage[256];
        StrBuf text;
        StrBufInitTemp(&text, &HeapAllocator, storage, sizeof storage);
        if (dynamic)
            AppendDynamicArrayTmplAndElem(&text, type, 0);
        else
            AppendArrayTmplAndElem(&text, type, 0);
        Format("%s%s%s", GetAlignAsOfSym(align, sym), prefix, text.data);
        StrBufFree(&text);
        if (sym) {
            Format(" %s", OwnUnitQualName(sym));
            printAttrs(sym);
        }
    } else if (mode == INX_DEFINED) {
        PrintNamedType(prefix, type, " %s", sym);
        printAttrs(sym);
    }
}

void printArray(const char* prefix, TypeRecord* type, Symbol* sym, std::uint32_t mode) {
    printArrayLike(prefix, type, sym, mode, false);
}

void printDynArray(const char* prefix, TypeRecord* type, Symbol* sym, std::uint32_t mode) {
    printArrayLike(prefix, type, sym, mode, true);
}

void printString(const char* prefix, TypeRecord* type, Symbol* sym, std::uint32_t mode) {
    if (!type->typeSym) mode = INX_PENDING;
    if (mode == INX_PENDING) {
        char align[256];
        char name[256];
        Format("%s%s%s", GetAlignAsOfSym(align, sym), prefix, GetNameOfType(type, name, sym));
        if (sym) Format(" %s", QualName(gen.thisUnit, sym));
        printAttrs(sym);
        TypeRecord* index = type->arr.indexType;
        if (index) NewStringTemplate(static_cast<std::uint8_t>(index->ord.high - index->ord.low));
    } else if (mode == INX_DEFINED) {
        PrintNamedType(prefix, type, " %s", sym);
    }
}

void printClassref(const char* prefix, TypeRecord* type, Symbol* sym, std::uint32_t mode) {
    if (!sym) InternalError("GH", kGhClassRefWithoutSymbol);
    char align[256];
    if (mode == INX_PENDING) {
        char storage[256];
        StrBuf text;
        StrBufInitTemp(&text, &HeapAllocator, storage, sizeof storage);
        AppendMetaClassType(&text, type->ref.classType, 0);
        Format("%s_DECLARE_METACLASS(%s, %s)", GetAlignAsOfSym(align, sym), text.data, QualName(gen.thisUnit, sym));
        StrBufFree(&text);
    } else if (mode == INX_FWD_STRUCT || mode == INX_DEFINED) {
        char name[256];
        Format("%s%s%s %s", GetAlignAsOfSym(align, sym), prefix, GetTypeNameOrSig(type, name, 0), OwnUnitQualName(sym));
        printAttrs(sym);
    }
}

void printGenParam(const char* prefix, TypeRecord* type, Symbol* sym, std::uint32_t) {
    if (!sym) InternalError("GH", kGhTypeParamWithoutSymbol);
    char name[256];
    Format("%s%s %s", prefix, GetNameOfType(type, name, sym), OwnUnitQualName(sym));
}

void printGenInst(const char* prefix, TypeRecord* type, Symbol* sym, std::uint32_t) {
    char align[256];
    char name[256];
    Format("%s", GetAlignAsOfSym(align, sym));
    Format("%s%s", prefix, GetTypeNameOrSig(type, name, 0));
    if (sym) Format(" %s", OwnUnitQualName(sym));
}

void printProcedureDecl(const char* prefix, TypeRecord* type, Symbol* sym, std::uint32_t mode) {
    printProcedure(prefix, type, mode, sym);
}

const Writer kDeclWriters[kFormCount] = {
    printVoid,     printBasic,  printBasic,    printBasic,         printEnum,      printInt,      printPointer,
    printDynArray, printObject, printClassref, printProcedureDecl, printBasic,     printBasic,    printSet,
    printString,   printBasic,  printBasic,    printBasic,         printInterface, printArray,    printRecord,
    printObject,   printBasic,  printBasic,    printBasic,         printVoid,      printGenParam, printGenInst,
};

bool ScopedEnumsWritten() { return (compOptions.objOutput & (0x02 | 0x20)) != 0; }

// The enumeration's own literals: the constant list up to the first symbol that is not one of
// them.
template <typename F>
void ForEachLiteral(TypeRecord* type, F f) {
    TypeRecord* base = type->ord.baseType ? type->ord.baseType : type;
    for (Symbol* c = type->ord.firstLiteral; c && c->kind == kSymConst && c->type == base; c = c->next) f(c);
}

void WriteEnumValue(std::int64_t value, bool hex) {
    auto v32 = static_cast<std::uint32_t>(value);
    if (hex || v32 == 0x80000000u)
        Format(" = 0x%x", static_cast<unsigned>(v32));
    else
        Format(" = %d", static_cast<int>(static_cast<std::int32_t>(v32)));
}

// The helper of this unit that serves the enumeration.
TypeRecord* EnumHelperOf(TypeRecord* type) {
    UnitRecord* unit = gen.thisUnit;
    if (!unit) return nullptr;
    for (TypeRecord* h = unit->helpers; h; h = h->st.cls.nextHelper) {
        TypeRecord* helped = h->st.cls.extendedType;
        if (!helped) continue;
        if (helped == type || (helped->typeSym && helped->typeSym == type->typeSym)) return h;
    }
    return nullptr;
}

void printFullEnum(const char* prefix, TypeRecord* type, Symbol* sym, Symbol* nameSym) {
    char align[256];
    Format("%senum %s%sDECLSPEC_OENUM %s", prefix, (type->ord.enumFlags & 1) && ScopedEnumsWritten() ? "class " : "",
           GetAlignAsOfSym(align, nameSym), QualName(gen.thisUnit, nameSym));
    printAlignedAttr(nameSym);
    if (sym) printDeprecatedAttr(sym, false);
    bool negative = isEnumNegative(type);
    switch (type->size) {
        case 1: Format(negative ? ": char" : " : unsigned char"); break;
        case 2: Format(negative ? ": short" : " : unsigned short"); break;
        case 4: Format(negative ? ": int" : " : unsigned int"); break;
        default: break;
    }
    Format(" { ");
    bool hex = isEnumOfFlags(type);
    std::int64_t expected = 0;
    bool first = true;
    ForEachLiteral(type, [&](Symbol* c) {
        char name[256];
        const char* text = GetCppName(c->name, name);
        if (!first) {
            Format(", ");
            NewLineIfTooLong(false, static_cast<std::int32_t>(std::strlen(text)));
        }
        first = false;
        Format("%s", text);
        printDeprecatedAttr(c, true);
        auto value = static_cast<std::int64_t>(static_cast<std::int32_t>(c->value));
        if (value != expected) WriteEnumValue(value, hex);
        expected = value + 1;
    });
    if (TypeRecord* helper = EnumHelperOf(type)) {
        TypeRecord* base = type->ord.baseType ? type->ord.baseType : type;
        for (Symbol* c = helper->st.members; c; c = c->next) {
            if (c->kind != kSymConst || !c->type || (c->type != base && c->type->form != kFormInteger)) continue;
            char name[256];
            const char* text = GetCppName(c->name, name);
            if (!first) {
                Format(", ");
                NewLineIfTooLong(false, static_cast<std::int32_t>(std::strlen(text)));
            }
            first = false;
            Format("%s", text);
            WriteEnumValue(static_cast<std::int32_t>(c->value), hex);
            printDeprecatedAttr(c, true);
        }
    }
    Format(" }");
}

}  // namespace

void PrintDecl(const char* prefix, TypeRecord* type, std::uint32_t mode, Symbol* sym) {
    if (!type) return;
    if (type->form >= kFormCount) InternalError("GH", kGhDeclForm);
    Symbol* typeSym = type->typeSym;
    if (typeSym && typeSym->kind == kSymType && typeSym->type && typeSym->type != type)
        SetInx(typeSym->type, DefinedStatusOf(typeSym->type));
    std::int32_t mark = heapZone ? HZSize(heapZone) : 0;
    kDeclWriters[type->form](prefix, type, sym, mode);
    if (heapZone) HZShrink(heapZone, mark);
}

bool isEnumOfFlags(TypeRecord* type) {
    bool flags = true;
    ForEachLiteral(type, [&](Symbol* c) {
        auto v = static_cast<std::uint32_t>(c->value);
        if (v & (v - 1)) flags = false;
    });
    return flags;
}

bool isEnumNegative(TypeRecord* type) {
    bool negative = false;
    ForEachLiteral(type, [&](Symbol* c) {
        if (static_cast<std::int32_t>(c->value) < 0) negative = true;
    });
    return negative;
}

bool IsEnumAlias(Symbol* constant) {
    TypeRecord* type = constant && constant->type ? constant->type : nullptr;
    if (!type || type->form != kFormEnum) return false;
    TypeRecord* base = type->ord.baseType ? type->ord.baseType : type;
    for (Symbol* c = base->ord.firstLiteral; c; c = c->next) {
        if (c == constant) return false;
        if (c->kind == kSymType) return true;
    }
    return false;
}

void printEnum(const char* prefix, TypeRecord* type, Symbol* sym, std::uint32_t mode) {
    if (!type->typeSym) InternalError("GH", kGhEnumWithoutSymbol);
    Symbol* nameSym = NameSymOf(sym, type);
    if (!sym && mode != INX_DEFINED) InternalError("GH", kGhEnumMode);
    bool hasLiterals = false;
    ForEachLiteral(type, [&](Symbol*) { hasLiterals = true; });
    if (mode == INX_PENDING && hasLiterals) {
        printFullEnum(prefix, type, sym, nameSym);
        return;
    }
    if (mode != INX_PENDING && mode != INX_DEFINED) return;
    char align[256];
    char name[256];
    TypeRecord* base = type->ord.baseType ? type->ord.baseType : type;
    Format("%s%s%s", GetAlignAsOfSym(align, sym), prefix, GetNameOfType(base, name, nullptr));
    if (sym) {
        Format(" ");
        OutCppName(nameSym->name);
        printAttrs(sym);
    }
}

void printSet(const char* prefix, TypeRecord* type, Symbol* sym, std::uint32_t mode) {
    Symbol* attrSym = sym;
    if (sym && sym->kind == kSymType && sym->type && sym->type->outerType) {
        attrSym = type->typeSym && TestSymFlagsEx(type->typeSym, 1) ? type->typeSym : NameSymOf(sym, type);
    } else if (!sym) {
        attrSym = NameSymOf(nullptr, type);
    }
    if (mode == INX_PENDING || mode == INX_DEFINED) {
        PrintNamedType(prefix, type, "", nullptr);
    } else if (mode == INX_FWD_STRUCT) {
        if (!type->typeSym) InternalError("GH", kGhSetWithoutSymbol);
        char align[256];
        Format("%s%s%s", GetAlignAsOfSym(align, sym), prefix, QualName(gen.thisUnit, type->typeSym));
        printAttrs(attrSym);
    } else {
        InternalError("GH", kGhSetMode);
    }
    if (sym) {
        Format(" ");
        OutCppName(sym->name);
        printAttrs(attrSym);
    }
    NewSetTemplate(type);
}

}  // namespace hpp
