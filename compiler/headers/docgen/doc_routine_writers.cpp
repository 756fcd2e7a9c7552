// Routines and properties in the documentation file. The references an ancestor list makes
// carry no decorations: the members they name are described where they are declared.

#include "doc_routine_writers.h"

#include <cstring>

#include "doc_symbol_writers.h"
#include "doc_type_writers.h"
#include "doc_values.h"
#include "doc_words.h"
#include "managed_types.h"
#include "property_descriptor.h"
#include "routine_flags.h"
#include "standard_routine_queries.h"
#include "symbol.h"
#include "type_records.h"
#include "xml_attributes.h"
#include "xml_doc_state.h"
#include "xml_elements.h"
#include "xml_symbol_names.h"
#include "xml_text.h"

namespace {

// Routine flags of the routines the declaration parser keeps out of the documentation.
constexpr std::uint32_t kProcFlagsUndocumented = 0x200 | 0x400;
// The lowest 32-bit integer marks an index or default value that was not given; gs_Property then
// leaves out the attribute.
constexpr std::int32_t kPropNoValue = static_cast<std::int32_t>(0x80000000u);
// A parameter without this bit is documented as const.
constexpr std::uint8_t kParamAssignable = 0x02;
constexpr std::uint8_t kParamOutFlag = 0x80;

// The parameter walks stop at the first symbol that fails this test, null included, so other
// symbols that follow the parameters in the list are not taken for parameters.
bool DrIsParam(const Symbol* p) { return p && (p->kind == kSymValParam || p->kind == kSymVarParam); }

// A procedure's routine type may still name the void type as its result.
TypeRecord* DrResult(const TypeRecord* t) {
    // Null stands for "no result" in every case: no routine type, no result type or the void type.
    // Callers need to test only the pointer.
    TypeRecord* r = t ? t->proc.resultType : nullptr;
    return r && r->form != kFormUntyped ? r : nullptr;
}

// Tells events from ordinary properties, both for full elements and for references.
bool DrOfObject(const TypeRecord* t) {
    return t && t->form == kFormProcedure && (t->proc.routineFlags & kProcFlagOfObject);
}

// Default values are not held by the parameters but in a list of the routine type, matched by
// symbol; null means the parameter has none.
Symbol* DrDefaultOf(TypeRecord* routine, const Symbol* param) {
    for (DefaultParam* d = routine->proc.defaultParams; d; d = d->next)
        if (d->param == param) return d->constant;
    return nullptr;
}

void GenDefaultParm(std::FILE* file, Symbol* constant, TypeRecord* paramType) {
    PushTag(file, "value", nullptr);
    Indent(file);
    GenDefaultValueStr(file, constant, paramType);
    NewLine(file);
    PopTag(file);
}

// A parameter with a named type and no default is one self-closing element. An unnamed type or a
// default value needs content, so the element is opened, the type definition is written first and
// the value after it.
void GenParamDoc(std::FILE* file, Symbol* p, Symbol* defaultValue) {
    if (CompilerMadeName(p->name)) return;
    TypeRecord* t = p->type;
    Symbol* own = NamedTypeSym(t);
    // A negative size marks an open array, which gets no type attribute even when its type has a
    // name.
    bool openArray = t && t->form == kFormArray && t->size < 0;
    // An untyped parameter has no type record. It is not anonymous: its element simply carries no
    // type.
    bool anonymous = t && !own;
    // The const test comes first, so a by-reference parameter that may not be assigned is shown as
    // const and not as var or out. A plain value parameter gets no paramflags at all.
    if (!(p->flags & kParamAssignable))
        XmlAttrAdd("paramflags", "const");
    else if (p->kind == kSymVarParam)
        XmlAttrAdd("paramflags", (p->flags & kParamOutFlag) ? "out" : "var");
    if (own && !openArray)
        if (const char* name = GetUnqualSym(own)) XmlAttrAdd("type", name);
    XmlAttrAdd("name", p->name);
    if (!defaultValue && !anonymous) {
        GenNoCloseTag(file, "parameter", p);
        return;
    }
    PushTag(file, "parameter", p);
    if (anonymous) gs_Type(file, p, t);
    if (defaultValue) GenDefaultParm(file, defaultValue, t);
    PopTag(file);
}

void GenResultDoc(std::FILE* file, Symbol* routine, TypeRecord* result) {
    Symbol* own = result->typeSym;
    if (own) {
        // A result type with a compiler-made name produces no retval element.
        if (CompilerMadeName(own->name)) return;
        if (const char* name = GetUnqualSym(own)) XmlAttrAdd("type", name);
        GenNoCloseTag(file, "retval", own);
        return;
    }
    PushTag(file, "retval", nullptr);
    // No declaration names an anonymous result type: its element takes the routine's name.
    Symbol* savedSym = xmlDocState.thisSym;
    TypeRecord* savedType = xmlDocState.thisType;
    xmlDocState.thisSym = routine;
    xmlDocState.thisType = result;
    // Only pointers and dynamic arrays are spelled out; for other anonymous forms the retval
    // element stays without content.
    if (result->form == kFormPointer)
        GenPointerDefn(file, result);
    else if (result->form == kFormDynArray && result->dyn.arrayType)
        GenArrayDefn(file, result->dyn.arrayType);
    xmlDocState.thisSym = savedSym;
    xmlDocState.thisType = savedType;
    PopTag(file);
}

// May return a symbol that is not a parameter, or null, so callers check it with DrIsParam.
Symbol* DrFirstParam(TypeRecord* t, bool skipFirst) {
    Symbol* p = t->proc.params;
    if (skipFirst && p) p = p->next;
    return p;
}

// The result counts because retval is written inside the parameters element. A method whose only
// parameter is the skipped one and which returns nothing has no such element.
bool DrHasParamsElement(TypeRecord* t, bool skipFirst) { return DrIsParam(DrFirstParam(t, skipFirst)) || DrResult(t); }

// A routine's element: self-closing when it has no parameters and no result.
void DrRoutineElement(std::FILE* file, const char* element, Symbol* sym, bool skipFirst) {
    TypeRecord* t = DocRoutineType(sym);
    // GenParamsDoc makes the same test, but by then the tag would be open; the choice of a
    // self-closing element has to be made here.
    if (!t || !DrHasParamsElement(t, skipFirst)) {
        GenNoCloseTag(file, element, sym);
        return;
    }
    PushTag(file, element, sym);
    GenParamsDoc(file, sym, skipFirst);
    PopTag(file);
}

void DrCtorDtor(std::FILE* file, Symbol* sym, const char* element) {
    GenSymbolLoc(sym);
    XmlAttrAdd("visibility", GetSymVisibility(sym));
    XmlAttrAdd("name", GetFuncName(sym).c_str());
    // The first parameter is skipped without looking at the routine's flags, unlike in gs_Method.
    DrRoutineElement(file, element, sym, true);
}

}  // namespace

