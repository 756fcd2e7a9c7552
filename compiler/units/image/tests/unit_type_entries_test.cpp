// Type entries of compiled-unit images: a unit holding a type of every form comes back field by
// field and writes the same bytes again; the payloads whose encoding is easy to get wrong; the
// damage the reader and writer must name.

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "generic_instance_registry.h"
#include "interface_entries.h"
#include "method_resolutions.h"
#include "unit_entry_fixture.h"
#include "unit_type_entries.h"

namespace {

// The records' variant parts, kept beside them for the image.
std::map<const TypeRecord*, ImageVariantPart*> testVariantParts;
// Looks up with find, not operator[], so that asking about a record without parts adds no empty
// entry to the map. A null result means the record has no variant parts.
ImageVariantPart* TestVariantPartsOf(const TypeRecord* record) {
    auto it = testVariantParts.find(record);
    return it == testVariantParts.end() ? nullptr : it->second;
}
// Replaces whatever chain the record had. The map holds bare pointers and owns neither the records
// nor the parts.
void TestSetVariantParts(TypeRecord* record, ImageVariantPart* parts) { testVariantParts[record] = parts; }

#ifdef QX_TARGET_X86
// Pointer size and its alignment code, which is the power of two: 4 bytes is 1 << 2, 8 bytes is 1
// << 3. The two must change together.
constexpr std::int32_t kTypeTestPointer = 4;
constexpr std::uint8_t kTypeTestPointerCode = 2;
#else
constexpr std::int32_t kTypeTestPointer = 8;
constexpr std::uint8_t kTypeTestPointerCode = 3;
#endif

// Helpers for the tests below, in three groups: functions that turn a type graph into text,
// builders that make types by hand, and a writer and reader of single entries. Text is what lets
// two graphs be compared, since a unit read back has the same contents at other addresses. The
// single-entry helpers drive the global imageWriter, imageReader and rdIdx, so one call must
// finish before the next starts.
class UnitTypeEntriesTest : public UnitSymbolEntriesTest {
protected:
    // The base set-up runs first, so the services chosen here replace what it installed. The map
    // is emptied because it is keyed by address: an entry left from an earlier test could match a
    // new record allocated at the same place.
    void SetUp() override {
        UnitSymbolEntriesTest::SetUp();
        unitImageServices.readEntry = realReadEntry;
        unitImageServices.writeType = nullptr;
        InstallUnitTypeEntries();
        testVariantParts.clear();
        unitTypeEntryServices = UnitTypeEntryServices{TestVariantPartsOf, TestSetVariantParts};
    }
    // Undoes SetUp in reverse: the accessors go before the base tears down the rest, so nothing
    // can reach the map through them afterwards.
    void TearDown() override {
        unitTypeEntryServices = UnitTypeEntryServices{};
        testVariantParts.clear();
        UnitSymbolEntriesTest::TearDown();
    }

    // Appends at the end, because the order of members is part of what the tests compare: Members
    // prints them in list order.
    Symbol* AddMember(TypeRecord* owner, std::uint8_t kind, const char* name, TypeRecord* type) {
        Symbol* m = NewSymbol(kind, type, name);
        m->level = 0;
        m->next = nullptr;
        // Walks the links themselves rather than the symbols, so an empty list needs no case of
        // its own: the link that is null is the one to fill.
        Symbol** tail = &owner->st.members;
        while (*tail) tail = &(*tail)->next;
        *tail = m;
        return m;
    }

    // Makes an ordinal type that is its own base type, with both bounds inclusive. The alignment
    // code follows from the size, so callers that need another must set it afterwards.
    TypeRecord* Ordinal(std::uint8_t form, std::int32_t size, std::int64_t low, std::int64_t high, std::uint16_t mask) {
        TypeRecord* t = MakeType(form, size);
        t->align = AlignCodeOfSize(size);
        t->ord.baseType = t;
        t->ord.low = low;
        t->ord.high = high;
        t->ord.rangeMask = mask;
        return t;
    }

    // Names a type without following it, so self-based ordinals and other cycles end here. A type
    // without a symbol shows as its form and size, which two unnamed types can share; types that a
    // test must tell apart need names.
    static std::string Ref(const TypeRecord* t) {
        if (!t) return "-";
        if (t->typeSym) return t->typeSym->name;
        return "#" + std::to_string(t->form) + "/" + std::to_string(t->size);
    }
    static const char* Name(const Symbol* s) { return s ? s->name : "-"; }

    // Separates with commas and puts none after the last: one argument TBig gives "[TBig]", an
    // empty list "[]".
    static std::string Types(const TypeList* l) {
        std::string s = "[";
        for (; l; l = l->next) s += Ref(l->type) + (l->next ? "," : "");
        return s + "]";
    }

    // Siblings are taken in the loop, nested parts by recursion inside the parentheses of their
    // owner. A part of value 6 with only a second reference to Lo and selectors 4 and -4 prints as
    // "(6 - Lo w16 {4,-4,})".
    static std::string Parts(const ImageVariantPart* p) {
        std::ostringstream o;
        for (; p; p = p->next) {
            o << "(" << p->value << " " << Name(p->ref1) << " " << Name(p->ref2) << " w" << p->word << " {";
            for (std::uint32_t i = 0; i < p->selectorCount; ++i) o << p->selectors[i] << ",";
            o << "}" << Parts(p->nested) << ")";
        }
        return o.str();
    }

    // An entry that shares another's slot prints that other entry's interface after "through=", so
    // the link can be compared although it is a pointer between entries.
    static std::string Interfaces(const TypeRecord* t) {
        std::ostringstream o;
        for (const InterfaceEntry* e = t->st.interfaces; e; e = e->next) {
            // The by= part names the property that delegates the interface, or "-" when there is
            // none.
            o << " intf " << Ref(e->interfaceType) << " by=" << Name(ImplementsPropertyOf(e))
              << " through=" << (e->resolvedThrough ? Ref(e->resolvedThrough->interfaceType) : "-")
              << " off=" << InterfaceSlotOffsetOf(e) << " second=" << e->imageWord;
            for (const MethodResolution* r = MethodResolutionsOf(e); r; r = r->next)
                o << " res " << Name(r->interfaceMethod) << ">" << Name(r->implementingMethod) << ":"
                  << (r->name ? r->name : "-");
        }
        return o.str();
    }

    static std::string Members(const TypeRecord* t) {
        std::string s = " {";
        for (const Symbol* m = t->st.members; m; m = m->next) s += std::string(m->name) + ":" + Ref(m->type) + ",";
        return s + "}";
    }

