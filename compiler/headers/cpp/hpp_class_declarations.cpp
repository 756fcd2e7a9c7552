// Class and interface declarations of the header.

#include "hpp_class_declarations.h"

#include <cstring>
#include <vector>

#include "cpp_keywords.h"
#include "cpp_names.h"
#include "declaration_status.h"
#include "diagnostics.h"
#include "hpp_attributes.h"
#include "hpp_class_members.h"
#include "hpp_forward_declarations.h"
#include "hpp_hppgen_attribute.h"
#include "hpp_inherited_forwarders.h"
#include "hpp_pragmas.h"
#include "hpp_qualified_names.h"
#include "hpp_signatures.h"
#include "hpp_state.h"
#include "hpp_text.h"
#include "hpp_type_declarations.h"
#include "hpp_type_names.h"
#include "hpp_type_typedefs.h"
#include "interface_entries.h"
#include "interface_types.h"
#include "managed_types.h"
#include "members.h"
#include "memory.h"
#include "message_ids.h"
#include "options.h"
#include "string_buffers.h"
#include "symbol.h"
#include "type_layout.h"
#include "type_records.h"

namespace hpp {

namespace {

constexpr std::uint32_t kClassExtendedRtti = 0x20;
constexpr std::uint32_t kClassSealed = 0x40;
constexpr std::uint32_t kClassNativeInterfaces = 0x8000;
// W1025, the warning form of the unsupported-feature message.
constexpr int kWarnClassUnsupported = 25;

struct SavedStatics {
    Symbol* thisClass = gen.thisClass;
    std::uint8_t thisDeclScope = gen.thisDeclScope;
    Symbol* thisDeclSym = gen.thisDeclSym;
    void Restore() const {
        gen.thisClass = thisClass;
        gen.thisDeclScope = thisDeclScope;
        gen.thisDeclSym = thisDeclSym;
    }
};

bool IsGenericClassDefinition(const TypeRecord* type) {
    return type && type->form < kFormCount && possibleGenericType[type->form] && type->gen.typeParams;
}

Symbol* ClassNameSymOf(TypeRecord* type) {
    Symbol* own = type->typeSym;
    if (type->outerType && !(CanBeGeneric(type) && type->gen.typeArgs))
        if (Symbol* member = FindMemberTypeSym(type)) return member;
    return own;
}

void printClassAttrs(Symbol* sym) {
    if (!sym) return;
    printAlignedAttr(sym);
    printDeprecatedAttr(sym, false);
}

void ReportUnsupported(Symbol* at, const char* what, bool warning) {
    SetDeclarationMsgLineNum(gen.thisUnit, at);
    if (warning)
        Warn(kWarnClassUnsupported, what);
    else
        Error(kMsgUnsupportedFeature, what);
    RestoreMsgLineNum();
}

std::uint32_t StatusOf(TypeRecord* type) { return type->typeSym ? DefinedStat(type->typeSym) : Inx(type); }

void DeclareAncestorFirst(TypeRecord* ancestor) {
    if (ancestor && ancestor->typeSym && DefinedStat(ancestor->typeSym) != INX_DEFINED_CLASS)
        PrintTypedef(ancestor->typeSym);
}

void ConsolidateImplements(TypeRecord* type) {
    if (typeLayoutServices.consolidateImplementsPropType) typeLayoutServices.consolidateImplementsPropType(type);
}

// The entries oldest first.
std::vector<InterfaceEntry*> OldestFirst(InterfaceEntry* list) {
    std::vector<InterfaceEntry*> entries;
    for (InterfaceEntry* e = list; e; e = e->next) entries.insert(entries.begin(), e);
    return entries;
}

bool DelegatedToInterfaceProperty(const InterfaceEntry* entry) {
    TypeRecord* type = ImplementsPropertyOf(entry) ? ImplementsPropertyTypeOf(entry) : nullptr;
    return type && type->form == kFormInterface;
}

bool SharesField(const InterfaceEntry* entry) { return entry->resolvedThrough && entry->resolvedThrough != entry; }

void printInheritedInterfaces(TypeRecord* type) {
    for (InterfaceEntry* e : OldestFirst(type->st.interfaces)) {
        if (!e->interfaceType || !e->interfaceType->typeSym) continue;
        if (SharesField(e) && !DelegatedToInterfaceProperty(e)) continue;
        char storage[256];
        StrBuf sb;
        StrBufInitTemp(&sb, &HeapAllocator, storage, sizeof storage);
        AppendCppQualName(&sb, gen.thisUnit, e->interfaceType->typeSym);
        Format(", %s", sb.data);
        StrBufFree(&sb);
        NL();
    }
}

void printHiddenInterfaceField(InterfaceEntry* entry) {
    if (DelegatedToInterfaceProperty(entry) || SharesField(entry) || !entry->interfaceType) return;
    char fieldStorage[256];
    StrBuf field;
    StrBufInitTemp(&field, &HeapAllocator, fieldStorage, sizeof fieldStorage);
    MakeHiddenIntfFieldName(&field, entry->interfaceType);
    char nameStorage[256];
    StrBuf name;
    StrBufInitTemp(&name, &HeapAllocator, nameStorage, sizeof nameStorage);
    if (entry->interfaceType->typeSym) AppendCppFullQualName(&name, gen.thisUnit, entry->interfaceType->typeSym, 2);
    Format("void *%s;\t// %s ", field.data, name.data);
    NL();
    StrBufFree(&name);
    StrBufFree(&field);
}

void printImplements(InterfaceEntry* list) {
    for (InterfaceEntry* e = list; e; e = e->next) printHiddenInterfaceField(e);
}

void printInterfaceConversion(InterfaceEntry* entry, const char* intf, const char* field) {
    TypeRecord* type = entry->interfaceType;
    char typeStorage[256];
    StrBuf t;
    StrBufInitTemp(&t, &HeapAllocator, typeStorage, sizeof typeStorage);
    AppendCppQualTypeName(&t, type);
    Symbol* property = ImplementsPropertyOf(entry);
    char propName[256];
    propName[0] = 0;
    if (!field) {
        if (!property) InternalError("GH", kGhConversionWithoutProperty);
        GetNameOfSym(property, propName);
    }
    bool managed = (type->st.intf.intfFlags & kIntfHasGuid) && nonZeroGUID(type->st.intf.guid);
    if (managed) {
        char guid[64];
        Format("#if defined(MANAGED_INTERFACE_OPERATORS)");
        NL();
        Format("// %s", guidStr(type->st.intf.guid, guid, sizeof guid));
        NL();
        Format("operator %s()", t.data);
        if (field) {
            OpenScope();
            Format("%s intf;", t.data);
            NL();
            Format("this->GetInterface(intf);");
            NL();
            Format("return intf;");
            CloseScope();
            NL();
        } else {
            Format(" { return %s; }", propName);
            NL();
        }
        Format("#else");
        NL();
    }
    if (field)
        Format("operator %s*(void) { return (%s*)&%s; }", intf, intf, field);
    else
        Format("operator %s*(void) { return (%s*)%s; }", intf, intf, propName);
    NL();
    if (managed) {
        Format("#endif");
        NL();
    }
    StrBufFree(&t);
}

void printInterfaceConversions(InterfaceEntry* list) {
    for (InterfaceEntry* e = list; e; e = e->next) {
        if (!e->interfaceType || !e->interfaceType->typeSym) continue;
        char intfStorage[256];
        StrBuf intf;
        StrBufInitTemp(&intf, &HeapAllocator, intfStorage, sizeof intfStorage);
        GetFullQualName(&intf, e->interfaceType->typeSym, 0);
        if (DelegatedToInterfaceProperty(e)) {
            printInterfaceConversion(e, intf.data, nullptr);
        } else {
            InterfaceEntry* owner = e;
            for (int guard = 0; SharesField(owner) && guard < 1000; ++guard) owner = owner->resolvedThrough;
            char fieldStorage[256];
            StrBuf field;
            StrBufInitTemp(&field, &HeapAllocator, fieldStorage, sizeof fieldStorage);
            MakeHiddenIntfFieldName(&field, owner->interfaceType);
            printInterfaceConversion(e, intf.data, field.data);
            StrBufFree(&field);
        }
        StrBufFree(&intf);
    }
}

void printFullClass(const char* prefix, TypeRecord* type, Symbol* sym, Symbol* nameSym) {
    SavedStatics saved;
    gen.thisClass = nameSym;
    gen.thisDeclScope = 0;
    gen.thisDeclSym = nameSym;
    bool native = (type->st.cls.classFlags & kClassNativeInterfaces) != 0;
    ForwardRefType(type);
    if (!native)
        for (InterfaceEntry* e = type->st.interfaces; e; e = e->next)
            if (e->interfaceType) ForwardRefType(e->interfaceType);
    TypeRecord* ancestor = type->st.ancestor;
    DeclareAncestorFirst(ancestor);
    SetInx(type, INX_FWD_CLASS);
    ForwardList(type->st.members);
    if (StatusOf(type) == INX_DEFINED_CLASS) {
        gen.supressSemi = 1;
        return;
    }
    char ancestorName[256];
    ancestorName[0] = 0;
    if (ancestor) GetPlainInstanceName(const_cast<char*>(GetTypeNameOrSig(ancestor, ancestorName, 0)));
    std::int32_t savedPack = printPackPushRec(type, 1);
    if (IsGenericClassDefinition(type)) {
        printParameterizedTypeComment();
        printTemplateWithGenericParams(type);
    }
    char align[256];
    GetAlignAsOfSymSuffix(align, sym ? sym : nameSym);
    if (!align[0] && (GetAlignInfo(type) & 0x10))
        std::snprintf(align, sizeof align, " _ALIGNAS(%d)", 1 << ((type->align >> 4) & 0x0F));
    Format("%sclass PASCALIMPLEMENTATION%s%s %s", prefix,
           (type->st.cls.classFlags & kClassExtendedRtti) ? " DECLSPEC_ORTTI" : "", align,
           nameSym ? QualName(gen.thisUnit, nameSym) : "");
    printClassAttrs(sym);
    if (ancestor)
        Format(" : %spublic %s", (type->st.cls.classFlags & kClassSealed) ? "/*[[sealed]]*/ " : "", ancestorName);
    if (native) {
        ConsolidateImplements(type);
        printInheritedInterfaces(type);
    }
    OpenScope();
    gen.thisDeclScope = 1;
    if (ancestor) {
        Format("typedef %s inherited;", ancestorName);
        NL();
    }
    std::uint32_t flags = 0;
    char text[256];
    if (HasHPPGENAttributeFlag(sym ? sym : nameSym, &flags, text, sizeof text) == 2 && (flags & kHppGenFriends))
        printFriendDecls(text);
    printNestedTypeList(type);
    printDefaultPropertyOperator(type);
    printFieldList(type, type->st.members, nullptr);
    printDerivedCtors(type);
    printHoistedOverloads(type, type->st.members);
    if (!native && type->st.interfaces) {
        NLNoIndent();
        Format("private:");
        NL();
        ConsolidateImplements(type);
        printImplements(type->st.interfaces);
        NLNoIndent();
        Format("public:");
        NL();
        printInterfaceConversions(type->st.interfaces);
    }
    CloseScope();
    gen.thisDeclScope = 2;
    SetInx(type, INX_DEFINED_CLASS);
    Format(";");
    NL();
    gen.supressSemi = 1;
    NL();
    printPackPop(0, 1, savedPack, 1);
    saved.Restore();
}

}  // namespace

bool nonZeroGUID(const std::uint8_t* guid) {
    for (int i = 0; i < 16; ++i)
        if (guid[i]) return true;
    return false;
}

const char* guidStr(const std::uint8_t* guid, char* out, std::int32_t size) {
    GuidToStr(guid, out, size);
    return out;
}

void MakeHiddenIntfFieldName(StrBuf* sb, TypeRecord* interfaceType) {
    TypeList* args = nullptr;
    TypeRecord* generic = GenericDefinitionOf(interfaceType, &args);
    StrBufAppend(sb, "__");
    auto from = static_cast<std::int32_t>(sb->end - sb->data);
    AppendCppFullMacroName(sb, generic ? generic : interfaceType, true);
    ModifyIfCppKeyword(sb, from);
}

void printObject(const char* prefix, TypeRecord* type, Symbol* sym, std::uint32_t mode) {
    Symbol* declared = sym ? sym : type->typeSym;
    if (type->form == kFormObject) {
        ReportUnsupported(declared, "Object", compOptions.switches['E' - 'A'] != 0);
        return;
    }
    if (HppGenFlagsOf(declared) & kHppGenOmit) {
        gen.supressSemi = 1;
        return;
    }
    Symbol* nameSym = ClassNameSymOf(type);
    switch (mode) {
        case INX_PENDING: printFullClass(prefix, type, sym, nameSym); return;
        case INX_FWD_CLASS:
        case INX_DEFINED:
        case INX_DEFINED_CLASS:
            PrintNamedType(prefix, type, " %s", sym);
            printClassAttrs(sym);
            return;
        default: InternalError("GH", kGhClassMode);
    }
}

void printInterface(const char* prefix, TypeRecord* type, Symbol* sym, std::uint32_t mode) {
    Symbol* nameSym = ClassNameSymOf(type);
    if (mode == INX_FWD_CLASS || mode == INX_DEFINED || mode == INX_DEFINED_CLASS) {
        char align[256];
        char name[256];
        Format("%s%s%s %s", GetAlignAsOfSym(align, sym), prefix, GetTypeNameOrSig(type, name, 0),
               sym ? QualName(gen.thisUnit, sym) : "");
        printClassAttrs(sym);
        return;
    }
    if (mode != INX_PENDING) return;
    SavedStatics saved;
    gen.thisClass = nameSym;
    gen.thisDeclScope = 0;
    gen.thisDeclSym = nameSym;
    ForwardRefType(type);
    if (gen.DoingTypedef) return;
    TypeRecord* ancestor = type->st.ancestor;
    DeclareAncestorFirst(ancestor);
    SetInx(type, INX_FWD_CLASS);
    ForwardList(type->st.members);
    char ancestorStorage[256];
    StrBuf ancestorName;
    StrBufInitTemp(&ancestorName, &HeapAllocator, ancestorStorage, sizeof ancestorStorage);
    if (ancestor) AppendCppAggregateType(&ancestorName, ancestor);
    Format("%s", prefix);
    bool dispatch = (type->st.intf.intfFlags & kIntfDispinterface) != 0;
    if (IsGenericClassDefinition(type)) printTemplateWithGenericParams(type);
    if (dispatch) {
        Format("__dispinterface");
        ReportUnsupported(nameSym, "dispinterface", true);
    } else {
        Format("__interface");
    }
    char align[256];
    Format("%s", GetAlignAsOfSymSuffix(align, nameSym));
    if (type->st.intf.intfFlags & kIntfHasGuid) {
        char guid[64];
        Format("  INTERFACE_UUID(\"%s\")", guidStr(type->st.intf.guid, guid, sizeof guid));
    }
    Format(" %s ", nameSym ? QualName(gen.thisUnit, nameSym) : "");
    printClassAttrs(nameSym);
    if (ancestor) Format(" : public %s ", ancestorName.data);
    StrBufFree(&ancestorName);
    OpenScope();
    gen.thisDeclScope = 1;
    if (!dispatch) {
        printDefaultPropertyOperator(type);
        printFieldList(type, type->st.members, nullptr);
    }
    printDerivedCtors(type);
    gen.thisDeclScope = 2;
    CloseScope();
    Format(";");
    NL();
    if (nameSym) MakeInterfaceTemplate(nameSym);
    gen.supressSemi = 1;
    saved.Restore();
}

}  // namespace hpp