std::string GetFuncName(const Symbol* sym) {
    const char* name = GetUnqualSym(sym);
    if (!name) return {};
    // "&op_Addition" becomes "operator Addition".
    if (std::strncmp(name, "&op_", 4) == 0) return std::string("operator ") + (name + 4);
    return name;
}

bool GenParamsDoc(std::FILE* file, Symbol* sym, bool skipFirst) {
    TypeRecord* t = DocRoutineType(sym);
    if (!t || !DrHasParamsElement(t, skipFirst)) return false;
    PushTag(file, "parameters", nullptr);
    for (Symbol* p = DrFirstParam(t, skipFirst); DrIsParam(p); p = p->next) GenParamDoc(file, p, DrDefaultOf(t, p));
    // The result follows the last parameter, in the same element.
    if (TypeRecord* result = DrResult(t)) GenResultDoc(file, sym, result);
    PopTag(file);
    return true;
}

// A null hint means a declared routine, whose location is written. Any other hint, even an empty
// one, means a standard routine: it gets no location, and the hint is written only when it has
// text.
void GenProcDoc(std::FILE* file, Symbol* sym, bool skipFirst, const char* hint) {
    TypeRecord* t = DocRoutineType(sym);
    if (!hint) GenSymbolLoc(sym);
    if (t)
        if (const char* conv = GetCallConv(t->proc.callConv)) XmlAttrAdd("callconv", conv);
    std::string flags = GetProcFlags(sym);
    if (!flags.empty()) XmlAttrAdd("procflags", flags.c_str());
    XmlAttrAdd("visibility", GetSymVisibility(sym));
    if (hint && hint[0]) XmlAttrAdd("stdprocHint", hint);
    XmlAttrAdd("name", GetFuncName(sym).c_str());
    // With no routine type there is no result either, so the element is a procedure.
    DrRoutineElement(file, DrResult(t) ? "function" : "procedure", sym, skipFirst);
}

void gs_Proc(std::FILE* file, Symbol* sym) {
    TypeRecord* t = DocRoutineType(sym);
    // These routines must be turned away before any attribute is added, since a pending attribute
    // would end up on the next element written.
    if (!t || (t->proc.routineFlags & kProcFlagsUndocumented) || std::strchr(sym->name, '.') || t->gen.typeParams)
        return;
    GenProcDoc(file, sym, false, nullptr);
}