    // Arguments are printed together with the generic type they belong to; a type with neither
    // parameters nor arguments adds no text.
    static std::string Generic(const TypeRecord* t) {
        std::ostringstream o;
        if (t->gen.typeParams) {
            o << " params=";
            for (const Symbol* p = t->gen.typeParams; p; p = p->next) o << p->name << ",";
        }
        if (t->gen.typeArgs) o << " generic=" << Ref(t->gen.genericType) << " args=" << Types(t->gen.typeArgs);
        return o.str();
    }

    // Shared by Fields and WalkerLine, so both print base, bounds and mask in the same form.
    static void OrdinalText(std::ostream& o, const TypeRecord* t) {
        o << " base=" << Ref(t->ord.baseType) << " " << t->ord.low << ".." << t->ord.high
          << " mask=" << t->ord.rangeMask;
    }

    // Every field a type entry carries.
    static std::string Fields(const TypeRecord* t) {
        std::ostringstream o;
        // The int() casts matter: a std::uint8_t sent to a stream comes out as a character, not a
        // number.
        o << "form=" << int(t->form) << " head=" << t->rttiFlag << " size=" << t->size << " align=" << int(t->align)
          << " name=" << Name(t->typeSym) << " ctx=" << Ref(t->outerType);
        // Each form reads only its own part of the record. A form without a case, such as
        // kFormText, prints just the common fields above.
        switch (t->form) {
            case kFormBoolean:
            case kFormAnsiChar:
            case kFormWideChar:
            case kFormInteger:
            case kFormInt64:
            case kFormEnum:
                OrdinalText(o, t);
                // The first literal and the enum flags mean something for enumerations only, so
                // the other ordinals leave them out.
                if (t->form == kFormEnum)
                    o << " first=" << Name(t->ord.firstLiteral) << " eflags=" << int(t->ord.enumFlags);
                break;
            case kFormPointer: o << " to=" << Ref(t->ptr.baseType) << " math=" << int(t->ptr.pointerMath); break;
            case kFormDynArray: o << " of=" << Ref(t->dyn.arrayType); break;
            case kFormClassRef: o << " of=" << Ref(t->ref.classType) << " word=" << t->ref.word; break;
            case kFormProcedure: {
                o << " rf=" << t->proc.routineFlags << " res=" << Ref(t->proc.resultType)
                  << " cc=" << int(t->proc.callConv) << " (";
                for (const Symbol* p = t->proc.params; p; p = p->next)
                    o << p->name << ":" << Ref(p->type) << "@" << int(p->level) << ",";
                o << ")";
                break;
            }
            case kFormReal: o << " kind=" << int(t->real.subtype) << " word=" << t->real.scale; break;
            case kFormSet:
                o << " of=" << Ref(t->set.elementType) << " bytes=" << t->set.firstByte << ".." << t->set.lastByte;
                break;
            // The four string forms use the array part of the record too: an element type and an
            // index type.
            case kFormShortString:
            case kFormAnsiString:
            case kFormWideString:
            case kFormUnicodeString: [[fallthrough]];
            case kFormArray: o << " of=" << Ref(t->arr.elementType) << " index=" << Ref(t->arr.indexType); break;
            case kFormClass:
            case kFormHelper:
            case kFormObject:
                // The mask takes bits 0x40 and 0x80 out of the type flags before they are
                // compared; the other bits must come back as they were.
                o << " sflags=" << (t->st.typeFlags & ~0xC0) << " inst=" << int(t->st.alignInfo)
                  << " parent=" << Ref(t->st.ancestor) << " vmt=" << t->st.cls.vmtOffset << "/"
                  << Name(t->st.cls.vmtSym) << " isize=" << t->st.cls.instanceSize << " virt=" << t->st.virtualCount
                  << " cflags=" << t->st.cls.classFlags;
                if (t->form != kFormObject)
                    o << " vis=" << t->st.word1 << " props=" << t->st.nextPublished << " rtti=" << t->st.rttiVisibility;
                // A helper keeps a type in helperReserved, which has to be cast back before it can
                // be named.
                if (t->form == kFormHelper)
                    o << " for=" << Ref(t->st.cls.extendedType)
                      << " other=" << Ref(static_cast<TypeRecord*>(t->st.cls.helperReserved));
                // The flag must be tested first: reserved points to a DispIdDesc only when
                // kClassHasDispIds is set, and the cast has nothing else to check it by.
                if (t->form == kFormClass && (t->st.cls.classFlags & kClassHasDispIds)) {
                    auto* d = static_cast<const DispIdDesc*>(t->st.cls.reserved);
                    o << " dispids=" << d->first << ":";
                    for (std::int32_t i = 0; i < d->count; ++i) o << d->values[i] << ",";
                }
                o << Interfaces(t) << Members(t);
                break;
            case kFormInterface:
                // The interface flags are compared without bit 0x10, the type flags without 0x40
                // and 0x80.
                o << " sflags=" << (t->st.typeFlags & ~0xC0) << " parent=" << Ref(t->st.ancestor)
                  << " methods=" << t->st.virtualCount << " iflags=" << int(t->st.intf.intfFlags & 0xEF)
                  << " rtti=" << t->st.rttiVisibility << " guid=";
                for (std::uint8_t b : t->st.intf.guid) o << int(b) << ".";
                o << Interfaces(t) << Members(t);
                break;
            case kFormRecord:
                // TRec has the flags 0x1C5, and 0x1C5 without 0xC0 is 0x105, so its line shows
                // sflags=261. The variant parts come from the map, not from the record.
                o << " sflags=" << (t->st.typeFlags & ~0xC0) << " inst=" << int(t->st.alignInfo)
                  << " rtti=" << t->st.rttiVisibility << " related=" << Ref(t->st.ancestor) << Interfaces(t)
                  << Members(t) << " parts=" << Parts(TestVariantPartsOf(t));
                break;
            case kFormVariant: o << " kind=" << int(t->variant.variantKind); break;
            case kFormFile: o << " of=" << Ref(t->file.elementType); break;
            case kFormInstantiated: o << " actual=" << Ref(t->inst.resolved); break;
            default: break;
        }
        // The generic part is read only for the forms that possibleGenericType marks and for
        // instantiated types, which carry arguments.
        if (possibleGenericType[t->form] || t->form == kFormInstantiated) o << Generic(t);
        return o.str();
    }

