// The checks of a unit read from an image.

#include "unit_image_checks.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "attributes.h"
#include "method_binding_kinds.h"
#include "name_hash.h"
#include "property_descriptor.h"
#include "routine_flags.h"
#include "symbol.h"
#include "symbol_lookup.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"
#include "unit_list.h"
#include "unit_image_indices.h"
#include "unit_image_stream.h"
#include "unit_symbols.h"

namespace {

// Lists are walked to a depth no source reaches; a damaged image may make them loops.
constexpr int kMaxNesting = 256;
constexpr int kMaxListLength = 1 << 22;

class ReadUnitChecks {
public:
    explicit ReadUnitChecks(UnitRecord* unit) : unit_(unit) {}

    void Run() {
        // The placeholders of imported types take the form of the type they stand for once the
        // imports are linked; until then any form may be expected of them.
        for (Symbol* used = unit_->unitSyms; used; used = used->next) NotePlaceholders(used, true);
        for (Symbol* module = unit_->libraries; module; module = module->next) NotePlaceholders(module, false);
        for (Symbol* module = unit_->delayedLibraries; module; module = module->next) NotePlaceholders(module, false);
        for (std::uint32_t i = 1; i <= RdTypesReadCount(); ++i) read_.insert(RdTypeRead(i));
        if (unit_->unitScope) Symbols(unit_->unitScope->symList, 0);
        for (std::uint32_t i = 1; i <= RdTypesReadCount(); ++i) Type(RdTypeRead(i));
        // The types that symbols carry of their own (a routine's type read with its entry) are
        // followed as the others are.
        while (!pending_.empty()) {
            const TypeRecord* t = pending_.back();
            pending_.pop_back();
            Type(t);
        }
    }

private:
    // The reason and the entry's name say at the call what is wrong; the image is rejected whatever it is.
    [[noreturn]] static void Fail(const char* /*why*/, const char* /*name*/ = "") { RdReject(); }

    void NotePlaceholders(Symbol* entry, bool usedUnit) {
        // A used unit in memory already holds the types the placeholders will take: of the same
        // version, of the same form.
        UnitRecord* used = usedUnit ? UnitFindByAlias_Orig(entry->name) : nullptr;
        if (used == unit_ || (used && (used->flags & kUnitAggregate))) used = nullptr;
        int n = 0;
        for (Symbol* s = ImportListOf(entry); s && ++n < kMaxListLength; s = s->next) {
            if (s->kind != kSymType || !s->type) continue;
            placeholders_.insert(s->type);
            const Symbol* target = used ? SymLookupScope(used->symTab, s->hash, s->name) : nullptr;
            if (target && target->kind == kSymType && target->type && target->version == s->version)
                linkedForms_[s->type] = target->type->form;
        }
    }

    bool Placeholder(const TypeRecord* t) const { return placeholders_.count(t) != 0; }
    // A type the image holds or imports; a reference to anything else (a place that a damaged
    // image filled twice, or never) is no type at all.
    bool Known(const TypeRecord* t) const { return read_.count(t) != 0 || Placeholder(t); }

    // A reference the compiler follows into a record of one of the forms; imported types stand for
    // any form until linked.
    void OfForm(const TypeRecord* t, std::initializer_list<std::uint8_t> forms, const char* what) {
        if (!t) Fail("no type", what);
        std::uint8_t form = t->form;
        if (Placeholder(t)) {
            auto linked = linkedForms_.find(t);
            if (linked == linkedForms_.end()) return;
            form = linked->second;
        }
        if (!Known(t)) Fail("unknown type", what);
        for (std::uint8_t f : forms)
            if (form == f) return;
        Fail("wrong form", what);
    }
    void Present(const TypeRecord* t, const char* what) {
        if (!t) Fail("no type", what);
        if (!Known(t)) Fail("unknown type", what);
    }

    // A property redeclared to change its visibility takes its type from the ancestor's.
    static bool CarriesType(std::uint8_t kind) {
        switch (kind) {
            case kSymUnit:
            case kSymNamespace:
            case kSymOverloadSet:
            case kSymProperty: return false;
            default: return true;
        }
    }

