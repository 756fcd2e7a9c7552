// Types in the documentation file, one writer per type form.

#include "doc_type_writers.h"

#include <cstring>

#include "cref_identifiers.h"
#include "diagnostics.h"
#include "doc_symbol_writers.h"
#include "doc_words.h"
#include "managed_types.h"
#include "method_lists.h"
#include "method_ref_interfaces.h"
#include "string_buffers.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"
#include "variant_parts.h"
#include "xml_attributes.h"
#include "xml_doc_state.h"
#include "xml_elements.h"
#include "xml_symbol_names.h"

namespace {

using TypeWriter = void (*)(std::FILE*, TypeRecord*);

// The bits every packed record's alignment information carries.
constexpr std::uint8_t kAlignPacked = 0xA0;

// The documented name comes from the declaration being written, xmlDocState.thisSym, and not from
// the type's own symbol. It can be null, which is why DtAddName tests it and GenInstanceDefn
// checks it first.
const char* DtName() { return GetUnqualSym(xmlDocState.thisSym); }

void DtAddName() {
    if (const char* name = DtName()) XmlAttrAdd("name", name);
}

// An array written for a compiler-made symbol renames nothing.
void DtAddAlias(TypeRecord* t) {
    if (xmlDocState.thisSym) XmlAttrAddAliasName(t);
}

// GenArrayDefn can be called directly, without the thisSym check GenTypeDefn makes, so a missing
// declaration must simply leave the visibility out.
void DtAddVisibility() {
    if (xmlDocState.thisSym) XmlAttrAddContainedSymbolVisibility(xmlDocState.thisSym);
}

// One "type" element for a simple type, located (unless told otherwise) and decorated at the
// type's own symbol.
void DtSimple(std::FILE* file, TypeRecord* t, const char* word, bool located) {
    if (located) GenSymbolLoc(t->typeSym);
    XmlAttrAdd("type", word);
    DtAddName();
    GenNoCloseTag(file, "type", t->typeSym);
}

// Procedure, file, text file, type parameter and constructed generic forms come here and get no
// element.
void gt_NONE(std::FILE*, TypeRecord*) {}
void gt_SIMPLE(std::FILE* file, TypeRecord* t) { DtSimple(file, t, SimpleTypeWord(t), true); }
void gt_UNLOCATED(std::FILE* file, TypeRecord* t) { DtSimple(file, t, SimpleTypeWord(t), false); }

void gt_INT(std::FILE* file, TypeRecord* t) {
    const char* word = IntegerTypeWord(t, xmlDocState.thisSym);
    // This test comes before the first attribute is added: an integer type with no word writes no
    // element, so no attribute may be left waiting for one.
    if (!word) return;
    GenSymbolLoc(t->typeSym);
    XmlAttrAddInt("hiBound", static_cast<std::int32_t>(t->ord.high));
    XmlAttrAddInt("loBound", static_cast<std::int32_t>(t->ord.low));
    XmlAttrAdd("type", word);
    DtAddName();
    GenNoCloseTag(file, "type", t->typeSym);
}

// Literals hang off the base enumeration, so a subrange walks its base's list and picks its own
// part. With red=0, green=1, blue=2 and the subrange green..blue, low is 1, high is 2 and wanted
// is 2: red is skipped because 0 < 1, then green and blue are written and the count ends the loop.
void GenEnumDefn(std::FILE* file, TypeRecord* t) {
    TypeRecord* base = t->ord.baseType ? t->ord.baseType : t;
    GenSymbolLoc(xmlDocState.thisSym);
    XmlAttrAddAliasName(base);
    DtAddVisibility();
    DtAddName();
    PushTag(file, "enum", t->typeSym);
    std::int64_t wanted = t->ord.high - t->ord.low + 1;
    std::int64_t written = 0;
    bool started = false;
    for (Symbol* c = base->ord.firstLiteral; c && c->kind == kSymConst && written < wanted; c = c->next) {
        // The literals share their chain with whatever constants follow them. A constant of
        // another type therefore marks the end of the enumeration.
        if (c->type != base && c->type != t) break;
        std::int64_t value = static_cast<std::int32_t>(c->value);
        if (!started && value < t->ord.low) continue;
        started = true;
        GenSymbolLoc(c);
        XmlAttrAdd("name", c->name);
        XmlAttrAddInt("value", static_cast<std::int32_t>(value));
        GenNoCloseTag(file, "element", c);
        ++written;
    }
    PopTag(file);
}

// A set over an enumeration, or over a subrange of one, lists the literals it can hold as child
// elements. A set over another element type becomes a single element without children that just
// names that type.
void GenSetDefn(std::FILE* file, TypeRecord* t) {
    TypeRecord* element = t->set.elementType;
    if (element && element->form == kFormEnum) {
        // An element type with a compiler-made name gets no type attribute, since a reader could
        // not look that name up. The literals listed below still describe it.
        if (element->typeSym && !CompilerMadeName(element->typeSym->name)) XmlAttrAdd("type", element->typeSym->name);
        XmlAttrAddAliasName(t);
        DtAddVisibility();
        DtAddName();
        PushTag(file, "set", t->typeSym);
        TypeRecord* base = element->ord.baseType ? element->ord.baseType : element;
        for (Symbol* c = base->ord.firstLiteral; c && c->kind == kSymConst; c = c->next) {
            if (c->type != base && c->type != element) break;
            std::int64_t value = static_cast<std::int32_t>(c->value);
            // Literals outside the element type's range are passed over without ending the walk.
            // For a range of 1..2 over literals valued 0 to 3, the two middle ones are written.
            if (value < element->ord.low || value > element->ord.high) continue;
            XmlAttrAdd("name", c->name);
            GenNoCloseTag(file, "element", nullptr);
        }
        PopTag(file);
        return;
    }
    XmlAttrAddTypeName(element, "type");
    XmlAttrAddAliasName(t);
    DtAddName();
    GenNoCloseTag(file, "set", t->typeSym);
}

// A dynamic array has a record of its own that points to an array record. It is written from that
// second record and so appears as an ordinary array element.
void gt_DYNARRAY(std::FILE* file, TypeRecord* t) {
    if (t->dyn.arrayType) GenArrayDefn(file, t->dyn.arrayType);
}

void GenInterfaceList(std::FILE* file, TypeRecord* t) {
    // Returning here keeps an empty interfaces element out of the file for types that implement
    // none.
    if (!t->st.interfaces) return;
    PushTag(file, "interfaces", nullptr);
    for (InterfaceEntry* e = t->st.interfaces; e; e = e->next) {
        Symbol* own = e->interfaceType ? e->interfaceType->typeSym : nullptr;
        // An entry whose type has no symbol still produces an implements element, just without a
        // name.
        if (own) XmlAttrAdd("name", own->name);
        GenNoCloseTag(file, "implements", nullptr);
    }
    PopTag(file);
}

void GenAncestorMemberRefs(std::FILE* file, TypeRecord* t) {
    for (Symbol* m = t->st.members; m; m = m->next) GenSymbolRef(file, m);
}

// Each level writes its parent before closing its own tag, so the chain nests. For TC derived from
// TB derived from TA, the ancestor element of TB contains that of TA.
void GenAncestorChain(std::FILE* file, TypeRecord* t) {
    // An instantiated generic stands for its resolved type. One that is still unresolved keeps its
    // form and ends in the internal error below.
    if (t->form == kFormInstantiated && t->inst.resolved) t = t->inst.resolved;
    if (t->form != kFormClass && t->form != kFormObject && t->form != kFormHelper) InternalError("DO", kDoAncestorForm);
    Symbol* own = t->typeSym;
    if (UnitRecord* home = own ? FindHomeUnit(own) : nullptr) XmlAttrAdd("namespace", DocUnitName(home));
    if (own) XmlAttrAdd("name", own->name);
    PushTag(file, "ancestor", nullptr);
    GenInterfaceList(file, t);
    // With writingMembers set, visibility words come from the member codes. The old value is
    // restored rather than cleared, because the chain may itself be written from inside another
    // type's member list.
    bool saved = writingMembers;
    writingMembers = true;
    GenAncestorMemberRefs(file, t);
    writingMembers = saved;
    if (t->st.ancestor) GenAncestorChain(file, t->st.ancestor);
    PopTag(file);
}

// Inherited members would repeat their comments in every descendant: the chain carries none.
void GenAncestorList(std::FILE* file, TypeRecord* t) {
    std::int32_t saved = xmlDocState.devNotesEnabled;
    xmlDocState.devNotesEnabled = 0;
    GenAncestorChain(file, t);
    xmlDocState.devNotesEnabled = saved;
}

void DtMembers(std::FILE* file, TypeRecord* t) {
    if (!t->st.members) return;
    PushTag(file, "members", nullptr);
    GenFieldList(file, t->st.members, 0, nullptr);
    PopTag(file);
}

void GenInterfaceDefn(std::FILE* file, TypeRecord* t) {
    // For an instantiated interface the method-reference mark is read from its generic type, not
    // from the instance. If there is no generic type, it is written as a plain interface.
    TypeRecord* marked = t->form == kFormInstantiated ? t->gen.genericType : t;
    bool anonymous = marked && (marked->st.intf.intfFlags & kIntfFlagMethodRef);
    GenSymbolLoc(t->typeSym);
    if (t->st.intf.intfFlags & kIntfDispinterface) XmlAttrAdd("dispatch", "true");
    if (!anonymous) {
        if (t->st.ancestor) XmlAttrAddTypeName(t->st.ancestor, "ancestor");
        bool hasGuid = false;
        // A GUID of sixteen zero bytes means the interface has none, and the attribute is left
        // out.
        for (std::uint8_t b : t->st.intf.guid) hasGuid = hasGuid || b != 0;
        char guid[40];
        if (hasGuid && GuidToStr(t->st.intf.guid, guid, static_cast<std::int32_t>(sizeof guid)) > 0)
            XmlAttrAdd("GUID", guid);
    }
    XmlAttrAddAliasName(t);
    DtAddVisibility();
    DtAddName();
    PushTag(file, anonymous ? "anonMethod" : "interface", t->typeSym);
    // Interface members go directly under the element, unlike those of classes, helpers and
    // objects, which DtMembers wraps in a members element.
    GenFieldList(file, t->st.members, 0, nullptr);
    PopTag(file);
}

void GenInstanceDefn(std::FILE* file, TypeRecord* t) {
    const char* name = DtName();
    // Classes without a name, or with a name that starts with a dot or contains '@', are not
    // documented. Leaving before any attribute is added keeps the next element clean of them.
    if (!name || name[0] == '.' || std::strchr(name, '@')) return;
    GenSymbolLoc(t->typeSym);
    XmlAttrAddAliasName(t);
    DtAddVisibility();
    if (t->st.cls.classFlags & kClassFlagSealed) XmlAttrAdd("sealed", "true");
    XmlAttrAdd("name", name);
    PushTag(file, "class", t->typeSym);
    if (t->st.ancestor) GenAncestorList(file, t->st.ancestor);
    GenInterfaceList(file, t);
    DtMembers(file, t);
    PopTag(file);
}

void GenHelperDefn(std::FILE* file, TypeRecord* t) {
    GenSymbolLoc(t->typeSym);
    XmlAttrAddTypeName(t->st.cls.extendedType, "for");
    XmlAttrAddAliasName(t);
    DtAddName();
    PushTag(file, "helper", t->typeSym);
    DtMembers(file, t);
    PopTag(file);
}

void GenClassRefDefn(std::FILE* file, TypeRecord* t) {
    GenSymbolLoc(t->typeSym);
    // The ref attribute holds the class's own symbol name and is dropped when the class type has
    // no symbol.
    Symbol* target = t->ref.classType ? t->ref.classType->typeSym : nullptr;
    if (target) XmlAttrAdd("ref", target->name);
    XmlAttrAddAliasName(t);
    // Here the name is taken from the type's own symbol, where the other writers use the
    // declaration being written.
    if (const char* name = GetUnqualSym(t->typeSym)) XmlAttrAdd("name", name);
    GenNoCloseTag(file, "classref", t->typeSym);
}

// The first member of the case part: its tag field, else the first field of its first branch.
Symbol* DtVariantStart(TypeRecord* t) {
    // The loop below runs to the end of the label list because the first branch is its last entry.
    VariantLabel* first = RecordLabels(t);
    if (!first) return nullptr;
    while (first->next) first = first->next;
    if (first->tagField) return first->tagField;
    // Without a tag field the case part starts right after the last fixed field. In a record with
    // fields A and B and then a branch holding C, membersBefore is B, so the result is C. With no
    // fixed fields it is null and the record's first member is the start.
    return first->membersBefore ? first->membersBefore->next : t->st.members;
}

void GenRecordDefn(std::FILE* file, TypeRecord* t) {
    GenSymbolLoc(xmlDocState.thisSym);
    // Both bits of the mask must be set. Alignment information of 0x80 alone gives 0x80, not 0xA0,
    // and the record is not marked as packed.
    if ((GetAlignInfo(t) & kAlignPacked) == kAlignPacked) XmlAttrAdd("packed", "true");
    XmlAttrAddInt("size", t->size);
    XmlAttrAddAliasName(t);
    DtAddVisibility();
    DtAddName();
    PushTag(file, "struct", t->typeSym);
    // The variant start tells GenFieldList where the case part begins. It is null for a record
    // without one.
    GenFieldList(file, t->st.members, 0, DtVariantStart(t));
    PopTag(file);
}

void GenObjectDefn(std::FILE* file, TypeRecord* t) {
    XmlAttrAddAliasName(t);
    DtAddName();
    PushTag(file, "object", t->typeSym);
    if (t->st.ancestor) GenAncestorList(file, t->st.ancestor);
    DtMembers(file, t);
    PopTag(file);
}

// The form number is the index, so the order here must follow the kForm constants. The slots after
// 27 are null, and the kFormCount test in GenTypeDefn is what stops them from being called.
const TypeWriter genType[32] = {
    gt_SIMPLE,         // 0 void
    gt_SIMPLE,         // 1 Boolean
    gt_SIMPLE,         // 2 AnsiChar
    gt_SIMPLE,         // 3 WideChar
    GenEnumDefn,       // 4 enumeration
    gt_INT,            // 5 integer
    GenPointerDefn,    // 6 pointer
    gt_DYNARRAY,       // 7 dynamic array
    GenInstanceDefn,   // 8 class
    GenClassRefDefn,   // 9 class reference
    gt_NONE,           // 10 procedure
    gt_SIMPLE,         // 11 Int64
    gt_SIMPLE,         // 12 real
    GenSetDefn,        // 13 set
    gt_UNLOCATED,      // 14 ShortString
    gt_SIMPLE,         // 15 AnsiString
    gt_SIMPLE,         // 16 WideString
    gt_SIMPLE,         // 17 UnicodeString
    GenInterfaceDefn,  // 18 interface
    GenArrayDefn,      // 19 array
    GenRecordDefn,     // 20 record
    GenObjectDefn,     // 21 object
    gt_UNLOCATED,      // 22 Variant
    gt_NONE,           // 23 file
    gt_NONE,           // 24 text file
    GenHelperDefn,     // 25 helper
    gt_NONE,           // 26 type parameter
    gt_NONE,           // 27 constructed generic
};

}  // namespace

