// The typedef table: each type symbol of the unit declared once, as a full definition, a typedef,
// a using-declaration or nothing; and the aliases.

#include <cstring>

#include "attributes.h"
#include "cpp_names.h"
#include "declaration_status.h"
#include "diagnostics.h"
#include "generic_instances.h"
#include "header_symbols.h"
#include "hpp_attributes.h"
#include "hpp_declaration_writers.h"
#include "hpp_forward_declarations.h"
#include "hpp_hppgen_attribute.h"
#include "hpp_qualified_names.h"
#include "hpp_routine_prototypes.h"
#include "hpp_state.h"
#include "hpp_text.h"
#include "hpp_type_declarations.h"
#include "hpp_type_names.h"
#include "hpp_type_typedefs.h"
#include "memory.h"
#include "string_buffers.h"
#include "symbol.h"
#include "type_records.h"

namespace hpp {

namespace {

using TypedefWriter = void (*)(Symbol* sym);

// Either bit means that the header must not declare the type itself; PrintTypedef then only
// records a status.
constexpr std::uint8_t kTypedefExternallyDeclared = kSpecialExternalSym | kSpecialNoDefine;

bool IsTypedefDefined(std::uint32_t status) { return status == INX_DEFINED || status == INX_DEFINED_CLASS; }

bool TypedefHasOwnTypeParams(const TypeRecord* type) { return CanBeGeneric(type) && type->gen.typeParams; }

// Null also when the base symbol has no type, so the writers can use base->type without another
// test.
Symbol* TypedBase(Symbol* sym) {
    Symbol* base = GetTypedTypeBaseTypeSym(sym);
    return base && base->type ? base : nullptr;
}

// The aliased symbol must be a type symbol; a pending one is declared in full first.
void DeclareAliasedFirst(Symbol* sym, const char* prefix, int error) {
    // An alias whose type has no type symbol is an internal error; error tells which writer asked.
    Symbol* aliased = sym->type->typeSym;
    if (!aliased || aliased->kind != kSymType) InternalError("GH", error);
    if (DefinedStat(aliased) == INX_PENDING) {
        PrintDecl(prefix, sym->type, INX_PENDING, aliased);
        Format(";");
        NL();
        NL();
        // Recording the status at once keeps the aliased type from being written a second time
        // when its own symbol is reached.
        SetInx(sym->type, DefinedStatusOf(sym->type));
    }
}

// A second name of a type: the type it names first, then the alias's own typedef.
void TypedefOfAlias(Symbol* sym, int error) {
    // C++ needs the aliased name declared before the alias line can use it, so the order of these
    // two calls matters.
    DeclareAliasedFirst(sym, "typedef ", error);
    PrintAliasType("", sym);
}

// The order of the tests is shared by most writers here: a type derived from a base type symbol
// comes first, then an alias, then a type spelled from its own record. The closing semicolon is
// left to PrintTypedef.
void pt_Unique(Symbol* sym) {
    if (Symbol* base = TypedBase(sym)) {
        PrintDecl("typedef ", base->type, INX_PENDING, sym);
    } else if (IsAliasTypeSym(sym)) {
        PrintAliasType("", sym);
    } else {
        PrintDecl("typedef ", sym->type, INX_DEFINED, sym);
    }
}

void pt_Basic(Symbol* sym) {
    if (Symbol* base = TypedBase(sym)) {
        PrintDecl("typedef ", base->type, INX_PENDING, sym);
    } else if (IsAliasTypeSym(sym)) {
        PrintAliasType("", sym);
    } else {
        // A helper is marked by a C++ comment in front of its typedef; the other forms in this
        // branch get the bare keyword.
        PrintDecl(sym->type->form == kFormHelper ? "/*Helper*/typedef " : "typedef ", sym->type, INX_DEFINED, sym);
    }
}

void pt_Object(Symbol* sym) {
    if (!IsAliasTypeSym(sym)) {
        PrintDecl("", sym->type, INX_PENDING, sym);
        // The class writer closes its own body; without one nothing was written.
        gen.supressSemi = 1;
        return;
    }
    // DoingTypedef stays set while the aliased class and the alias line are written, and has to be
    // cleared on the way out, or later declarations would see it.
    gen.DoingTypedef = 1;
    DeclareAliasedFirst(sym, "", kGhObjectAlias);
    Symbol* aliased = sym->type->typeSym;
    // An alias that differs from the aliased name gets a line and needs PrintTypedef's semicolon,
    // so the flag is cleared in case declaring the class set it. With equal names there is nothing
    // to write and the semicolon is held back.
    if (NameCmp(aliased->name, sym->name) != 0) {
        gen.supressSemi = 0;
        PrintAliasType("", sym);
    } else {
        gen.supressSemi = 1;
    }
    gen.DoingTypedef = 0;
}

void pt_Set(Symbol* sym) {
    if (Symbol* base = TypedBase(sym)) {
        PrintDecl("typedef ", base->type, INX_PENDING, sym);
        return;
    }
    // The set's C++ spelling names its element, so an enumeration not yet defined is written
    // first. For an instantiated element it is the generic type's symbol that is checked and
    // declared.
    TypeRecord* element = sym->type->set.elementType;
    if (element && element->form == kFormInstantiated && element->gen.genericType) element = element->gen.genericType;
    // This calls PrintTypedef from inside a writer that PrintTypedef is running; it works because
    // the inner call restores gen.thisDeclSym and leaves gen.supressSemi at 0.
    if (element && element->form == kFormEnum && element->typeSym && element->typeSym->kind == kSymType &&
        DefinedStat(element->typeSym) <= INX_FWD_CLASS)
        PrintTypedef(element->typeSym);
    if (IsAliasTypeSym(sym)) {
        TypedefOfAlias(sym, kGhSetAlias);
    } else {
        PrintDecl("typedef ", sym->type, INX_PENDING, sym);
    }
}

void pt_String(Symbol* sym) {
    if (Symbol* base = TypedBase(sym)) {
        PrintDecl("typedef ", base->type, INX_PENDING, sym);
    } else if (IsAliasTypeSym(sym)) {
        TypedefOfAlias(sym, kGhStringAlias);
    } else {
        PrintDecl("typedef ", sym->type, INX_PENDING, sym);
    }
}

// The cast keeps the low 16 bits of arrayFlags; higher bits play no part in the comparison or the
// output.
std::uint16_t CodePageOf(const TypeRecord* type) { return static_cast<std::uint16_t>(type->arr.arrayFlags); }

void pt_LString(Symbol* sym) {
    if (Symbol* base = TypedBase(sym)) {
        // A base with another code page cannot be reused. With 1252 here and 1251 in the base, the
        // line becomes "typedef AnsiStringT<1252> Name"; with equal code pages the base's spelling
        // serves.
        if (CodePageOf(base->type) != CodePageOf(sym->type)) {
            Format("typedef %s<%u> %s", "AnsiStringT", static_cast<unsigned>(CodePageOf(sym->type)),
                   QualName(gen.thisUnit, sym));
        } else {
            PrintDecl("typedef ", base->type, INX_PENDING, sym);
        }
    } else if (IsAliasTypeSym(sym)) {
        TypedefOfAlias(sym, kGhLStringAlias);
    } else {
        PrintDecl("typedef ", sym->type, INX_PENDING, sym);
    }
}

void pt_Classref(Symbol* sym) {
    if (Symbol* base = TypedBase(sym)) {
        PrintDecl("typedef ", base->type, INX_DEFINED, sym);
    } else if (IsAliasTypeSym(sym)) {
        TypedefOfAlias(sym, kGhClassRefAlias);
    } else {
        // The class may still be undeclared at this point, so it is forward-declared before the
        // reference type names it.
        ForwardRefType(sym->type->ref.classType);
        PrintDecl("typedef ", sym->type, INX_PENDING, sym);
    }
}

// dynamic matters only for a type with type parameters of its own, where it picks which template
// writer runs.
void pt_ArrayLike(Symbol* sym, bool dynamic) {
    TypeRecord* type = sym->type;
    if (Symbol* base = TypedBase(sym)) {
        PrintDecl("typedef ", base->type, INX_PENDING, sym);
        return;
    }
    // The element is made known first, since each line written below may name it.
    ForwardArrayElement(type);
    if (IsAliasTypeSym(sym)) {
        PrintAliasType("", sym);
    } else if (TypedefHasOwnTypeParams(type)) {
        if (dynamic)
            MakeDynamicArrayTemplate(sym);
        else
            MakeStaticArrayTemplate(sym);
        // The template writers end their own lines, and a semicolon after their "#endif" would be
        // stray text on a new line.
        gen.supressSemi = 1;
    } else if (CanBeGeneric(type) && type->gen.typeArgs) {
        // An instance of a generic array gets no line of its own.
        gen.supressSemi = 1;
    } else {
        PrintDecl("typedef ", type, INX_PENDING, sym);
    }
}

void pt_Array(Symbol* sym) { pt_ArrayLike(sym, false); }
void pt_DynArray(Symbol* sym) { pt_ArrayLike(sym, true); }

void pt_Pointer(Symbol* sym) {
    TypeRecord* type = sym->type;
    if (Symbol* base = TypedBase(sym)) {
        PrintDecl("typedef ", base->type, INX_PENDING, sym);
        return;
    }
    TypeRecord* target = type->ptr.baseType;
    // A pointer to itself has no C++ typedef, as the name would be needed before it exists; the
    // standard untyped type takes its place.
    if (target == type) {
        PrintDecl("typedef ", StdType(kStdUntyped), INX_DEFINED, sym);
        return;
    }
    // Only a target that is still pending and has a type symbol is forward-declared; doing it
    // ahead of the typedef lets the pointer name it.
    if (target && Inx(target) <= INX_FWD_CLASS && target->typeSym && target->typeSym->kind == kSymType &&
        DefinedStat(target->typeSym) == INX_PENDING)
        ForwardRefType(target);
    if (IsAliasTypeSym(sym))
        PrintAliasType("", sym);
    else
        PrintDecl("typedef ", type, INX_DEFINED, sym);
}

void pt_Procedure(Symbol* sym) {
    TypeRecord* type = sym->type;
    ForwardProcedureType(type);
    bool generic = TypedefHasOwnTypeParams(type);
    bool alias = IsAliasTypeSym(sym);
    // The aliased procedure type is written in full under its own symbol, with its own semicolon,
    // and marked defined before the alias follows.
    if (alias && type->typeSym && type->typeSym->kind == kSymType && DefinedStat(type->typeSym) == INX_PENDING) {
        printProcedure("typedef ", type, INX_PENDING, type->typeSym);
        Format(";");
        NL();
        NL();
        SetInx(type, INX_DEFINED);
    }
    const char* prefix = generic ? "/* [Template Alias] */\n#if defined(__clang__)\n" : "typedef ";
    if (Symbol* base = TypedBase(sym)) {
        printProcedure(prefix, base->type, INX_PENDING, sym);
    } else if (alias) {
        PrintAliasType(generic ? "//[[2]] " : "", sym);
    } else {
        printProcedure(prefix, type, INX_PENDING, sym);
    }
    if (generic) {
        Format(";\n#endif\n");
        // The semicolon is already out, ahead of the "#endif" line, so PrintTypedef must not add
        // another.
        gen.supressSemi = 1;
    }
}

void pt_Enum(Symbol* sym) {
    TypeRecord* type = sym->type;
    TypeRecord* base = type->ord.baseType;
    Symbol* baseSym = base ? base->typeSym : nullptr;
    // The base enumeration already stands in C++, so this symbol only needs a second name for it;
    // otherwise the enumeration is defined further down.
    if (baseSym && baseSym->kind == kSymType && IsTypedefDefined(DefinedStat(baseSym))) {
        char baseName[256];
        char ownName[256];
        const char* t = GetNameOfType(base, baseName, nullptr);
        const char* v = GetCppName(sym->name, ownName);
        // The text after the last colon is the unqualified name: for "Shapes::TColor" and an own
        // name TColor the line is "using Shapes::TColor". Without a colon, with another name, or
        // when either type is nested in a class, a typedef is written, since a using-declaration
        // at namespace scope cannot name a class member.
        const char* last = std::strrchr(t, ':');
        if (last && !type->outerType && !base->outerType && std::strcmp(last + 1, v) == 0) {
            Format("using %s", t);
        } else {
            PrintDecl("typedef ", type, INX_DEFINED, sym);
        }
        return;
    }
    PrintDecl("", type, INX_PENDING, sym);
    Format(";");
    NL();
    // The enumeration's semicolon and line end are written here, which leaves PrintTypedef only
    // the blank line.
    gen.supressSemi = 1;
}

void pt_Record(Symbol* sym) {
    TypeRecord* type = sym->type;
    Symbol* own = type->typeSym;
    // The record is already defined under another symbol, so this one becomes a typedef. PrintDecl
    // gets no symbol because the name is added by hand, with the alignment and deprecation
    // attributes after it.
    if (own && own != sym && own->kind == kSymType && IsTypedefDefined(DefinedStat(own))) {
        PrintDecl("typedef ", type, INX_DEFINED, nullptr);
        Format(" %s", QualName(gen.thisUnit, sym));
        printAlignedAttr(sym);
        printDeprecatedAttr(sym, false);
        return;
    }
    PrintDecl("", type, INX_PENDING, nullptr);
}

// A generic instance is written as a type of its own kind is (pt_Unique).
const TypedefWriter kTypedefWriters[kFormCount] = {
    pt_Basic,    pt_Unique,  pt_Unique,   pt_Unique,    pt_Enum,   pt_Unique, pt_Pointer,
    pt_DynArray, pt_Object,  pt_Classref, pt_Procedure, pt_Unique, pt_Unique, pt_Set,
    pt_String,   pt_LString, pt_Basic,    pt_Basic,     pt_Object, pt_Array,  pt_Record,
    pt_Object,   pt_Basic,   pt_Basic,    pt_Basic,     pt_Basic,  pt_Basic,  pt_Unique,
};

}  // namespace

// Returns 1 for a type that gets no line. The order counts: generic definitions and sets,
// including instances of a generic set, are let through before the tests that turn away type
// parameters, types with type arguments and constructed types that are still open.
int SkipPrintTypedef(Symbol* typeSym) {
    TypeRecord* type = typeSym->type;
    if (!type) return 1;
    if (TypedefHasOwnTypeParams(type) || type->form == kFormSet) return 0;
    TypeList* args = nullptr;
    TypeRecord* generic = GenericDefinitionOf(type, &args);
    if (generic && generic->form == kFormSet) return 0;
    if (type->form == kFormInstantiated) return IsOpenConstructedType(type) ? 1 : 0;
    if (type->form == kFormTypeParam) return 1;
    if (CanBeGeneric(type) && type->gen.typeArgs) return 1;
    return IsOpenConstructedType(type) ? 1 : 0;
}

// Writers may call back into this function for a type they depend on, so gen.thisDeclSym is saved
// here and restored at the end, also when nothing is written.
void PrintTypedef(Symbol* typeSym) {
    Symbol* saved = gen.thisDeclSym;
    gen.thisDeclSym = typeSym;
    TypeRecord* type = typeSym->type;
    // Pending and forward-declared types pass; one already defined is left alone, which is what
    // keeps repeated calls from writing a type twice.
    if (type && DefinedStat(typeSym) <= INX_FWD_CLASS && !SkipPrintTypedef(typeSym)) {
        // The form indexes kTypedefWriters directly, so a value outside the table must stop here.
        if (type->form >= kFormCount) InternalError("GH", kGhTypedefForm);
        if (GetHppTypeNameSpecialSymKind(typeSym) & kTypedefExternallyDeclared) {
            SetInx(type, DefinedStatusOf(type));
        } else {
            kTypedefWriters[type->form](typeSym);
            // A writer that ended its own text, or wrote none, has set the flag. It is used up
            // here, so it cannot swallow the semicolon of the next declaration.
            if (gen.supressSemi) {
                gen.supressSemi = 0;
            } else {
                Format(";");
                NL();
            }
            NL();
            // A nested type asks IsAliasTypeSym; any other counts as an alias when its symbol's
            // name differs from that of the type's own symbol.
            bool alias = type->outerType ? IsAliasTypeSym(typeSym)
                                         : (type->typeSym && NameCmp(type->typeSym->name, typeSym->name) != 0);
            // The status belongs to the type, which an alias shares; setting it for the alias
            // would stop the type's own name from being declared. Interfaces are recorded as
            // INX_DEFINED even where DefinedStatusOf answers INX_DEFINED_CLASS.
            if (!alias)
                SetInx(type, DefinedStatusOf(type) == INX_DEFINED_CLASS && type->form != kFormInterface
                                 ? INX_DEFINED_CLASS
                                 : INX_DEFINED);
        }
    }
    gen.thisDeclSym = saved;
}

// Writes a using-declaration or a typedef without the semicolon, which the caller adds.
void PrintAliasType(const char* prefix, Symbol* alias) {
    TypeRecord* type = alias->type;
    char storage[256];
    StrBuf t;
    StrBufInitTemp(&t, &HeapAllocator, storage, sizeof storage);
    AppendTypeNameOrSig(&t, type, 0);
    RemovePointerIfInstance(&t, type);
    char nameStorage[256];
    StrBuf n;
    StrBufInitTemp(&n, &HeapAllocator, nameStorage, sizeof nameStorage);
    MakeCppQualName(&n, gen.thisUnit, alias);
    const char* last = std::strrchr(t.data, ':');
    Symbol* aliased = type->typeSym;
    bool nested =
        type->outerType || (aliased && aliased->type && aliased->type->outerType) || GetContainerType(alias) != nullptr;
    // A using-declaration brings in a name unchanged, so it fits only a qualified type with the
    // same last part: "Shapes::TPoint" for TPoint gives "using Shapes::TPoint", while TPlace needs
    // a typedef. Nested types and a non-empty prefix also take the typedef.
    if (last && !nested && std::strcmp(last + 1, n.data) == 0 && !prefix[0]) {
        Format("using %s", t.data);
    } else {
        char fullStorage[256];
        StrBuf full;
        StrBufInitTemp(&full, &HeapAllocator, fullStorage, sizeof fullStorage);
        TypeRecord* generic = GenericDefinitionOf(type, nullptr);
        // Classes and instances of generic classes are spelled through the type's symbol, all
        // other types through the type record.
        if ((type->form == kFormClass || (generic && generic->form == kFormClass)) && aliased) {
            GetFullQualName(&full, aliased, 0);
        } else {
            GetFullQualTypeName(&full, type, 0);
        }
        char suffix[256];
        Format("%stypedef %s %s%s", prefix, full.data, n.data, GetAlignAsOfSymSuffix(suffix, alias));
        printAlignedAttr(alias);
        printDeprecatedAttr(alias, false);
        StrBufFree(&full);
    }
    StrBufFree(&n);
    StrBufFree(&t);
}

// Code that knows only the hppDeclarationWriters table reaches these functions through it. The
// call just assigns pointers, so repeating it does no harm.
void InstallHppDeclarationWriters() {
    hppDeclarationWriters.forwardRefType = ForwardRefType;
    hppDeclarationWriters.printTypedef = PrintTypedef;
    hppDeclarationWriters.printDecl = PrintDecl;
    hppDeclarationWriters.printProcedure = printProcedure;
    hppDeclarationWriters.printParmNames = printParmNames;
    hppDeclarationWriters.hppGenFlags = HppGenFlagsOf;
}

}  // namespace hpp