    // A method's routine type names the type that declares it, which the compiler imports it through;
    // a routine that implements a method is called through it, which an interface never is.
    void MethodOwner(const Symbol* method, bool ofInterface) {
        const TypeRecord* t = method->type;
        if (!t || t->form != kFormProcedure) return;
        if (ofInterface)
            OfForm(t->outerType, {kFormClass, kFormClassRef, kFormObject, kFormHelper, kFormRecord, kFormInterface},
                   "type of a method");
        else
            OfForm(t->outerType, {kFormClass, kFormClassRef, kFormObject, kFormHelper, kFormRecord},
                   "type of a method");
    }

    // A virtual method of a helper is called through the interface the helper's methods make, at
    // the slot its helper attribute names.
    void HelperMethod(const Symbol* m) {
        const TypeRecord* t = m->type;
        if (m->kind != kSymMethod || (m->flags & kBindKinds) != kBindVirtual || !t || t->form != kFormProcedure) return;
        if (!(t->proc.routineFlags & kProcFlagInHelper) || (t->proc.routineFlags & kProcFlagHelperClassSelf)) return;
        const auto* helper = static_cast<const HelperAttr*>(GetAttr(m, kAttrHelper));
        if (!helper || !helper->helperTypeSym) Fail("helper method without its interface", m->name);
        const TypeRecord* intf = helper->helperTypeSym->type;
        OfForm(intf, {kFormInterface}, "interface of a helper method");
        int n = 0;
        for (const TypeRecord* i = intf; i; i = i->st.ancestor) {
            if (Placeholder(i)) return;  // its members come with the imports
            if (++n > kMaxNesting) Fail("interface ancestors too deep", m->name);
            for (const Symbol* im = i->st.members; im; im = im->next)
                if (static_cast<std::uint16_t>(im->slot) == static_cast<std::uint16_t>(helper->methodNo)) return;
        }
        Fail("helper method's slot", m->name);
    }

    // A field without a name carries a path of field selectors (a property reading a field of a
    // field): laid out where the path leads, which starts at a field of the type by name.
    void SelectorField(const TypeRecord* t, const Symbol* m) const {
        if (m->kind != kSymField || m->name[0] != '\0') return;
        const FieldSelector* first = GetFieldSelectorList(m);
        if (!first || first->selKind != 0 || !first->name || !first->name[0]) Fail("field selector", m->name);
        int n = 0;
        for (const TypeRecord* owner = t; owner;
             owner = owner->form == kFormRecord ? owner->st.nextFragment : owner->st.ancestor) {
            if (Placeholder(owner)) return;  // its fields come with the imports
            if (!Known(owner) || ++n > kMaxNesting) break;
            if (owner->form != kFormRecord && owner->form != kFormClass && owner->form != kFormObject) break;
            for (const Symbol* f = owner->st.members; f; f = f->next)
                if (f->kind == kSymField && f->name[0] && NameCmp(f->name, first->name) == 0) return;
        }
        Fail("field a selector names", first->name);
    }

    // A class variable's storage is a variable of the unit's own.
    static void ClassStorage(const Symbol* m) {
        if (m->kind != kSymClassVar && m->kind != kSymThreadVar) return;
        const auto* storage = reinterpret_cast<const Symbol*>(static_cast<std::uintptr_t>(m->value));
        if (!storage) return;
        if ((storage->kind != kSymClassVarStorage && storage->kind != kSymThreadVar) || storage->level < 0)
            Fail("storage of a class variable", m->name);
    }

    // A type the image holds is checked with the others; one a symbol carries of its own once.
    void Reach(const TypeRecord* t) {
        if (t && !Known(t) && own_.insert(t).second) pending_.push_back(t);
    }