// Every form not excluded here answers true, including simple ones such as Boolean.
bool FormHasGenericInfo(std::uint8_t form) {
    return form != kFormReal && form != kFormSet && form != kFormVariant && form != kFormTypeParam;
}

void GenPointerDefn(std::FILE* file, TypeRecord* t) {
    XmlAttrAdd("indircnt", "1");
    TypeRecord* base = t->ptr.baseType;
    // A pointer with no base type, or with an untyped one, is documented as the plain Pointer
    // type.
    if (!base || base->form == kFormUntyped)
        XmlAttrAdd("type", "Pointer");
    else
        XmlAttrAddTypeName(base, "type");
    XmlAttrAddAliasName(t);
    DtAddName();
    GenNoCloseTag(file, "pointer", t->typeSym);
}

void GenArrayDefn(std::FILE* file, TypeRecord* t) {
    TypeRecord* index = t->arr.indexType;
    // Bounds are written just for real array records with a Boolean or integer index. An array
    // indexed by an enumeration or a character type gets none.
    if (t->size >= 0 && t->form == kFormArray && index &&
        (index->form == kFormBoolean || index->form == kFormInteger)) {
        XmlAttrAddInt("high", static_cast<std::int32_t>(index->ord.high));
        XmlAttrAddInt("low", static_cast<std::int32_t>(index->ord.low));
    }
    DtAddAlias(t);
    DtAddVisibility();
    DtAddName();
    PushTag(file, "array", t->typeSym);
    TypeRecord* element = t->arr.elementType;
    if (element && element->form == kFormArray) {
        // An array of arrays nests one array element in another. For array[0..1] of array[2..5] of
        // Byte, the outer one has bounds 0 and 1, the inner one 2 and 5, and the inner one holds
        // the element. Both carry the same declared name, as thisSym does not change.
        GenArrayDefn(file, element);
    } else {
        XmlAttrAddTypeName(element, "type");
        GenNoCloseTag(file, "element", t->typeSym);
    }
    PopTag(file);
}

void GenTypeDefn(std::FILE* file, TypeRecord* type) {
    // The writers take name, visibility and sometimes location from thisSym, so a type must be
    // reached through a declaration, normally by way of gs_Type.
    if (!xmlDocState.thisSym) InternalError("DO", kDoTypeOutsideDeclaration);
    if (type->form < kFormCount) genType[type->form](file, type);
}

void gs_Type(std::FILE* file, Symbol* sym, TypeRecord* type) {
    if (!type) return;
    // Type writers can reach further declarations through their member lists, so the outer
    // declaration and type are put back after the nested ones are done.
    Symbol* savedSym = xmlDocState.thisSym;
    TypeRecord* savedType = xmlDocState.thisType;
    xmlDocState.thisSym = sym;
    xmlDocState.thisType = type;
    GenTypeDefn(file, type);
    xmlDocState.thisSym = savedSym;
    xmlDocState.thisType = savedType;
}
