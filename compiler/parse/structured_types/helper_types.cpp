// Class and record helpers: the helper type a declaration makes, its ancestor helper and the type
// it helps, its place at the head of the unit's helper list, and its member sections.

#include "helper_types.h"

#include "display_names.h"

#include <cstring>
#include <string>

#include "helper_interfaces.h"
#include "interface_types.h"
#include "method_type_clones.h"
#include "overload_sets.h"
#include "routine_flags.h"

#include "class_types.h"
#include "constant_sections.h"
#include "declaration_messages.h"
#include "declaration_types.h"
#include "diagnostics.h"
#include "directive_words.h"
#include "error_recovery.h"
#include "attributes.h"
#include "helpers.h"
#include "hint_directives.h"
#include "method_lists.h"
#include "name_hash.h"
#include "record_services.h"
#include "scanner.h"
#include "scanner_state.h"
#include "section_services.h"
#include "symbol.h"
#include "symbol_table.h"
#include "system_imports.h"
#include "temporaries.h"
#include "type_identifiers.h"
#include "type_insight.h"
#include "type_records.h"
#include "type_section_items.h"
#include "type_sections.h"
#include "unit.h"
#include "unit_symbols.h"
#include "method_binding_kinds.h"
#include "message_ids.h"

namespace {

// Parses one class or record helper declaration into a helper type record. Run fixes the order:
// the ancestor, the helped type, the entry at the head of the unit's helper list, then the member
// sections, during which the helper itself is the context type. A class helper with virtual
// instance methods then gets a hidden interface, built from its members while they are still
// newest first; putting them in declaration order is the last step. A rejected ancestor or helped
// type is reported and replaced by a fallback, so parsing goes on to END.
enum : std::int32_t {
    kMsgClassHelperRequired = ErrId(104),  // E2022
    kMsgHelperDescendants = ErrId(376),    // E2294
    kMsgRecordTypeRequired = ErrId(556),   // E2474
    kMsgFieldInHelper = ErrId(681),        // E2599
};

// What a record helper may help: Boolean, characters, enumerations, integers, pointers, dynamic
// arrays, 64-bit integers, reals, sets, strings, records, variants, files and text.

constexpr std::uint8_t kRecordHelperForms[kFormCount] = {
    0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 0, 1, 1, 1, 0, 0, 0,
};

// Looks through an instantiated generic to its generic type, because forms, class flags and helped
// types are tested on that record. Null and other types come back unchanged, so it can be applied
// at each step of an ancestor walk.
TypeRecord* Generic(TypeRecord* t) {
    if (t && t->form == kFormInstantiated && t->gen.genericType) return t->gen.genericType;
    return t;
}

// Null when System yields no such symbol, so callers test the result before reading through it.
TypeRecord* SystemType(const char* name) {
    Symbol* s = ImportFromSystem(HashName(name), name);
    return s ? s->type : nullptr;
}

// Holds the state of one declaration and serves a single Run. HelpedType relies on Ancestor having
// set ancestorHelper_, which stays null unless the ancestor is itself a helper.
class HelperParser {
public:
    HelperParser(Symbol* typeSym, Symbol* alias, std::uint8_t form) : sym_(typeSym), alias_(alias), form_(form) {}