void gs_StdProc(std::FILE* file, Symbol* sym) {
    if (std::strchr(sym->name, '.') || !DocRoutineType(sym)) return;
    const char* hint = GetStdProcTypeText(sym);
    // The empty string replaces null so that GenProcDoc still treats the routine as a standard
    // one.
    GenProcDoc(file, sym, false, hint ? hint : "");
}

void gs_Method(std::FILE* file, Symbol* sym) {
    TypeRecord* t = DocRoutineType(sym);
    // Only a method that has a Self parameter loses its first one; for others the first parameter
    // is a real one and is kept.
    GenProcDoc(file, sym, t && (t->proc.routineFlags & kProcFlagHasSelf), nullptr);
}

void gs_Ctor(std::FILE* file, Symbol* sym) { DrCtorDtor(file, sym, "constructor"); }
void gs_Dtor(std::FILE* file, Symbol* sym) { DrCtorDtor(file, sym, "destructor"); }

void gs_Property(std::FILE* file, Symbol* sym) {
    TypeRecord* owner = xmlDocState.thisType;
    Symbol* accessors[kPropAccessorPlaces] = {};
    // Inside a type, the property is consolidated to get its effective type and accessors. If that
    // type differs from the declared one, the property is marked as hoisted. Without an owner the
    // declared type is used and all accessors stay null.
    TypeRecord* effective = owner ? ConsolidateProperty(owner, sym, accessors) : sym->type;
    bool dispatch = owner && owner->form == kFormInterface && (owner->st.intf.intfFlags & kIntfDispinterface);
    PropDesc* desc = PropDescOf(sym);
    GenSymbolLoc(sym);
    if (effective != sym->type) XmlAttrAdd("hoisted", "true");
    // Properties of a dispinterface get neither index nor default.
    if (!dispatch && desc) {
        if (desc->index != kPropNoValue) XmlAttrAddInt("index", desc->index);
        if (desc->defaultValue != kPropNoValue) XmlAttrAddInt("default", desc->defaultValue);
    }
    // XmlAttrAdd puts each in front: index is added before default so that default comes first.
    TypeRecord* valueType = effective;
    // The type of an indexed property is a routine type, so the attribute names its result, the
    // type of an element.
    if (valueType && valueType->form == kFormProcedure && DrResult(valueType)) valueType = DrResult(valueType);
    if (Symbol* own = NamedTypeSym(valueType))
        if (const char* name = GetUnqualSym(own)) XmlAttrAdd("type", name);
    if (const char* stored = GetUnqualSym(accessors[kPropStored])) XmlAttrAdd("stored", stored);
    // Places 4 and 3 of the accessors, when filled, take precedence over the plain write and read
    // places.
    if (const char* write = GetUnqualSym(accessors[4] ? accessors[4] : accessors[kPropWrite]))
        XmlAttrAdd("write", write);
    if (const char* read = GetUnqualSym(accessors[3] ? accessors[3] : accessors[kPropRead])) XmlAttrAdd("read", read);
    XmlAttrAdd("visibility", GetSymVisibility(sym));
    std::string name = GetUnqualSym(sym) ? GetUnqualSym(sym) : "";
    // A size of 0 tells the routine type of an indexed property from a procedural type. The
    // indexes become part of the name without their types: an Items property with a const A and a
    // plain B is named "Items[const A][B]".
    if (effective && effective->form == kFormProcedure && effective->size == 0) {
        for (Symbol* p = effective->proc.params; DrIsParam(p); p = p->next) {
            name += '[';
            if (p->kind == kSymValParam && !(p->flags & kParamAssignable)) name += "const ";
            name += p->name;
            name += ']';
        }
    }
    XmlAttrAdd("name", name.c_str());
    GenNoCloseTag(file, DrOfObject(effective) ? "event" : "property", sym);
}

void gs_MethodRef(std::FILE* file, Symbol* sym) {
    TypeRecord* t = DocRoutineType(sym);
    // Only plain methods are left out when generated; a generated constructor or destructor is
    // still referenced.
    if (sym->kind == kSymMethod && t && (t->proc.routineFlags & kProcFlagGenerated)) return;
    std::string flags = GetProcFlags(sym);
    if (!flags.empty()) XmlAttrAdd("procflags", flags.c_str());
    XmlAttrAdd("visibility", GetSymVisibility(sym));
    XmlAttrAdd("name", GetFuncName(sym).c_str());
    GenNoCloseTag(file, "methodref", nullptr);
}

void gs_PropertyRef(std::FILE* file, Symbol* sym) {
    XmlAttrAdd("visibility", GetSymVisibility(sym));
    if (const char* name = GetUnqualSym(sym)) XmlAttrAdd("name", name);
    // The property's own declared type decides here, not the consolidated one, so a property
    // without a type of its own is a propertyref.
    GenNoCloseTag(file, DrOfObject(sym->type) ? "eventref" : "propertyref", nullptr);
}