    // A value of a procedural type is a code address, or one with its instance.
    void ProceduralValue(const Symbol* s) const {
        switch (s->kind) {
            case kSymVar:
            case kSymValParam:
            case kSymVarParam:
            case kSymResult:
            case kSymAbsolute:
            case kSymThreadVar:
            case kSymClassVarStorage:
            case kSymTypedConst:
            case kSymField:
            case kSymClassVar: break;
            default: return;
        }
        const TypeRecord* t = s->type;
        if (!t || Placeholder(t) || t->form != kFormProcedure) return;
        if (t->size != imageReader.pointerSize && t->size != 2 * imageReader.pointerSize)
            Fail("size of a procedural value", s->name);
    }

    void Symbol1(Symbol* s, int depth) {
        if (CarriesType(s->kind) && !s->type) Fail("symbol without type", s->name);
        ProceduralValue(s);
        if (CarriesType(s->kind) || s->kind == kSymProperty) Reach(s->type);
        if (depth > kMaxNesting) Fail("nested too deep", s->name);
        switch (s->kind) {
            case kSymProc:
            case kSymExternalProc:
            case kSymStdProc:
            case kSymStringPool:
                if (s->type && s->type->form == kFormProcedure) {
                    if (s->type->proc.routineFlags & kProcFlagMethod) MethodOwner(s, false);
                    Symbols(s->type->proc.params, depth + 1);
                }
                break;
            case kSymNamespace: Symbols(s->symLink, depth + 1); break;
            default:
                if (s->kind >= kSymMethod && s->kind <= kSymDestructor) MethodOwner(s, true);
                break;
        }
    }

    void Symbols(Symbol* list, int depth) {
        int n = 0;
        for (Symbol* s = list; s; s = s->next) {
            if (++n > kMaxListLength) Fail("list too long");
            Symbol1(s, depth);
        }
    }

    static bool Visibility(std::uint8_t v) {
        switch (v) {
            case kVisPrivate:
            case kVisPublic:
            case kVisProtected:
            case kVisPublished:
            case kVisStrictPrivate:
            case kVisStrictProtected: return true;
            default: return false;
        }
    }

    // What a property reads and writes through: a variable, a field or a routine.
    static bool PropertyAccessor(std::uint8_t kind) {
        switch (kind) {
            case kSymVar:
            case kSymClassVarStorage:
            case kSymTypedConst:
            case kSymStringPool:
            case kSymThreadVar:
            case kSymClassVar:
            case kSymField:
            case kSymProc:
            case kSymForwardProc:
            case kSymExternalProc:
            case kSymMethod: return true;
            default: return false;
        }
    }

    void Members(const TypeRecord* t) {
        int n = 0;
        for (Symbol* m = t->st.members; m; m = m->next) {
            if (++n > kMaxListLength) Fail("member list too long");
            if (CarriesType(m->kind) && !m->type) Fail("member without type", m->name);
            ProceduralValue(m);
            if (CarriesType(m->kind) || m->kind == kSymProperty) Reach(m->type);
            if (!Visibility(m->memberFlags & 0x0F)) Fail("member visibility", m->name);
            if (m->kind == kSymMethod || m->kind == kSymConstructor || m->kind == kSymDestructor)
                MethodOwner(m, t->form == kFormInterface);
            HelperMethod(m);
            ClassStorage(m);
            SelectorField(t, m);
            if (m->kind == kSymProperty && t->form != kFormInterface)
                if (const PropDesc* d = PropDescOf(m))
                    for (int place : {kPropRead, kPropWrite})
                        if (d->accessors[place] && !PropertyAccessor(d->accessors[place]->kind))
                            Fail("property accessor", m->name);
        }
        int k = 0;
        for (const InterfaceEntry* e = t->st.interfaces; e; e = e->next) {
            if (++k > kMaxListLength) Fail("interface list too long");
            OfForm(e->interfaceType, {kFormInterface}, "implemented interface");
        }
    }

    // The class table's symbol, a reference to the class, carries the generic parameters of the
    // class's own table.
    void ClassTable(const TypeRecord* t) {
        const Symbol* vmt = t->st.cls.vmtSym;
        if (!vmt) return;
        if (vmt->kind != kSymClassVmt || !vmt->type) Fail("class table", vmt->name);
        if (!Placeholder(vmt->type) && vmt->type->form != kFormClassRef) Fail("type of a class table", vmt->name);
        Reach(vmt->type);
    }