    TypeRecord* Run() {
        if (decLevel > 0) Error(kMsgLocalClass);
        if (sym_->type) Error(kMsgIdentRedeclared, sym_->name);
        std::uint8_t alignInfo = GetCurAlignInfo();
        std::int32_t line = scannerState.line;
        t_ = NewHelperType(sym_);
        // The helper counts as open until its sections are read, which lets Ancestor refuse a
        // helper whose declaration has not ended.
        t_->st.typeFlags |= kTypeOpen;
        SetOrigAlignInfo(t_, alignInfo, false);
        t_->size = StdType(kStdPointer)->size;
        t_->st.cls.instanceSize = 0;
        EnterTypeSectionItem(t_, sym_->name, line, kItemAggregate);

        // The ancestor must be settled before HelpedType runs, since the class helped here is
        // checked against the class the ancestor helps.
        SetAncestor(t_, Ancestor());
        sym_->type = t_;
        if (alias_) alias_->type = t_;
        // Kept because Sections makes the helper the context type; Run puts this value back
        // afterwards, so a nested helper returns to its enclosing type.
        TypeRecord* context = symtabState.contextType;
        t_->outerType = context;
        if (context) SetContainerType(sym_, context);

        HelpedType();
        UnitRecord* unit = symtabState.curUnit;
        if (unit) {
            // The newest helper goes to the head: with B, A in the list, declaring C gives C, B,
            // A. It is linked before Sections runs, so the helper is already listed while its own
            // members are parsed.
            t_->st.cls.nextHelper = unit->helpers;
            unit->helpers = t_;
        }
        BumpHelperSequence();

        Sections();
        RecordStubTypeInitializers(t_);
        symtabState.contextType = context;
        t_->st.typeFlags &= static_cast<std::uint16_t>(~kTypeOpen);
        // Must come before the reversal below, because the interface is built from the
        // newest-first member list.
        if (form_ == kFormClass) HelperInterface();
        t_->st.members = ReverseSymList(t_->st.members);
        return t_;
    }

private:
    // The ancestor helper in parentheses (class helpers only), else TClassHelperBase.
    TypeRecord* Ancestor() {
        TypeRecord* ancestor = nullptr;
        // For a record helper a parenthesis is left unread here, so HelpedType then reports the
        // missing FOR.
        if (form_ == kFormClass && token.code == tLParen) {
            Scan();
            if (token.code == tTamblorPoint) TamblorType(2);
            Symbol* ancestorSym = nullptr;
            TypeRecord* a = TypeIdentifierEx(&ancestorSym, kTypeIdIncompleteAllowed | TypeIdInsightFilter(2));
            if (a && a != errorType) {
                TypeRecord* g = Generic(a);
                if (!g || g->form != kFormHelper) {
                    Error(kMsgClassHelperRequired);
                } else if (g == t_ || (g->st.typeFlags & (kTypeOpen | kTypeIncomplete))) {
                    Error(kMsgTypeIncomplete, TypeSymbolName(g));
                } else {
                    ancestor = a;
                }
            }
            if (token.code == tRParen)
                Scan();
            else
                Expected(tRParen);
        }
        // A rejected ancestor ends up here too, not just an absent one.
        if (!ancestor) ancestor = SystemType("TClassHelperBase");
        TypeRecord* g = Generic(ancestor);
        if (g && (g->st.cls.classFlags & kClassFlagSealed)) Error(kMsgCannotExtendSealed, TypeSymbolName(g));
        // Keeps the instance itself, not its generic type. Null, for a root that is no helper,
        // switches off the descent check in HelpedType.
        ancestorHelper_ = g && g->form == kFormHelper ? ancestor : nullptr;
        return ancestor;
    }

    // FOR and the helped type, checked against what this kind of helper may help.
    void HelpedType() {
        if (token.code == tFor)
            Scan();
        else
            Expected(tFor);
        // The helped type is asked for like an ancestor.
        TypeRecord* helped = TypeIdStringFile(0, 2);
        if (!helped) helped = errorType;
        TypeRecord* checked = Generic(helped);
        if (form_ == kFormRecord) {
            // The table is indexed by the form of the generic type: a record (form 20) gives 1 and
            // passes, a class (form 8) gives 0 and is refused. The error type skips the test, so
            // it draws no further message.
            if (helped != errorType && !kRecordHelperForms[checked->form]) {
                Error(kMsgRecordTypeRequired);
                helped = errorType;
            }
        } else {
            // The error type gets no message here but takes the same TObject fallback as a type
            // that is no class.
            if (helped == errorType || checked->form != kFormClass) {
                if (helped != errorType) Error(kMsgClassTypeRequired);
                helped = SystemType("TObject");
            } else if (ancestorHelper_ && !DescendsFromAncestorsHelped(helped)) {
                TypeRecord* ancestorHelped = Generic(ancestorHelper_)->st.cls.extendedType;
                Error(kMsgHelperDescendants, TypeSymbolName(Generic(ancestorHelper_)), TypeSymbolName(ancestorHelped));
                helped = SystemType("TObject");
            }
        }
        if (!helped || helped == errorType) {
            // An empty record stands in for an unusable type, so the error type does not end up as
            // the helped type. This also covers a TObject that could not be imported.
            helped = NewRecordType(nullptr);
        } else if (helped->form != kFormInstantiated && helped->typeSym) {
            // The symbol as this unit imports it: another unit's own type record has no place in
            // this unit's image.
            Symbol* typeSym = ImportTypeSymbol(helped);
            if (typeSym && typeSym->type) helped = typeSym->type;
        }
        t_->st.cls.extendedType = helped;
    }