    // What the image walker prints of a named type with --types: what each form stores.
    static std::string WalkerLine(const TypeRecord* t) {
        std::ostringstream o;
        // The result is compared as a string with the walker's output, so the order of the fields,
        // the spaces and the labels here must match that program's exactly.
        o << Name(t->typeSym) << " form=" << int(t->form) << " head=" << t->rttiFlag << " size=" << t->size;
        // Shared by the forms with members. Commas stand between the names and not after the last,
        // unlike in Members, and an interface is given with its slot offset only.
        auto intfs = [&] {
            for (const InterfaceEntry* e = t->st.interfaces; e; e = e->next)
                o << " intf=" << Ref(e->interfaceType) << "@" << InterfaceSlotOffsetOf(e);
            o << " {";
            for (const Symbol* m = t->st.members; m; m = m->next) o << m->name << (m->next ? "," : "");
            o << "}";
        };
        // Ordinals are picked by their bit in the typeDesc table, so the switch below has no cases
        // for them.
        if (typeDesc[t->form] & kTdOrdinal) {
            OrdinalText(o, t);
            if (t->form == kFormEnum) o << " eflags=" << int(t->ord.enumFlags);
        }
        switch (t->form) {
            case kFormPointer: o << " to=" << Ref(t->ptr.baseType) << " math=" << int(t->ptr.pointerMath); break;
            case kFormDynArray: o << " of=" << Ref(t->dyn.arrayType); break;
            case kFormClass:
            case kFormHelper:
                // Only the low 24 bits of the class flags are printed here, whereas Fields prints
                // them whole.
                o << " sflags=" << (t->st.typeFlags & ~0xC0) << " parent=" << Ref(t->st.ancestor)
                  << " isize=" << t->st.cls.instanceSize << " virt=" << t->st.virtualCount
                  << " cflags=" << (t->st.cls.classFlags & 0xFFFFFF);
                intfs();
                break;
            case kFormClassRef: o << " of=" << Ref(t->ref.classType) << " word=" << t->ref.word; break;
            case kFormProcedure:
                o << " rf=" << t->proc.routineFlags << " res=" << Ref(t->proc.resultType)
                  << " cc=" << int(t->proc.callConv);
                break;
            case kFormReal: o << " kind=" << int(t->real.subtype) << " word=" << t->real.scale; break;
            // The last byte is absent because it is not stored; a reader works it out from the
            // first byte and the size.
            case kFormSet: o << " of=" << Ref(t->set.elementType) << " first=" << t->set.firstByte; break;
            case kFormShortString:
            case kFormAnsiString:
            case kFormWideString:
            case kFormUnicodeString:
            case kFormArray: o << " of=" << Ref(t->arr.elementType) << " index=" << Ref(t->arr.indexType); break;
            case kFormInterface:
                o << " sflags=" << (t->st.typeFlags & ~0xC0) << " parent=" << Ref(t->st.ancestor)
                  << " methods=" << t->st.virtualCount << " iflags=" << int(t->st.intf.intfFlags & 0xEF);
                intfs();
                break;
            case kFormRecord:
                o << " sflags=" << (t->st.typeFlags & ~0xC0) << " rtti=" << t->st.rttiVisibility
                  << " related=" << Ref(t->st.ancestor);
                intfs();
                o << " parts=" << WalkerParts(TestVariantPartsOf(t));
                break;
            // Objects print neither instance size nor class flags here, though Fields compares
            // both.
            case kFormObject:
                o << " sflags=" << (t->st.typeFlags & ~0xC0) << " parent=" << Ref(t->st.ancestor)
                  << " virt=" << t->st.virtualCount;
                intfs();
                break;
            case kFormVariant: o << " kind=" << int(t->variant.variantKind); break;
            case kFormFile: o << " of=" << Ref(t->file.elementType); break;
            default: break;
        }
        return o.str();
    }

    // Gives less than Parts: value, selectors and nesting, without the member references and the
    // second word. The part of value 6 in TRec becomes "(6 {4,-4,})".
    static std::string WalkerParts(const ImageVariantPart* p) {
        std::string s;
        for (; p; p = p->next) {
            s += "(" + std::to_string(p->value) + " {";
            for (std::uint32_t i = 0; i < p->selectorCount; ++i) s += std::to_string(p->selectors[i]) + ",";
            s += "}" + WalkerParts(p->nested) + ")";
        }
        return s;
    }

    // The walker's lines for the unit's named types and their type parameters, sorted.
    static std::string WalkerLines(const UnitRecord* unit) {
        std::vector<std::string> lines;
        for (const Symbol* s = unit->unitScope->symList; s; s = s->next) {
            // Takes a type only under the symbol that it names as its own, so a second symbol for
            // the same type does not print it twice.
            if (s->kind != kSymType || !s->type || s->type->typeSym != s) continue;
            lines.push_back(WalkerLine(s->type));
            if (!possibleGenericType[s->type->form]) continue;
            // Type parameters hang on their generic type and are not in the unit's symbol list, so
            // they need this loop: TPair gives a line for itself and one for T.
            for (const Symbol* p = s->type->gen.typeParams; p; p = p->next)
                if (p->type && p->type->typeSym == p) lines.push_back(WalkerLine(p->type));
        }
        // Sorting removes the order of the symbol list from the comparison; TypesOf is the one
        // that checks the order.
        std::sort(lines.begin(), lines.end());
        std::string out;
        for (const std::string& l : lines) out += l + "\n";
        return out;
    }

    // One line per type symbol of the unit's list, in list order.
    static std::string TypesOf(const UnitRecord* unit) {
        std::string out;
        for (const Symbol* s = unit->unitScope->symList; s; s = s->next)
            if (s->kind == kSymType && s->type) {
                // Uses the symbol's own name in front of the type's, so a symbol whose type is
                // named by another one still shows up.
                out += std::string(s->name) + " " + Fields(s->type) + "\n";
                if (!possibleGenericType[s->type->form]) continue;
                for (const Symbol* p = s->type->gen.typeParams; p; p = p->next)
                    if (p->type) out += std::string("  ") + Fields(p->type) + "\n";
            }
        return out;
    }

