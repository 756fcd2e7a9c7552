// Symbols in the documentation file: the kind tables, locations, member lists and data symbols.

#include "doc_symbol_writers.h"

#include <cstring>

#include "declaration_locations.h"
#include "diagnostics.h"
#include "doc_routine_writers.h"
#include "doc_type_writers.h"
#include "doc_values.h"
#include "doc_words.h"
#include "symbol.h"
#include "symbol_names.h"
#include "type_records.h"
#include "xml_attributes.h"
#include "xml_doc_state.h"
#include "xml_elements.h"
#include "xml_symbol_names.h"
#include "xml_text.h"

// GenFieldList raises this at the first variant field and gs_Field reads it for each member it
// writes.
std::int32_t inVariantFields = 0;

namespace {

using SymWriter = void (*)(std::FILE*, Symbol*);

// Has the same effect as a null entry: the symbol is not written.
void gs_None(std::FILE*, Symbol*) {}

// gs_Type takes the type apart from the symbol, because fields and parameters pass their own
// symbol with an unnamed type.
void gs_TypeSym(std::FILE* file, Symbol* sym) { gs_Type(file, sym, sym->type); }

// Class-variable members marked as constants.
constexpr std::uint8_t kClassVarConst = 0x04;
// Typed constants the program may assign.
constexpr std::uint8_t kTypedConstAssignable = 0x02;

// Indexed by symbol kind, so the position of each entry must match the number of its kind. Entries
// 25 to 31 are not listed and are therefore null.
const SymWriter gensym[32] = {
    gs_Var,          // 0 variable
    gs_None,         // 1 value parameter
    gs_None,         // 2 variable parameter
    nullptr,         // 3 result
    gs_None,         // 4 absolute variable
    gs_ThreadVar,    // 5 threadvar
    gs_Var,          // 6 class-variable storage
    gs_Const,        // 7 constant
    nullptr,         // 8 VMT
    gs_StructConst,  // 9 typed constant
    gs_Proc,         // 10 routine
    nullptr,         // 11 forward routine
    nullptr,         // 12 external routine
    gs_StdProc,      // 13 standard routine
    gs_Field,        // 14 field
    gs_Field,        // 15 class-variable member
    gs_Method,       // 16 method
    gs_Ctor,         // 17 constructor
    gs_Dtor,         // 18 destructor
    gs_Property,     // 19 property
    gs_TypeSym,      // 20 type
    nullptr,         // 21 label
    nullptr,         // 22 unit
    gs_Const,        // 23 resourcestring
    gs_None,         // 24 overload set
};

// Indexed like gensym. Only routines, methods, constructors, destructors and properties have a
// reference form, so inherited fields, types and constants leave no trace in an ancestor list.
const SymWriter gensymref[32] = {
    nullptr,        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    gs_MethodRef,  // 10 routine
    nullptr,        nullptr,
    gs_MethodRef,  // 13 standard routine
    nullptr,        nullptr,
    gs_MethodRef,    // 16 method
    gs_MethodRef,    // 17 constructor
    gs_MethodRef,    // 18 destructor
    gs_PropertyRef,  // 19 property
};

// The name of a type to write as a type attribute: its own symbol's, null for an anonymous type.
const char* DsTypeName(TypeRecord* t) { return GetUnqualSym(NamedTypeSym(t)); }

bool DsIsGenericType(TypeRecord* t) {
    // The form is tested first, because the generic information may be read only in the forms that
    // have it.
    return t->form == kFormInstantiated || (FormHasGenericInfo(t->form) && t->gen.typeParams);
}

}  // namespace

void GenSymbolLoc(Symbol* sym) {
    if (!sym) return;
    SourceLoc loc{};
    GetMessageLocAtDeclSym(&loc, sym);
    // The line is added first so that file stands in front of it in the element.
    if (loc.line > 0) XmlAttrAddInt("line", loc.line);
    if (loc.fileName && loc.fileName[0]) XmlAttrAdd("file", loc.fileName);
}

void GenSymbol(std::FILE* file, Symbol* sym) {
    // The bound is the size of the table; a kind beyond it is ignored like one without a writer.
    SymWriter writer = sym->kind < 32 ? gensym[sym->kind] : nullptr;
    if (!writer) return;
    char first = sym->name[0];
    // Names that begin with these characters are not documented, neither at unit level nor among
    // members, since GenFieldList comes through here as well.
    if (first == '.' || first == '@' || first == '$') return;
    // Generic types and their instances are left out, and so is a type symbol that has no type.
    if (sym->kind == kSymType && (!sym->type || DsIsGenericType(sym->type))) return;
    writer(file, sym);
}