    // Walks from the helped class up its ancestors to the ancestor helper's helped class; a type
    // that is no class ends the walk as a success.
    bool DescendsFromAncestorsHelped(TypeRecord* helped) {
        TypeRecord* target = Generic(ancestorHelper_)->st.cls.extendedType;
        if (!target) return true;
        // If the ancestor helps TB and this helper names TC, whose ancestor is TB, the first round
        // fails on TC and the second matches TB. If TB is not on the chain, the walk runs off the
        // root and the answer is false. Comparing symbols as well as records accepts a second
        // record of the same type.
        for (TypeRecord* c = helped; c;) {
            if (c == target || (c->typeSym && c->typeSym == target->typeSym)) return true;
            TypeRecord* g = Generic(c);
            if (!g || g->form != kFormClass) return true;
            c = g->st.ancestor;
        }
        return false;
    }

    void Sections() {
        symtabState.contextType = t_;
        std::uint8_t visibility = kVisPublic;
        for (;;) {
            // Every round first hands over to MethodList, then the switch deals with the token it
            // stopped at. The visibility carries over between rounds, so a visibility word holds
            // until the next one.
            MethodList(t_, visibility);
            switch (token.code) {
                case tIdent:
                    if (!Visibility(&visibility)) Error(kMsgFieldInHelper);
                    Scan();
                    break;
                case tConst:
                    Scan();
                    ConstSection(t_, visibility);
                    break;
                case tType:
                    Scan();
                    TypeSection(t_, visibility);
                    break;
                case tEnd:
                    Scan();
                    FlushSectionAttributes();
                    Hints();
                    return;
                case tEndOfFile: Expected(tEnd); return;
                default:
                    if (!Resynchronise()) return;
            }
        }
    }

    // A visibility word switches the visibility; false for any other identifier.
    bool Visibility(std::uint8_t* visibility) {
        switch (GetCurrentDirective()) {
            case kDirPrivate: *visibility = kVisPrivate; return true;
            case kDirProtected: *visibility = kVisProtected; return true;
            case kDirPublic: *visibility = kVisPublic; return true;
            case kDirPublished: *visibility = kVisPublished; return true;
            case kDirStrict:
                // On success the token is still PRIVATE or PROTECTED, and the Scan in Sections
                // moves past it. After an error the visibility is unchanged, and that same Scan
                // drops the unexpected token: STRICT PUBLIC reports once and switches nothing.
                Scan();
                if (token.code == tIdent && GetCurrentDirective() == kDirPrivate)
                    *visibility = kVisStrictPrivate;
                else if (token.code == tIdent && GetCurrentDirective() == kDirProtected)
                    *visibility = kVisStrictProtected;
                else
                    Error(kMsgPrivateOrProtectedExpected);
                return true;
            default: return false;
        }
    }

    // Reports the missing END once, then skips to a token that can begin a member or section, or
    // to END, and leaves it unread for the next round of Sections. False means the file ended, and
    // Sections gives up.
    bool Resynchronise() {
        Expected(tEnd);
        for (;;) {
            switch (token.code) {
                case tIdent:
                case tClass:
                case tConstructor:
                case tDestructor:
                case tFunction:
                case tProcedure:
                case tProperty:
                case tConst:
                case tType:
                case tEnd: return true;
                case tEndOfFile: return false;
                default: Scan();
            }
        }
    }