    // Builds one part, without siblings: next is left alone and is null because the memory comes
    // zeroed, so callers link siblings themselves.
    ImageVariantPart* Part(std::int32_t value, Symbol* ref1, Symbol* ref2, std::vector<std::int32_t> selectors,
                           ImageVariantPart* nested = nullptr) {
        auto* p = static_cast<ImageVariantPart*>(UnitAllocZ(sizeof(ImageVariantPart)));
        p->value = value;
        p->ref1 = ref1;
        p->ref2 = ref2;
        // Derived from the value but different from it, 15 for a part of value 5, so a reader that
        // mixes up the two numbers is noticed.
        p->word = static_cast<std::uint32_t>(value + 10);
        p->selectorCount = static_cast<std::uint32_t>(selectors.size());
        // Four bytes per selector and four more, so an empty list still asks for a block of
        // non-zero size: two selectors take 12 bytes, none takes 4.
        p->selectors = static_cast<std::int32_t*>(UnitAllocZ(static_cast<std::int32_t>(selectors.size() * 4 + 4)));
        for (std::size_t i = 0; i < selectors.size(); ++i) p->selectors[i] = selectors[i];
        p->nested = nested;
        return p;
    }

    // The implementing method and the name may be null, which prints as "-". The name is kept as a
    // pointer and not copied, so it must live as long as the record; the callers pass literals.
    static void Resolve(InterfaceEntry* e, Symbol* intfMethod, Symbol* implMethod, const char* name) {
        auto* r = static_cast<MethodResolution*>(UnitAllocZ(sizeof(MethodResolution)));
        r->interfaceMethod = intfMethod;
        r->implementingMethod = implMethod;
        r->name = name;
        AddMethodResolutionRecord(e, r);
    }

    // Appends to the class's interfaces, so they print in the order in which they were added. The
    // caller gets the entry back to add delegation, sharing or resolutions.
    InterfaceEntry* Implements(TypeRecord* cls, TypeRecord* intf, std::int32_t offset) {
        InterfaceEntry* e = NewInterface(intf);
        e->next = nullptr;
        SetInterfaceSlotOffset(e, offset);
        // One more than the offset, 17 for 16, so the two numbers cannot be exchanged unnoticed.
        e->imageWord = static_cast<std::uint32_t>(offset + 1);
        InterfaceEntry** tail = &cls->st.interfaces;
        while (*tail) tail = &(*tail)->next;
        *tail = e;
        return e;
    }

    // The encoder returns the position after its last byte, which together with the buffer's start
    // gives the range to copy. Expected payloads are built with it, so they need not spell out how
    // many bytes a number takes.
    static ImageBytes Enc(std::uint8_t* (*write)(std::uint8_t*, std::int32_t), std::int32_t v) {
        std::uint8_t b[16];
        return ImageBytes(b, write(b, v));
    }
    static ImageBytes U(std::uint32_t v) {
        std::uint8_t b[16];
        return ImageBytes(b, Arith_WrUnsigned(b, v));
    }
    static ImageBytes S(std::int32_t v) { return Enc(Arith_WrSigned, v); }

    // The entry of one type written alone, and the length of its header (no name, no context).
    ImageBytes EntryOf(TypeRecord* t, std::size_t* headerLength = nullptr) {
        // Starts with fresh index tables and a fresh buffer for every call, so an entry does not
        // depend on types written before it.
        WrIndicesStart();
        WrStart();
        imageWriter.formatFlags = kImageFormatFlags;
        ImageBytes out;
        // The copy is made inside the protected call: if writing traps, it is skipped and the
        // result stays empty. Callers learn the reason from trapResult.
        trapResult = Protected([&] {
            WrTypeEntry(WrNewTypeInx(t));
            out.assign(imageWriter.buf, imageWriter.buf + imageWriter.pos);
        });
        // Stands outside the protected call so that the buffer is released after a trap as well.
        // The pointer is cleared so that nothing later uses the freed block.
        MemFree(imageWriter.buf);
        imageWriter.buf = nullptr;
        ExprReset();
        // The tag, the two signed numbers and two single bytes. When the head and the size each
        // encode in one byte, that is 1 + 1 + 1 + 2 = 5. A type with a name or an outer type would
        // not fit this sum.
        if (headerLength) *headerLength = 1 + S(static_cast<std::int32_t>(t->rttiFlag)).size() + S(t->size).size() + 2;
        return out;
    }
    // An entry shorter than its header, such as the empty one left by a trap, gives an empty
    // payload; without that test the start iterator would lie past the end.
    ImageBytes PayloadOf(TypeRecord* t) {
        std::size_t header = 0;
        ImageBytes entry = EntryOf(t, &header);
        return entry.size() < header ? ImageBytes{}
                                     : ImageBytes(entry.begin() + static_cast<std::ptrdiff_t>(header), entry.end());
    }

    // Reads one entry from these bytes into the current unit: 0, the trap's result, or -1 when
    // the image is rejected.
    int ReadEntry(UnitRecord* unit, const ImageBytes& bytes, TypeRecord** read = nullptr) {
        // The block is exactly as long as the entry, so the reader's end pointer is also the end
        // of the allocation and no spare bytes hide a read too far.
        auto* copy = new std::uint8_t[bytes.size()];
        std::memcpy(copy, bytes.data(), bytes.size());
        RdIndicesStart(static_cast<std::int32_t>(bytes.size()));
        imageReader = ImageReader{copy, copy, copy + bytes.size(), kImageFormatFlags, unit, kTypeTestPointer, 77};
        bool rejected = false;
        // Two kinds of failure are kept apart. A trap ends the protected call and gives its code
        // in rc; ImageRejected is a C++ exception and is caught inside, before it can leave the
        // protected function.
        int rc = Protected([&] {
            try {
                std::uint8_t tag = RdByte();
                // A false result counts as a rejection, just like the exception.
                if (!RdTypeEntry(unit, tag)) rejected = true;
                // The entry read last has the highest index, so the new type is at typeCnt - 1.
                if (read) *read = RdTypeAt(rdIdx.typeCnt - 1);
            } catch (const ImageRejected&) {
                rejected = true;
            }
        });
        // Runs after success, trap and rejection alike, as all three end up here; the index tables
        // and the copy are released before the result is chosen.
        RdIndicesFinish();
        delete[] copy;
        return rejected ? -1 : rc;
    }