void GenSymbolRef(std::FILE* file, Symbol* sym) {
    // The name and generic tests of GenSymbol are not applied to references.
    SymWriter writer = sym->kind < 32 ? gensymref[sym->kind] : nullptr;
    if (writer) writer(file, sym);
}

void GenFieldList(std::FILE* file, Symbol* first, int, Symbol* variantStart) {
    // Writing a member can write an unnamed type with a member list of its own, so both flags are
    // saved, set afresh for this list and put back for the outer one.
    bool savedMembers = writingMembers;
    std::int32_t savedVariant = inVariantFields;
    writingMembers = true;
    inVariantFields = 0;
    for (Symbol* m = first; m; m = m->next) {
        // Once set, the flag holds to the end of the list. A null variantStart never matches, so
        // no field is marked.
        if (m == variantStart) inVariantFields = 1;
        GenSymbol(file, m);
    }
    inVariantFields = savedVariant;
    writingMembers = savedMembers;
}

// Two parameters give "procedure(A: Integer; B: Boolean)", and a routine without any gets no
// parentheses. Only a function's text ends with a semicolon.
std::string getProcedureName(TypeRecord* t) {
    TypeRecord* result = t->proc.resultType && t->proc.resultType->form != kFormUntyped ? t->proc.resultType : nullptr;
    std::string text = result ? "function" : "procedure";
    bool firstParam = true;
    for (Symbol* p = t->proc.params; p && (p->kind == kSymValParam || p->kind == kSymVarParam); p = p->next) {
        text += firstParam ? "(" : "; ";
        firstParam = false;
        text += SymFullName(p);
        text += ": ";
        if (const char* type = p->type ? GetTypeName(p->type) : nullptr) text += type;
    }
    if (!firstParam) text += ')';
    if (result) {
        text += ": ";
        if (const char* type = GetTypeName(result)) text += type;
        text += ';';
    }
    return text;
}

void gs_Field(std::FILE* file, Symbol* sym) {
    bool member = writingMembers;
    const char* element = "field";
    const char* varflags = nullptr;
    if (sym->kind == kSymClassVar) {
        // A class variable marked as constant becomes a const element and carries no varflags.
        if (sym->flags & kClassVarConst)
            element = "const";
        else
            varflags = "class";
    } else if (sym->kind == kSymThreadVar) {
        varflags = "threadvar";
        // Outside a member list a threadvar is documented as a variable of the unit.
        if (!member) element = "variable";
    }
    TypeRecord* t = sym->type;
    const char* typeName = DsTypeName(t);
    GenSymbolLoc(sym);
    // The symbol's value is an offset only for real fields, so class variables and threadvars get
    // neither offset nor size.
    if (sym->kind == kSymField) {
        XmlAttrAddInt("offset", static_cast<std::int32_t>(sym->value));
        XmlAttrAddInt("size", t ? t->size : 0);
    }
    if (varflags) XmlAttrAdd("varflags", varflags);
    if (member && inVariantFields) XmlAttrAdd("variant", "true");
    XmlAttrAddContainedSymbolVisibility(sym);
    if (typeName) XmlAttrAdd("type", typeName);
    if (const char* name = GetUnqualSym(sym)) XmlAttrAdd("name", name);
    // An unnamed type is defined inside the element; a named one needs only the attribute, and a
    // missing one leaves nothing to define.
    if (typeName || !t) {
        GenNoCloseTag(file, element, sym);
        return;
    }
    PushTag(file, element, sym);
    gs_Type(file, sym, t);
    PopTag(file);
}

void gs_ThreadVar(std::FILE* file, Symbol* sym) {
    // At unit level only the unit's own threadvars; a class's are written among its members.
    if (!writingMembers && xmlDocState.thisType) return;
    gs_Field(file, sym);
}