    // Hint directives after END hold for every member.
    void Hints() { ParseMemberHints(sym_, t_->st.members, nullptr); }

    // Virtual instance methods of a class helper are called through a hidden interface that
    // classes declared later implement with their stubs.
    void HelperInterface() {
        bool any = false;
        for (Symbol* m = t_->st.members; m; m = m->next) any = any || IsVirtualInstanceMethod(m);
        // helperReserved is then not set, and the ancestor walk at the end of this method passes
        // over such helpers in a descendant.
        if (!any) return;
        TypeRecord* intf = MakeHelperIntf(sym_, "$1");
        // The version starts from the first GUID field and the interface name; each newly
        // introduced virtual method is folded in below, so a change in those methods' versions
        // feeds into the GUID.
        std::uint32_t h = GuidData1(intf) + NameVersion(intf->typeSym->name);
        // The members are still newest first.
        for (Symbol* m = t_->st.members; m; m = m->next) {
            if (!IsVirtualInstanceMethod(m)) continue;
            // An override adds no interface method, as its slot already exists in an ancestor's
            // interface. A helper whose virtual methods are all overrides still gets an interface,
            // just without methods of its own.
            if (m->flags & kBindOverride) {
                CopyAncestorHelperAttr(m);
                continue;
            }
            Symbol* im = NewSymbol(kSymMethod, nullptr, m->name);
            im->hash = m->hash;
            im->flags = kBindVirtual;
            im->memberFlags = kVisPublic;
            // Numbering continues after the slots taken over from IInterface. As members come
            // newest first, the latest method gets the lowest number: with a count of 3 and A
            // declared before B, B gets 3 and A gets 4.
            im->slot = intf->st.virtualCount++;
            TypeRecord* rt = CloneMethodTypeG(intf, nullptr, m->type, 0);
            // The interface's copy is an abstract method and no longer a helper method; the
            // helper's own method type keeps its flags.
            rt->proc.routineFlags = (rt->proc.routineFlags & ~kProcFlagInHelper) | kProcFlagAbstract;
            im->type = rt;
            auto* attr = static_cast<HelperAttr*>(AttrAlloc(m, sizeof(HelperAttr), kAttrHelper));
            // Despite the field's name, this is the helper, not the type it helps.
            attr->helpedType = t_;
            attr->methodNo = static_cast<std::uint32_t>(im->slot);
            attr->helperTypeSym = intf->typeSym;
            EnterMethod(intf, im, scannerState.line);
            h = FoldHelperVersion(h, MethodVersionByName(im));
        }
        // Replaces just the first four GUID bytes, lowest byte first: 0x11223344 is stored as 44
        // 33 22 11. The rest stays as in the base GUID.
        for (int i = 0; i < 4; ++i) intf->st.intf.guid[i] = static_cast<std::uint8_t>(h >> (8 * i));
        intf->st.members = ReverseSymList(intf->st.members);
        t_->st.cls.helperReserved = intf;
        // Lists this helper's interface and those of its ancestor helpers. Each entry is put in
        // front, so the interface of the most distant ancestor comes first.
        for (TypeRecord* h2 = t_; h2 && h2->form == kFormHelper; h2 = Generic(h2->st.ancestor)) {
            auto* own = static_cast<TypeRecord*>(h2->st.cls.helperReserved);
            if (!own) continue;
            InterfaceEntry* e = NewInterface(own);
            e->namedAs = own->typeSym;
            e->next = t_->st.interfaces;
            t_->st.interfaces = e;
        }
        t_->st.cls.classFlags |= kClassFlagHasInterfaces;
    }