    // A type of every form 0 to 27.
    UnitRecord* EveryForm() {
        UnitRecord* unit = MakeImageUnit("Forms");
        // Ties symbol and type in both directions. The way back through typeSym is what Ref prints
        // and what WalkerLines requires; a type without it would show as form and size.
        auto type = [&](const char* name, TypeRecord* t) {
            Symbol* s = Add(unit, nullptr, kSymType, name, t);
            t->typeSym = s;
            return t;
        };
        // The upper bound, 1 << 40, does not fit in 32 bits, so this type also tests wide bounds.
        // It is made first because most of the later types refer to it.
        TypeRecord* big = type("TBig", Ordinal(kFormInteger, 8, -5, std::int64_t{1} << 40, 0x40));
        big->rttiFlag = 7;
        type("TBlock", MakeType(kFormUntyped, 3))->align = 1;
        type("TFlag", Ordinal(kFormBoolean, 1, 0, 1, 2));
        type("TAnsi", Ordinal(kFormAnsiChar, 1, 0, 255, 2));
        type("TWide", Ordinal(kFormWideChar, 2, 0, 65535, 8));
        TypeRecord* i64 = type("TI64", Ordinal(kFormInt64, 8, INT64_MIN, INT64_MAX, 0x40));
        TypeRecord* color = type("TColor", Ordinal(kFormEnum, 1, 0, 2, 3));
        // The literal's type is the enumeration itself, so the type has to exist before the
        // literal can be made and stored in it.
        color->ord.firstLiteral = AddVar(unit, "Red", 0, color);

        TypeRecord* rec = type("TRec", MakeType(kFormRecord, 12));
        rec->align = 0x12;
        rec->st.alignInfo = 2;
        rec->st.typeFlags = 0x1C5;
        rec->st.rttiVisibility = 4;
        // The members are made before the variant parts, which refer to them by symbol.
        Symbol* lo = AddMember(rec, kSymField, "Lo", big);
        Symbol* hi = AddMember(rec, kSymField, "Hi", big);
        Symbol* tag = AddMember(rec, kSymField, "Tag", color);
        ImageVariantPart* inner = Part(5, hi, nullptr, {3}, nullptr);
        inner->next = Part(6, nullptr, lo, {4, -4});
        ImageVariantPart* first = Part(0, tag, nullptr, {0});
        first->next = Part(1, lo, hi, {1, 2}, inner);
        // The finished tree has two outer parts, the second with two nested ones. Parts prints it
        // as "(0 Tag - w10 {0,})(1 Lo Hi w11 {1,2,}(5 Hi - w15 {3,})(6 - Lo w16 {4,-4,}))", which
        // covers a missing first reference, a missing second one and a negative selector.
        testVariantParts[rec] = first;

        TypeRecord* scoped = type("TInner", Ordinal(kFormEnum, 1, 0, 1, 2));
        // The first literal here is a member of the outer record, TRec's Hi, and the flag
        // kEnumMemberRef goes with that; TColor's literal is a symbol of the unit instead.
        scoped->outerType = rec;
        scoped->ord.enumFlags = kEnumMemberRef;
        scoped->ord.firstLiteral = hi;

        TypeRecord* ptr = type("PBig", MakeType(kFormPointer, 8));
        ptr->align = kTypeTestPointerCode;
        ptr->ptr.baseType = big;
        ptr->ptr.pointerMath = 1;
        TypeRecord* dyn = type("TBigs", MakeType(kFormDynArray, 8));
        dyn->align = kTypeTestPointerCode;
        dyn->dyn.arrayType = big;

        TypeRecord* ia = type("IA", MakeType(kFormInterface, 8));
        ia->align = kTypeTestPointerCode;
        ia->st.intf.intfFlags = 0x03;
        // Gives 0, 17, 34 and so on up to 255: sixteen different bytes, so any two that change
        // places are noticed.
        for (std::uint8_t i = 0; i < 16; ++i) ia->st.intf.guid[i] = static_cast<std::uint8_t>(i * 17);
        ia->st.virtualCount = 4;
        ia->st.rttiVisibility = 1;
        ia->st.typeFlags = 2;
        Symbol* run = AddMember(ia, kSymMethod, "Run", big);
        Symbol* count = AddMember(ia, kSymMethod, "Count", big);
        TypeRecord* ib = type("IB", MakeType(kFormInterface, 8));
        ib->align = kTypeTestPointerCode;
        ib->st.ancestor = ia;
        ib->st.typeFlags = 2 | kTypeIsFragment;
        AddMember(ib, kSymField, "Dummy", big);

        TypeRecord* shape = type("TShape", MakeType(kFormClass, 8));
        shape->align = 0x23;
        shape->st.alignInfo = 0x13;
        shape->st.typeFlags = 0x05;
        shape->st.cls.instanceSize = 24;
        shape->st.cls.vmtOffset = 0;
        shape->st.virtualCount = 3;
        shape->st.word1 = 0x11;
        shape->st.nextPublished = 2;
        shape->st.rttiVisibility = 6;
        shape->st.cls.classFlags = 0x12340 | kClassHasDispIds;
        auto* ids = static_cast<DispIdDesc*>(UnitAllocZ(sizeof(DispIdDesc)));
        ids->first = 3;
        ids->count = 2;
        // Room for two values of four bytes, matching count. The line printed for them is
        // "dispids=3:7,-9,", with a negative value to check the sign.
        ids->values = static_cast<std::int32_t*>(UnitAllocZ(8));
        ids->values[0] = 7;
        ids->values[1] = -9;
        shape->st.cls.reserved = ids;
        Symbol* deleg = AddMember(shape, kSymField, "FDeleg", ib);
        AddMember(shape, kSymField, "FSize", big);
        InterfaceEntry* ea = Implements(shape, ia, 16);
        InterfaceEntry* eb = Implements(shape, ib, 24);
        Symbol* go = AddMember(shape, kSymMethod, "Go", big);
        SetImplementsProperty(eb, deleg);
        // IA comes before IB in the list, so this link points forward: the reader meets it before
        // it has read the entry it leads to.
        ea->resolvedThrough = eb;
        // Resolution clauses name the interface's methods, inherited ones too, and the class's.
        Resolve(eb, run, go, "Go");
        // A resolution with neither method nor name. The text expected below lists Count before
        // Run although Run is added first, so the newest resolution stands at the front.
        Resolve(ea, run, nullptr, nullptr);
        Resolve(ea, count, go, "Go");

        TypeRecord* ref = type("TShapeClass", MakeType(kFormClassRef, 8));
        ref->align = kTypeTestPointerCode;
        ref->ref.classType = shape;
        ref->ref.word = 5;

        TypeRecord* proc = type("TEvent", MakeType(kFormProcedure, 2 * kTypeTestPointer));
        proc->align = 3;
        // A procedure type of two pointers needs kProcMethodPointer, or writing it stops; 0x100
        // adds a second bit to carry.
        proc->proc.routineFlags = kProcMethodPointer | 0x100;
        proc->proc.resultType = big;
        proc->proc.callConv = 3;
        Symbol** ptail = &proc->proc.params;
        for (const char* n : {"Sender", "Count"}) {
            // The first letter picks the type, so the list prints as
            // "Sender:TShape@1,Count:TBig@1,".
            Symbol* p = NewSymbol(kSymValParam, n[0] == 'S' ? shape : big, n);
            p->level = 1;
            p->next = nullptr;
            *ptail = p;
            ptail = &p->next;
        }

        TypeRecord* comp = type("TComp", MakeType(kFormReal, 8));
        comp->align = 3;
        comp->real.subtype = kRealComp;
        comp->real.scale = 1;
        TypeRecord* dbl = type("TDouble", MakeType(kFormReal, 8));
        dbl->align = 3;
        dbl->real.subtype = kRealDouble;
        TypeRecord* cur = type("TMoney", MakeType(kFormReal, 8));
        cur->align = 3;
        cur->real.subtype = kRealCurrency;
        cur->real.scale = 10000;

        TypeRecord* set = type("TSmallSet", MakeType(kFormSet, 4));
        set->set.elementType = color;
        set->set.firstByte = 2;
        // Must equal the first byte plus the size less one, 2 + 4 - 1 = 5. The reader computes it
        // that way, so any other number would not come back and the comparison would fail.
        set->set.lastByte = 5;

        TypeRecord* byteRange = type("TIdx", Ordinal(kFormInteger, 1, 0, 9, 3));
        TypeRecord* ansi = type("TChar", Ordinal(kFormAnsiChar, 1, 0, 255, 2));
        const std::uint8_t stringForms[] = {kFormShortString, kFormAnsiString, kFormWideString, kFormUnicodeString};
        const char* stringNames[] = {"TShort", "TAnsiStr", "TWideStr", "TUniStr"};
        for (int i = 0; i < 4; ++i) {
            // Only the first, the short string, has 256 bytes and alignment code 0; the other
            // three have 8 bytes and code 3.
            TypeRecord* s = type(stringNames[i], MakeType(stringForms[i], i == 0 ? 256 : 8));
            s->align = i == 0 ? 0 : 3;
            s->arr.elementType = ansi;
            s->arr.indexType = byteRange;
        }
        TypeRecord* arr = type("TTen", MakeType(kFormArray, 80));
        arr->align = 3;
        arr->arr.elementType = i64;
        arr->arr.indexType = byteRange;

        TypeRecord* old = type("TOld", MakeType(kFormObject, 12));
        old->align = 2;
        old->st.alignInfo = 2;
        old->st.typeFlags = 2;
        old->st.cls.vmtOffset = 4;
        old->st.cls.instanceSize = 12;
        old->st.virtualCount = 1;
        old->st.cls.classFlags = 0x1234;
        AddMember(old, kSymField, "X", big);

        TypeRecord* var = type("TOle", MakeType(kFormVariant, 24));
        var->align = 3;
        var->variant.variantKind = 1;
        TypeRecord* file = type("TBigFile", MakeType(kFormFile, FileRecordSize()));
        file->align = kTypeTestPointerCode;
        file->file.elementType = big;
        // No element type is set, while the reader gives one to every text file. The comparison
        // still holds because Fields prints nothing of it.
        TypeRecord* text = type("TText", MakeType(kFormText, TextRecordSize()));
        text->align = kTypeTestPointerCode;

        TypeRecord* help = type("THelp", MakeType(kFormHelper, 8));
        help->align = 3;
        help->st.typeFlags = 2 | kTypeIsFragment;
        help->st.cls.extendedType = shape;
        help->st.cls.helperReserved = big;

        TypeRecord* pair = type("TPair", MakeType(kFormClass, 8));
        pair->align = 3;
        pair->st.typeFlags = 2;
        TypeRecord* paramType = NewGenericParamRecord();
        paramType->form = kFormTypeParam;
        paramType->size = 8;
        paramType->align = kTypeTestPointerCode;
        Symbol* t = NewSymbol(kSymType, paramType, "T");
        t->level = 0;
        t->next = nullptr;
        // Needed as for the named types: without it the parameter would not print as T, and
        // WalkerLines would leave it out.
        paramType->typeSym = t;
        pair->gen.typeParams = t;
        AddMember(pair, kSymField, "FFirst", paramType);

        TypeRecord* inst = type("TPairOfBig", MakeType(kFormInstantiated, 8));
        inst->align = kTypeTestPointerCode;
        // The instance names its generic type, its arguments and the type it stands for; Fields
        // shows them as "actual=TPair generic=TPair args=[TBig]".
        inst->gen.genericType = pair;
        inst->gen.typeArgs = NewTypeList(big);
        inst->inst.resolved = pair;
        // The unit made the instance, as a compiled unit makes its own: it is in the unit's list.
        AddGenInstOfUnit(unit, inst);
        return unit;
    }
};

TEST_F(UnitTypeEntriesTest, TagsOfTheForms) {
    // Indexed by form. The tags fill 64 to 91 without a gap but not in the order of the forms:
    // form 3 has tag 81, and form 4 has 67. They are written out here so that a change to the
    // tables the writer and reader use is noticed.
    const std::uint8_t tags[kFormCount] = {64, 65, 66, 81, 67, 68, 69, 88, 70, 71, 72, 86, 73, 74,
                                           75, 82, 85, 91, 84, 76, 77, 78, 83, 79, 80, 87, 89, 90};
    for (std::uint8_t f = 0; f < kFormCount; ++f) {
        EXPECT_EQ(tagOfForm(f), tags[f]) << int(f);
        EXPECT_EQ(formOfTag(tags[f]), f);
        EXPECT_EQ(typeSizeOfTag(tags[f]), typeSizeOfForm[f]);
    }
    // 63 and 92 lie just outside the range of tags. kFormCount is the answer for a tag that
    // belongs to no form, so callers can test for it.
    for (std::uint8_t unused : {63, 92, 99}) EXPECT_EQ(formOfTag(unused), kFormCount);
}

TEST_F(UnitTypeEntriesTest, EveryFormComesBackFieldByFieldAndWritesTheSameBytes) {
    UnitRecord* unit = EveryForm();
    std::string before = TypesOf(unit);
    // Keeps the test honest when a form is added: without a type of that form in EveryForm, the
    // round trip would pass and prove nothing about it. The space after the number stops "form=1 "
    // from matching form=10.
    for (std::uint8_t f = 0; f < kFormCount; ++f)
        EXPECT_NE(before.find("form=" + std::to_string(f) + " "), std::string::npos) << "fixture lacks form " << int(f);
    // The implemented interfaces: delegation, shared slot and resolution clauses in list order.
    EXPECT_NE(before.find(" intf IA by=- through=IB off=16 second=17 res Count>Go:Go res Run>-:-"), std::string::npos)
        << before;
    EXPECT_NE(before.find(" intf IB by=FDeleg through=- off=24 second=25 res Run>Go:Go"), std::string::npos);
    ImageBytes first = WriteImage(unit);
    ASSERT_EQ(trapResult, 0) << LastText();
    // An independent reader of the format sees the same types.
    std::string walked;
    // The lines are compared only when Walk returns true; otherwise the test goes on with the
    // round trip alone.
    if (Walk(first, &walked, "--types")) {
        EXPECT_EQ(walked, WalkerLines(unit));
    }
    UnitRecord* back = Read(first);
    ASSERT_NE(back, nullptr) << LastText();
    std::string after = TypesOf(back);
    // Fragments of classes, interfaces and records are listed; a helper's flag lists nothing.
    std::vector<std::string> fragments;
    for (const TypeList* l = back->fragmentTypes; l; l = l->next) fragments.push_back(l->type->typeSym->name);
    // Sorted, so the test asks which types are listed and not in what order.
    std::sort(fragments.begin(), fragments.end());
    EXPECT_EQ(fragments, (std::vector<std::string>{"IB", "TRec", "TShape"}));
    // What the reader gives a text file and what it drops of the interface flags are not stored.
    EXPECT_EQ(after, before);
    // Writing again catches what the text leaves out, such as the masked flag bits, as far as it
    // is stored: a difference there would change the bytes.
    ImageBytes again = WriteImage(back);
    ASSERT_EQ(trapResult, 0) << LastText();
    EXPECT_EQ(again, first) << "a unit read back writes the image it came from";
}

// The payloads whose encoding is easiest to get wrong, byte for byte after the header.
TEST_F(UnitTypeEntriesTest, PayloadBytesOfOrdinalsRealsAndSets) {
    MakeImageUnit("Payloads");
    auto cat = [](std::initializer_list<ImageBytes> parts) {
        ImageBytes out;
        for (const ImageBytes& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    auto ordinal = [&](std::uint8_t form, std::int32_t size, std::int64_t low, std::int64_t high, std::uint16_t mask) {
        TypeRecord* t = Ordinal(form, size, low, high, mask);
        // Without a base type the payload starts with the reference 0, so the expected bytes do
        // not depend on index numbers.
        t->ord.baseType = nullptr;
        return t;
    };
    // The cases below fix three shapes: kRealComp with word 1 is the single byte 0x05, kRealDouble
    // with word 0 is 0x02, and kRealCurrency is 0x85 followed by the signed word, even when that
    // is 0. So 0x05 alone does not mean kind 5; the high bit tells them apart.
    auto real = [&](std::uint8_t kind, std::int16_t word) {
        TypeRecord* t = MakeType(kFormReal, 8);
        t->real.subtype = kind;
        t->real.scale = word;
        return t;
    };
    TypeRecord* set = MakeType(kFormSet, 4);
    // Only the first byte and the element reference, 0 here, are expected in the payload; the 6
    // below appears nowhere in it.
    set->set.firstByte = 3;
    set->set.lastByte = 6;
    // Stands before a bound stored as eight bytes, lowest byte first. -(1 << 33) is
    // 0xFFFFFFFE00000000 and so ends in FE FF FF FF, and 1 << 40 has its single 01 in the sixth
    // byte. Small bounds take the short form: 1 is the byte 0x02.
    ImageBytes ff = {0xFF};
    struct Case {
        const char* what;
        TypeRecord* type;
        ImageBytes payload;
    } cases[] = {
        {"Boolean 0..1", ordinal(kFormBoolean, 1, 0, 1, 2), cat({U(0), {0x00}, {0x02}, U(2)})},
        {"subrange beyond 32 bits", ordinal(kFormInt64, 8, -(std::int64_t{1} << 33), std::int64_t{1} << 40, 0x40),
         cat({U(0),
              ff,
              {0x00, 0x00, 0x00, 0x00, 0xFE, 0xFF, 0xFF, 0xFF},
              ff,
              {0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00},
              U(0x40)})},
        {"real of kind 4 with second word 1", real(kRealComp, 1), {0x05}},
        {"real of kind 2", real(kRealDouble, 0), {0x02}},
        {"real with a second word", real(kRealCurrency, 10000), cat({{0x85}, S(10000)})},
        {"real of kind 5 without a second word", real(kRealCurrency, 0), cat({{0x85}, S(0)})},
        {"set", set, cat({{0x03}, U(0)})},
    };
    for (const Case& c : cases) {
        // Compared as hex text, so a failure shows the bytes. PayloadOf writes the type anew at
        // each call, and as each starts from fresh indices the results agree.
        EXPECT_EQ(HexBytes(PayloadOf(c.type).data(), static_cast<std::int32_t>(PayloadOf(c.type).size())),
                  HexBytes(c.payload.data(), static_cast<std::int32_t>(c.payload.size())))
            << c.what;
        EXPECT_EQ(trapResult, 0) << c.what;
    }
}

// What the reader makes of payloads that store less than the type holds.
TEST_F(UnitTypeEntriesTest, ReadingRecomputesWhatIsNotStored) {
    UnitRecord* unit = MakeImageUnit("Derived");
    TypeRecord* set = MakeType(kFormSet, 4);
    set->set.firstByte = 3;
    set->set.lastByte = 99;  // not stored: the reader recomputes it from the size
    TypeRecord* comp = MakeType(kFormReal, 8);
    comp->real.subtype = kRealComp;
    comp->real.scale = 1;
    TypeRecord* text = MakeType(kFormText, TextRecordSize());
    TypeRecord* setBack = nullptr;
    TypeRecord* compBack = nullptr;
    TypeRecord* textBack = nullptr;
    // Each pair joins a type with the place for its copy. Only the first spells out std::pair; the
    // others take their type from it.
    for (auto [t, back] : {std::pair{set, &setBack}, {comp, &compBack}, {text, &textBack}}) {
        ImageBytes entry = EntryOf(t);
        ASSERT_EQ(trapResult, 0) << LastText();
        ASSERT_EQ(ReadEntry(unit, entry, back), 0) << int(t->form) << " " << LastText();
        ASSERT_NE(*back, nullptr);
    }
    EXPECT_EQ(setBack->set.firstByte, 3);
    // Computed as 3 + 4 - 1 = 6, so the 99 above has left no trace.
    EXPECT_EQ(setBack->set.lastByte, 6);
    EXPECT_EQ(setBack->align & 0x0F, 0);
    // The single byte 0x05 has to be taken apart again into the kind and a second word of 1.
    EXPECT_EQ(compBack->real.subtype, kRealComp);
    EXPECT_EQ(compBack->real.scale, 1);
    ASSERT_NE(textBack->file.elementType, nullptr);
    EXPECT_EQ(textBack->file.elementType->form, kFormAnsiChar);
}

// A record ends with its member list unless it has variant parts, which end with 162.
TEST_F(UnitTypeEntriesTest, OnlyARecordWithVariantPartsCarriesThem) {
    MakeImageUnit("Variants");
    for (bool withParts : {false, true}) {
        // A new record for each pass, so the parts registered for one cannot show up in the other.
        TypeRecord* rec = MakeType(kFormRecord, 8);
        Symbol* f = AddMember(rec, kSymField, "F", MakeType(kFormInteger, 4));
        if (withParts) testVariantParts[rec] = Part(1, f, nullptr, {1});
        ImageBytes payload = PayloadOf(rec);
        ASSERT_EQ(trapResult, 0) << LastText();
        ASSERT_FALSE(payload.empty());
        EXPECT_EQ(payload.back(), withParts ? std::uint8_t{kTagVariantEnd} : std::uint8_t{kTagEndList}) << withParts;
        // Counts raw bytes, so the numbers in this record must not encode to a byte equal to
        // kTagVariantPart; the pass without parts, which expects 0, checks that.
        EXPECT_EQ(std::count(payload.begin(), payload.end(), kTagVariantPart), withParts ? 1 : 0) << withParts;
    }
}

// A procedure type twice the pointer size is a method pointer only with flag 0x10: without it,
// writing stops, and so does reading an entry that claims it.
TEST_F(UnitTypeEntriesTest, AProcedureTypeOfAnUnexpectedSizeIsInternalError) {
    UnitRecord* unit = MakeImageUnit("Procs");
    const std::int32_t pointer = kTypeTestPointer;
    // 12 bytes is neither one pointer nor two on either target, 4 and 8 or 8 and 16, so it is
    // refused even with the method flag.
    struct Case {
        std::int32_t size;
        std::uint32_t flags;
        bool allowed;
    } cases[] = {{0, 0, true},
                 {pointer, 0, true},
                 {2 * pointer, kProcMethodPointer, true},
                 {2 * pointer, 0, false},
                 {12, kProcMethodPointer, false}};
    for (const Case& c : cases) {
        // Cleared for each case, so LastText cannot return the message of the one before.
        host.messages.clear();
        TypeRecord* t = MakeType(kFormProcedure, c.size);
        t->proc.routineFlags = c.flags;
        // The bytes are not needed; whether writing trapped is left in trapResult.
        EntryOf(t);
        EXPECT_EQ(trapResult == 0, c.allowed) << c.size << " " << c.flags;
        if (!c.allowed) {
            EXPECT_EQ(LastText(), "F2084 Internal Error: URW" + std::to_string(kUrwProcTypeSize)) << LastText();
        }
    }
    // The entry of a method pointer with its flag taken away.
    TypeRecord* t = MakeType(kFormProcedure, 2 * pointer);
    // The extra bit 0x100 keeps the number large, so taking the method flag away can leave its
    // encoded length unchanged.
    t->proc.routineFlags = kProcMethodPointer | 0x100;
    std::size_t header = 0;
    ImageBytes entry = EntryOf(t, &header);
    ASSERT_EQ(trapResult, 0) << LastText();
    ImageBytes with = U(kProcMethodPointer | 0x100), without = U(0x100);
    // The flags are patched in place, which works only while both encodings have the same length;
    // otherwise the bytes after them would shift and the reader would fail for another reason.
    ASSERT_EQ(with.size(), without.size());
    // Confirms that the payload begins with the routine flags before they are overwritten.
    ASSERT_TRUE(std::equal(with.begin(), with.end(), entry.begin() + static_cast<std::ptrdiff_t>(header)));
    std::copy(without.begin(), without.end(), entry.begin() + static_cast<std::ptrdiff_t>(header));
    host.messages.clear();
    // Accepts a trap as well as a rejection; the message below decides that it was the size check.
    EXPECT_NE(ReadEntry(unit, entry), 0);
    EXPECT_EQ(LastText(), "F2084 Internal Error: URW" + std::to_string(kUrwProcTypeSize)) << LastText();
}

// Damage inside a type entry that the reader must name, not read past.
TEST_F(UnitTypeEntriesTest, UnclosedVariantPartsAndUnknownMembersAreInternalErrors) {
    UnitRecord* unit = MakeImageUnit("Damaged");
    TypeRecord* rec = MakeType(kFormRecord, 8);
    Symbol* f = AddMember(rec, kSymField, "F", MakeType(kFormInteger, 4));
    testVariantParts[rec] = Part(1, f, nullptr, {1});
    ImageBytes good = EntryOf(rec);
    ASSERT_EQ(trapResult, 0) << LastText();
    // The entry ends 162 (the part) 162 (the list); the part's member reference is the first U
    // after its value.
    std::size_t part = static_cast<std::size_t>(std::find(good.begin(), good.end(), kTagVariantPart) - good.begin());
    // A search that finds nothing gives the size of the entry, so this stops the test before the
    // offsets below are used.
    ASSERT_LT(part, good.size());
    // Each case changes one byte. The first turns the part's closing tag, second from the end,
    // into the tag that ends a list. The second goes past the part's tag and its value 1 to the
    // member reference and puts 7 there, while the record has a single member.
    struct Case {
        const char* what;
        std::size_t at;
        std::uint8_t value;
        int error;
    } cases[] = {
        {"a part closed by another tag", good.size() - 2, kTagEndList, kUrwVariantNotClosed},
        {"a member ordinal no member has", part + 1 + S(1).size(), U(7)[0], kUrwMemberOrdinal},
    };
    for (const Case& c : cases) {
        // Starts from the undamaged entry each time, so the cases do not add up.
        ImageBytes bad = good;
        bad[c.at] = c.value;
        host.messages.clear();
        // Greater than 0 asks for a trap: a rejection gives -1 and would fail here, as this damage
        // has to be named by an internal error.
        EXPECT_GT(ReadEntry(unit, bad), 0) << c.what;
        EXPECT_EQ(LastText(), "F2084 Internal Error: URW" + std::to_string(c.error)) << c.what << ": " << LastText();
    }
}

}  // namespace