    void Generic(const TypeRecord* t) {
        if (!possibleGenericType[t->form] && t->form != kFormInstantiated) return;
        int n = 0;
        for (const Symbol* p = t->gen.typeParams; p; p = p->next) {
            if (++n > kMaxListLength) Fail("parameter list too long");
            OfForm(p->type, {kFormTypeParam}, "type parameter");
        }
        n = 0;
        for (const TypeList* a = t->gen.typeArgs; a; a = a->next) {
            if (++n > kMaxListLength) Fail("argument list too long");
            Present(a->type, "type argument");
        }
    }

    void Type(const TypeRecord* t) {
        if (!t) return;
        // The type that declares it: its generic parameters are told from the nested type's own.
        if (t->outerType && !Known(t->outerType)) Fail("unknown outer type");
        switch (t->form) {
            case kFormBoolean:
            case kFormAnsiChar:
            case kFormWideChar:
            case kFormEnum:
            case kFormInteger:
            case kFormInt64:
                // An ordinal's base is itself or the ordinal it is a range of; enumerations are
                // compared by theirs.
                if (t->form == kFormEnum && !t->ord.baseType) Fail("enumeration without base");
                if (t->ord.baseType && t->ord.baseType != t)
                    OfForm(t->ord.baseType,
                           {kFormBoolean, kFormAnsiChar, kFormWideChar, kFormEnum, kFormInteger, kFormInt64},
                           "ordinal base");
                break;
            case kFormProcedure: Symbols(t->proc.params, 1); break;
            case kFormDynArray: Present(t->dyn.arrayType, "dynamic array element"); break;
            case kFormClass:
                if (t->st.ancestor) OfForm(t->st.ancestor, {kFormClass}, "class ancestor");
                ClassTable(t);
                Members(t);
                break;
            case kFormHelper:
                // The helper it extends, or the base class of helpers.
                if (t->st.ancestor) OfForm(t->st.ancestor, {kFormHelper, kFormClass}, "helper ancestor");
                ClassTable(t);
                Members(t);
                break;
            case kFormClassRef:
                OfForm(t->ref.classType, {kFormClass, kFormObject, kFormHelper}, "class of a reference");
                break;
            case kFormSet: Present(t->set.elementType, "set element"); break;
            case kFormShortString:
            case kFormAnsiString:
            case kFormWideString:
            case kFormUnicodeString: Present(t->arr.elementType, "string element"); break;
            case kFormInterface:
                if (t->st.ancestor) OfForm(t->st.ancestor, {kFormInterface}, "interface ancestor");
                Members(t);
                break;
            case kFormArray:
                Present(t->arr.elementType, "array element");
                OfForm(t->arr.indexType,
                       {kFormBoolean, kFormAnsiChar, kFormWideChar, kFormEnum, kFormInteger, kFormInt64},
                       "array index");
                break;
            case kFormRecord: Members(t); break;
            case kFormObject:
                if (t->st.ancestor) OfForm(t->st.ancestor, {kFormObject}, "object ancestor");
                Members(t);
                break;
            case kFormTypeParam: {
                int n = 0;
                for (const TypeList* c = t->param.constraints; c; c = c->next) {
                    if (++n > kMaxListLength) Fail("constraint list too long");
                    Present(c->type, "constraint");
                }
                break;
            }
            case kFormInstantiated: Present(t->gen.genericType, "generic type of an instance"); break;
            default: break;
        }
        if (t->form < kFormCount) Generic(t);
    }

    UnitRecord* unit_;
    std::unordered_set<const TypeRecord*> placeholders_;
    std::unordered_map<const TypeRecord*, std::uint8_t> linkedForms_;  // of placeholders: the form they will take
    std::unordered_set<const TypeRecord*> read_;
    std::unordered_set<const TypeRecord*> own_;
    std::vector<const TypeRecord*> pending_;
};

}  // namespace

void CheckReadUnit(UnitRecord* unit) { ReadUnitChecks(unit).Run(); }