void gs_Var(std::FILE* file, Symbol* sym) {
    // The storage of a class variable belongs to its class, where the member describes it.
    if (sym->kind == kSymClassVarStorage) return;
    TypeRecord* t = sym->type;
    // An unnamed array needs an element with content. Other variables fit in one self-closing
    // element: a named type is given by its name and an unnamed routine type by its spelling.
    if (t && t->form == kFormArray && !NamedTypeSym(t)) {
        GenSymbolLoc(sym);
        XmlAttrAddContainedSymbolVisibility(sym);
        if (const char* name = GetUnqualSym(sym)) XmlAttrAdd("name", name);
        PushTag(file, "variable", sym);
        // The array is written for its own, compiler-made symbol, which gives it no name.
        Symbol* savedSym = xmlDocState.thisSym;
        TypeRecord* savedType = xmlDocState.thisType;
        xmlDocState.thisSym = t->typeSym;
        xmlDocState.thisType = t;
        GenArrayDefn(file, t);
        xmlDocState.thisSym = savedSym;
        xmlDocState.thisType = savedType;
        PopTag(file);
        return;
    }
    // typeName may point into this string, so it has to live until the attribute is added.
    std::string routineText;
    const char* typeName = DsTypeName(t);
    if (!typeName && t && t->form == kFormProcedure) {
        routineText = getProcedureName(t);
        typeName = routineText.c_str();
    }
    GenSymbolLoc(sym);
    XmlAttrAddContainedSymbolVisibility(sym);
    if (typeName) XmlAttrAdd("type", typeName);
    if (const char* name = GetUnqualSym(sym)) XmlAttrAdd("name", name);
    GenNoCloseTag(file, "variable", sym);
}

void gs_StructConst(std::FILE* file, Symbol* sym) {
    // A typed constant the program may assign behaves like a variable and is documented as one.
    if (sym->flags & kTypedConstAssignable) {
        gs_Var(file, sym);
        return;
    }
    // Read-only class members are passed over here; gs_Field writes constant class variables from
    // the member list.
    if (sym->memberFlags & kMemberClass) return;
    gs_Const(file, sym);
}

namespace {

// An enumeration's own constants are written as the elements of its type.
bool DsIsEnumLiteral(const Symbol* sym) {
    TypeRecord* t = sym->type;
    if (sym->kind != kSymConst || !t || t->form != kFormEnum) return false;
    // A subrange of an enumeration has no literals of its own, so the search goes to its base
    // type.
    TypeRecord* base = t->ord.baseType ? t->ord.baseType : t;
    for (Symbol* c = base->ord.firstLiteral; c && c->kind == kSymConst; c = c->next)
        if (c == sym) return true;
    return false;
}

}  // namespace

void gs_Const(std::FILE* file, Symbol* sym) {
    if (writingMembers && (sym->flags & kSymFlagInterface)) return;
    if (DsIsEnumLiteral(sym)) return;
    bool typed = sym->kind == kSymTypedConst;
    TypeRecord* t = sym->type;
    const char* typeName = DsTypeName(t);
    // An unnamed type falls back to its general type name, but an empty name or one that begins
    // with a dot is not worth showing and is dropped.
    if (!typeName && t) typeName = GetTypeName(t);
    if (typeName && (typeName[0] == '\0' || typeName[0] == '.')) typeName = nullptr;
    GenSymbolLoc(sym);
    if (typed) {
        XmlAttrAdd("visibility", GetSymVisibility(sym));
        if (typeName) XmlAttrAdd("type", typeName);
    } else {
        if (sym->kind == kSymResString) XmlAttrAdd("resourcestring", "true");
        if (typeName) XmlAttrAdd("type", typeName);
        XmlAttrAddContainedSymbolVisibility(sym);
    }
    if (const char* name = GetUnqualSym(sym)) XmlAttrAdd("name", name);
    if (typed) {
        // A typed constant is listed with its type but without its value.
        GenNoCloseTag(file, "const", sym);
        return;
    }
    // A resource string refers to the hidden constant that holds its text.
    Symbol* holder = sym;
    // The value of a resource string holds the address of that constant's symbol. When it is zero,
    // the next symbol in the list is taken; if there is none, the value element is written without
    // text.
    if (sym->kind == kSymResString)
        holder = sym->value ? reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(sym->value)) : sym->next;
    PushTag(file, "const", sym);
    PushTag(file, "value", nullptr);
    Indent(file);
    if (holder) GenDefaultValueStr(file, holder);
    NewLine(file);
    PopTag(file);
    PopTag(file);
}