    // Decides both whether an interface is made and which methods enter it, so the two passes in
    // HelperInterface agree. Overrides pass too and are sorted out there; class methods and other
    // binding kinds do not.
    bool IsVirtualInstanceMethod(const Symbol* m) const {
        if (m->kind != kSymMethod || (m->flags & kBindKinds) != kBindVirtual) return false;
        if (!m->type || m->type->form != kFormProcedure) return false;
        std::uint32_t flags = m->type->proc.routineFlags;
        return (flags & kProcFlagInHelper) && !(flags & kProcFlagClassMethod);
    }

    // An override takes the interface slot of the method it overrides in an ancestor helper.
    void CopyAncestorHelperAttr(Symbol* m) {
        // The nearest ancestor helper wins. The hash rejects quickly, the slot tells overloads of
        // one name apart, and NameCmp settles equal hashes of different names.
        for (TypeRecord* a = Generic(t_->st.ancestor); a && a->form == kFormHelper; a = Generic(a->st.ancestor)) {
            for (Symbol* o = a->st.members; o; o = o->next) {
                if (o->kind != kSymMethod || o->hash != m->hash || o->slot != m->slot) continue;
                if (NameCmp(o->name, m->name) != 0) continue;
                auto* source = static_cast<HelperAttr*>(GetAttr(o, kAttrHelper));
                if (!source) InternalError("D", kDHelperOverrideAttr);
                auto* attr = static_cast<HelperAttr*>(AttrAlloc(m, sizeof(HelperAttr), kAttrHelper));
                attr->helpedType = t_;
                // Number and interface symbol are copied on from level to level: if A introduces a
                // method and B and C override it in turn, C's attribute still names A's interface
                // and slot.
                attr->methodNo = source->methodNo;
                attr->helperTypeSym = source->helperTypeSym;
                return;
            }
        }
        InternalError("D", kDHelperOverrideAttr);
    }

    // Reads the first four GUID bytes with the lowest byte first, the same order in which
    // HelperInterface writes them back.
    static std::uint32_t GuidData1(const TypeRecord* intf) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | intf->st.intf.guid[i];
        return v;
    }

    Symbol* sym_;
    Symbol* alias_;
    std::uint8_t form_;
    TypeRecord* t_ = nullptr;
    TypeRecord* ancestorHelper_ = nullptr;
};

TypeRecord* HelperTypeHook(Symbol* typeSym, Symbol* alias, std::uint8_t form, Symbol* /*typeParams*/) {
    return ParseHelperType(typeSym, alias, form);
}

}  // namespace

// The name is prefix plus helper name, so "$1" and TFooHelper give $1TFooHelper. The GUID is still
// the shared base value on return; HelperInterface makes it specific to the helper once the
// methods are known.
TypeRecord* MakeHelperIntf(Symbol* helperSym, const char* prefix) {
    std::string name = std::string(prefix) + helperSym->name;
    Symbol* intfSym = NewSymbol(kSymType, nullptr, name.c_str());
    intfSym->hash = HashName(intfSym->name);
    TypeRecord* intf = NewInterfaceType(intfSym);
    intfSym->type = intf;
    TypeRecord* base = SystemType("IInterface");
    if (base) {
        intf->st.ancestor = base;
        // Starting from IInterface's count keeps the slots of added methods clear of the inherited
        // ones.
        intf->st.virtualCount = base->st.virtualCount;
    }
    std::memcpy(intf->st.intf.guid, kHelperInterfaceBaseGuid, sizeof kHelperInterfaceBaseGuid);
    intf->st.intf.intfFlags |= kIntfHasGuid;
    return intf;
}

// Recognizes just the "$1" prefix; an interface made by MakeHelperIntf with another prefix is not
// matched. The characters are tested in order, so an empty name stops at the first test.
bool IsHelperIntfSym(const Symbol* sym) {
    return sym && sym->name[0] == '$' && sym->name[1] == '1' && sym->type && sym->type->form == kFormInterface;
}

TypeRecord* ParseHelperType(Symbol* typeSym, Symbol* alias, std::uint8_t form) {
    return HelperParser(typeSym, alias, form).Run();
}

void InstallHelperTypeParser() { sectionServices.helperType = HelperTypeHook; }
