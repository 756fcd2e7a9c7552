// C++ qualified names of symbols and types in the header.

#include "hpp_qualified_names.h"

#include <cstring>

#include "attributes.h"
#include "cpp_keywords.h"
#include "cpp_names.h"
#include "cpp_unit_names.h"
#include "declaration_status.h"
#include "generic_type_args.h"
#include "header_symbols.h"
#include "hpp_namespaces.h"
#include "hpp_state.h"
#include "hpp_type_names.h"
#include "members.h"
#include "name_hash.h"
#include "string_buffers.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"
#include "unit_symbols.h"

namespace hpp {

namespace {

TypeRecord* ThisClassType() { return gen.thisClass ? gen.thisClass->type : nullptr; }

UnitRecord* UnitOfSym(Symbol* sym) {
    UnitRecord* unit = sym ? GetUnitOf(sym) : nullptr;
    return unit ? unit : gen.thisUnit;
}

void InsertNamespace(StrBuf* sb, std::int32_t pos, int mode, UnitRecord* unit) {
    if (!NamespacesOn() || mode == kNamespaceNone) return;
    if (unit == gen.thisUnit) {
        if (mode == kNamespaceOfUnit) return;
        if (gen.thisUnit && gen.thisUnit->unitSym && NameCmp(gen.thisUnit->unitSym->name, "System") == 0) return;
    }
    const char* prefix = mode == kNamespaceSystem ? "System" : NamespaceWithDelim(unit, "::");
    StrBufInsert(sb, pos, "::");
    StrBufInsert(sb, pos, prefix);
}

// The name a nested type has among its declaring type's members, else its own symbol.
Symbol* NameSymOf(TypeRecord* type) {
    if (type->outerType)
        if (Symbol* member = FindMemberTypeSym(type)) return member;
    return type->typeSym;
}

void AppendSymName(StrBuf* sb, Symbol* sym) { AppendCppName(sb, sym ? sym->name : "?"); }

// The qualification of a type as a container; stopSelf leaves out a type that is it, stopOuter a
// declaring type that is it.
void AppendCppContainerPrefixEx(StrBuf* sb, TypeRecord* type, TypeList* args, TypeRecord* stopSelf,
                                TypeRecord* stopOuter, bool trailing) {
    TypeRecord* g = type;
    TypeList* a = args;
    Symbol* p = nullptr;
    if (type->form == kFormInstantiated) {
        g = type->gen.genericType ? type->gen.genericType : type;
        a = type->gen.typeArgs;
    } else if (CanBeGeneric(type) && type->gen.typeArgs) {
        g = type->gen.genericType ? type->gen.genericType : type;
        a = type->gen.typeArgs;
    } else if (CanBeGeneric(type) && type->gen.typeParams) {
        if (!args) p = type->gen.typeParams;
    }
    if (stopSelf && g == stopSelf) return;
    std::int32_t n = CountTotalGenericParams(g);
    Symbol* nameSym;
    if (TypeRecord* d = g->outerType) {
        nameSym = NameSymOf(g);
        if (d != stopOuter) AppendCppContainerPrefixEx(sb, d, a, ThisClassType(), ThisClassType(), true);
        if (n > 0) {
            std::int32_t outer = CountTotalGenericParams(d);
            if (a)
                a = SkipTypeArgList(a, outer);
            else
                p = SkipParamList(p, outer);
            n -= outer;
        }
    } else {
        nameSym = g->typeSym;
        AppendNamespaceOfSym(sb, nameSym);
    }
    AppendSymName(sb, nameSym);
    if (n > 0) {
        if (a)
            AppendCppInstantiatedTypeArgs(sb, a, n, 0);
        else
            AppendCppGenericParams(sb, p, n);
    }
    if (trailing) StrBufAppend(sb, "::");
}

}  // namespace

bool CanBeGeneric(const TypeRecord* type) { return type && type->form < kFormCount && possibleGenericType[type->form]; }

TypeRecord* GenericDefinitionOf(TypeRecord* type, TypeList** args) {
    if (!type) return nullptr;
    if ((type->form == kFormInstantiated || (CanBeGeneric(type) && type->gen.typeArgs)) && type->gen.genericType) {
        if (args) *args = type->gen.typeArgs;
        return type->gen.genericType;
    }
    return nullptr;
}

void AppendNamespaceOfSym(StrBuf* sb, Symbol* sym) {
    if (!NamespacesOn() || !sym) return;
    UnitRecord* unit = UnitOfSym(sym);
    if (unit == gen.thisUnit || IsSpecialSymEx(unit, sym, kSpecialExternalSym)) return;
    const char* ns = NamespaceWithDelim(unit, "::");
    if (!ns || !*ns) return;
    StrBufAppend(sb, ns);
    StrBufAppend(sb, "::");
}

UnitRecord* GetUnitOfType(TypeRecord* type) {
    if (!type) return gen.thisUnit;
    if ((type->form == kFormRecord || type->form == kFormObject || type->form == kFormClass) && type->st.declUnit)
        return type->st.declUnit;
    return type->typeSym ? UnitOfSym(type->typeSym) : gen.thisUnit;
}

void InsertNamespaceOfType(StrBuf* sb, std::int32_t pos, int mode, TypeRecord* type) {
    InsertNamespace(sb, pos, mode, GetUnitOfType(type));
}

void InsertNamespaceOfSym(StrBuf* sb, std::int32_t pos, int mode, Symbol* sym) {
    InsertNamespace(sb, pos, mode, UnitOfSym(sym));
}

const char* UnionName(StrBuf* sb, const char* name) {
    StrBufAppend(sb, name);
    if (gen.doingUnion > 0) StrBufAppend(sb, "Base");
    return sb->data;
}

const char* GetHppNameOfSym(Symbol* sym, bool* verbatim) {
    *verbatim = false;
    if (!sym || sym->level != 0) return nullptr;
    auto* attr = static_cast<HppTypeNameAttr*>(GetAttr(sym, kAttrHppTypeName));
    if (!attr) return nullptr;
    const char* name = nullptr;
    if (gen.doingUnion > 0 && attr->headerText && attr->headerText[0]) name = attr->headerText;
    if (!name && attr->typeName && attr->typeName[0]) name = attr->typeName;
    if (name) {
        *verbatim = true;
        return name;
    }
    return sym->name;
}

bool isCppQualifiedDependentName(TypeRecord* type) {
    TypeRecord* g = GenericDefinitionOf(type, nullptr);
    if (!g) return false;
    TypeRecord* d = g->outerType;
    return d && CountTotalGenericParams(d) > 0 && d != ThisClassType();
}

bool IsEndingWithClosingAngleBracket(const StrBuf* sb) { return sb->end > sb->data && sb->end[-1] == '>'; }

void AppendSpaceIfEndingWithClosingAngleBracket(StrBuf* sb) {
    if (IsEndingWithClosingAngleBracket(sb)) StrBufAppend(sb, " ");
}

void AppendCppInstantiatedTypeArgs(StrBuf* sb, TypeList* args, std::int32_t count, std::uint16_t flags) {
    if (count <= 0 || !args) return;
    StrBufAppend(sb, "<");
    for (std::int32_t i = 0; args && i < count; args = args->next, ++i) {
        if (i) StrBufAppend(sb, ",");
        if (isCppQualifiedDependentName(args->type)) StrBufAppend(sb, "typename ");
        AppendTypeNameOrSig(sb, args->type, flags);
    }
    AppendSpaceIfEndingWithClosingAngleBracket(sb);
    StrBufAppend(sb, ">");
}

void AppendCppGenericParams(StrBuf* sb, Symbol* first, std::int32_t count) {
    if (count <= 0 || !first) return;
    StrBufAppend(sb, "<");
    for (std::int32_t i = 0; first && i < count; first = first->next, ++i) {
        if (i) StrBufAppend(sb, ",");
        AppendCppName(sb, first->name);
    }
    StrBufAppend(sb, ">");
}

void AppendCppContainerPrefix(StrBuf* sb, TypeRecord* container, TypeList* args) {
    AppendCppContainerPrefixEx(sb, container, args, ThisClassType(), ThisClassType(), true);
}

void AppendCppAggregateType(StrBuf* sb, TypeRecord* type) {
    TypeRecord* stop = type == ThisClassType() ? nullptr : ThisClassType();
    AppendCppContainerPrefixEx(sb, type, nullptr, stop, stop, false);
}

void AppendCppInstantiatedQualName(StrBuf* sb, TypeRecord* x, TypeList* args, std::uint16_t flags) {
    Symbol* p = !args && CanBeGeneric(x) ? x->gen.typeParams : nullptr;
    std::int32_t n = CountTotalGenericParams(x);
    TypeList* a = args;
    TypeRecord* d = x->outerType;
    Symbol* nameSym = NameSymOf(x);
    if (d && n > 0) {
        std::int32_t outer = CountTotalGenericParams(d);
        a = SkipTypeArgList(a, outer);
        p = SkipParamList(p, outer);
        n -= outer;
    }
    bool verbatim = false;
    const char* special = GetHppNameOfSym(nameSym, &verbatim);
    bool isInterface = x->form == kFormInterface;
    bool wrapper = isInterface && CanBeGeneric(x) && x->gen.typeParams && !special && IsPartialGenericType(x);
    if (wrapper) StrBufAppend(sb, "System::OstrelInterface<");
    if (d) {
        if (d != ThisClassType()) AppendCppContainerPrefix(sb, d, args);
    } else {
        AppendNamespaceOfSym(sb, nameSym);
    }
    if (special) {
        if (isInterface) {
            StrBufAppend(sb, "_oi_");
            StrBufAppend(sb, special);
        } else if (verbatim) {
            StrBufAppend(sb, special);
        } else {
            AppendCppName(sb, special);
        }
        return;
    }
    auto plainName = [&] {
        if (d)
            AppendSymName(sb, nameSym);
        else
            AppendCppGlobalName(sb, gen.thisUnit, nameSym);
    };
    auto arguments = [&] {
        if (a)
            AppendCppInstantiatedTypeArgs(sb, a, n, flags);
        else
            AppendCppGenericParams(sb, p, n);
    };
    if (isInterface && !wrapper) {
        StrBufAppend(sb, "_oi_");
        plainName();
        return;
    }
    plainName();
    arguments();
    if (wrapper) {
        AppendSpaceIfEndingWithClosingAngleBracket(sb);
        StrBufAppend(sb, ">");
    }
}

void AppendCppFullQualTypeName(StrBuf* sb, TypeRecord* type, std::uint16_t flags) {
    if (type == errorType) {
        StrBufAppend(sb, "ERROR_TYPE");
        return;
    }
    if (type->form == kFormTypeParam) {
        AppendSymName(sb, type->typeSym);
        return;
    }
    TypeList* args = nullptr;
    if (TypeRecord* g = GenericDefinitionOf(type, &args)) {
        AppendCppInstantiatedQualName(sb, g, args, flags);
        return;
    }
    AppendCppInstantiatedQualName(sb, type, nullptr, flags);
}

namespace {

bool IsClassInstance(TypeRecord* type) {
    if (type->form == kFormClass) return true;
    TypeRecord* g = type->form == kFormInstantiated ? type->gen.genericType : nullptr;
    return g && g->form == kFormClass;
}

}  // namespace

void AppendCppQualTypeName(StrBuf* sb, TypeRecord* type) { GetFullQualTypeName(sb, type, 0); }

const char* GetFullQualTypeName(StrBuf* sb, TypeRecord* type, std::uint16_t flags) {
    AppendCppFullQualTypeName(sb, type, flags);
    if (IsClassInstance(type)) StrBufAppend(sb, "*");
    return sb->data;
}

void AppendCppQualName(StrBuf* sb, UnitRecord* unit, Symbol* sym) {
    if (sym->kind == kSymType && sym->type) {
        TypeRecord* type = sym->type;
        Symbol* named = sym;
        if (TypeRecord* g = GenericDefinitionOf(type, nullptr)) {
            type = g;
            if (g->typeSym) named = g->typeSym;
        }
        if (type->outerType) {
            Symbol* member = FindMemberTypeSym(type);
            AppendSymName(sb, member ? member : named);
        } else {
            AppendCppGlobalName(sb, unit, named);
        }
        return;
    }
    if (TypeRecord* container = GetContainerType(sym)) {
        Symbol* member = FindMember(container, sym);
        AppendSymName(sb, member ? member : sym);
        return;
    }
    AppendCppGlobalName(sb, unit, sym);
}

void AppendCppFullQualName(StrBuf* sb, UnitRecord* unit, Symbol* sym, std::uint16_t) {
    if (sym->kind == kSymType && sym->type) {
        TypeRecord* type = sym->type;
        if (type == errorType) {
            StrBufAppend(sb, "ERROR_TYPE");
        } else if (type->form == kFormTypeParam) {
            AppendSymName(sb, sym);
        } else {
            AppendCppContainerPrefixEx(sb, type, nullptr, nullptr, ThisClassType(), false);
        }
        return;
    }
    if (TypeRecord* container = GetContainerType(sym)) {
        if (container != ThisClassType()) AppendCppContainerPrefix(sb, container, nullptr);
        AppendSymName(sb, sym);
        return;
    }
    AppendNamespaceOfSym(sb, sym);
    AppendCppGlobalName(sb, unit, sym);
}

const char* GetFullQualName(StrBuf* sb, Symbol* sym, std::uint16_t flags) {
    AppendCppFullQualName(sb, gen.thisUnit, sym, flags);
    return sb->data;
}

void AppendCppFullMacroName(StrBuf* sb, TypeRecord* type, bool withUnit) {
    if (type->outerType) {
        AppendCppFullMacroName(sb, type->outerType, withUnit);
        StrBufAppend(sb, "_");
        AppendSymName(sb, NameSymOf(type));
        return;
    }
    if (withUnit) {
        StrBufAppend(sb, NamespaceOfEx(GetUnitOfType(type), 0));
        StrBufAppend(sb, "_");
    }
    AppendSymName(sb, type->typeSym);
}

void AppendSafeCallResultParamName(StrBuf* sb, const char* name) {
    std::int32_t start = StrBufLength(sb);
    StrBufAppend(sb, "__");
    StrBufAppend(sb, name);
    StrBufAppend(sb, "_result");
    ModifyIfCppKeyword(sb, start);
}

void RemovePointerIfInstance(StrBuf* sb, TypeRecord* type) {
    if (type && type->form == kFormClass && sb->end > sb->data && sb->end[-1] == '*')
        StrBufShrink(sb, StrBufLength(sb) - 1);
}

char* GetPlainInstanceName(char* text) {
    std::size_t length = std::strlen(text);
    if (length && text[length - 1] == '*') text[length - 1] = '\0';
    return text;
}

}  // namespace hpp
