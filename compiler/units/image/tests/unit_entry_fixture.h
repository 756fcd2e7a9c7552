/*
 * Lets a test build a unit by hand, write it to image bytes, read it back and compare the two as
 * text. The fixture's set-up swaps its own type writer and reader into the shared
 * unitImageServices table, and tags it doesn't handle go on to the reader installed before. The
 * text builders call one another from symbols to types to members, and print names or yes/no
 * answers where a field holds an address, since addresses differ between a unit and its copy.
 * Further helpers run a single constant through the coder and patch or search raw image bytes.
 */
#pragma once
// Test scaffolding for the symbol entries of compiled-unit images: a stand-in for the type entries
// (tag 64, the form and the size; for structured types their member list, for types that may be
// generic their parameter list) and a text of every symbol, member and parameter field an image
// carries, to compare a unit with the unit read back from its image.

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "attributes.h"
#include "constant_values.h"
#include "gtest/gtest.h"
#include "memory.h"
#include "property_descriptor.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"
#include "unit_coder.h"
#include "unit_generic_param_lists.h"
#include "unit_image.h"
#include "unit_image_fixture.h"
#include "unit_image_indices.h"
#include "unit_image_stream.h"
#include "unit_image_tags.h"
#include "unit_integers.h"
#include "unit_member_lists.h"
#include "unit_symbol_entries.h"

// Type entries are stood in for by tag 64, the form and the size: enough for what symbol entries
// take from their types.
constexpr std::uint8_t kStandInTypeTag = 64;
// The entry reader that was installed before StandInReadEntry took its place. SetUp must fill it
// before any image is read, because every tag other than 64 is passed to it.
inline bool (*realReadEntry)(UnitRecord*, std::uint8_t);

// Writer, reader and text builders share this test, so they agree on which forms carry a member
// list. The form indexes typeDesc directly and must be below kFormCount.
inline bool StandInHasMembers(std::uint8_t form) { return (typeDesc[form] & kTdStructured) != 0; }

// The order of the bytes is a contract with StandInReadEntry: tag, form, size, then interface
// flags and members, then the generic parameters. A change on one side needs the same change on
// the other.
inline void StandInWriteType(std::uint32_t index) {
    TypeRecord* t = WrTypeAt(index);
    WrByte(kStandInTypeTag);
    // A null type becomes form 0 with size 0 and nothing after it. The reader has no null case and
    // still looks form 0 up in both tables, so the two stay in step only while form 0 is neither
    // structured nor possibly generic.
    WrByte(t ? t->form : 0);
    WrUnsigned(t ? static_cast<std::uint32_t>(t->size) : 0);
    if (!t) return;
    if (StandInHasMembers(t->form)) {
        if (t->form == kFormInterface) WrByte(t->st.intf.intfFlags);
        WrFieldList(t);
    }
    if (possibleGenericType[t->form]) {
        // The presence byte is needed because a form that may be generic often has no parameters:
        // 0 ends the entry here, 1 announces a parameter list.
        WrByte(t->gen.typeParams ? 1 : 0);
        if (t->gen.typeParams) WrGenericParamList(t->gen.typeParams);
    }
}

inline bool StandInReadEntry(UnitRecord* unit, std::uint8_t tag) {
    if (tag != kStandInTypeTag) return realReadEntry(unit, tag);
    // The form isn't known until after the allocation, so the record gets the full size of
    // TypeRecord, which has room for the fields of whichever form follows.
    TypeRecord* t = NewType(static_cast<std::int32_t>(sizeof(TypeRecord)));
    t->form = RdByte();
    // The form comes from the image and indexes typeDesc and possibleGenericType below, so its
    // range is checked first.
    if (t->form >= kFormCount) RdReject();
    t->size = static_cast<std::int32_t>(RdUnsigned());
    if (StandInHasMembers(t->form)) {
        // The flags are stored before RdFields runs, so the record already has them while its
        // members are read.
        if (t->form == kFormInterface) t->st.intf.intfFlags = RdByte();
        RdFields(unit, t);
    }
    if (possibleGenericType[t->form] && RdByte()) {
        // The list's leading tag is consumed here, before RdGenericParamList is called for what
        // follows it.
        if (RdByte() != kTagGenericParams) RdReject();
        t->gen.typeParams = RdGenericParamList();
    }
    return true;
}

// Gives two lowercase digits per byte in memory order, so the bytes 0A FF become "0aff". A count
// of zero gives an empty string.
inline std::string HexBytes(const void* p, std::int32_t n) {
    std::string s;
    char buf[4];
    for (std::int32_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", static_cast<const std::uint8_t*>(p)[i]);
        s += buf;
    }
    return s;
}

class UnitSymbolEntriesTest : public UnitImageTest {
protected:
    void SetUp() override {
        UnitImageTest::SetUp();
        RegisterPersistentAttributes();
        InstallUnitImageCoder();
        InstallUnitSymbolEntries();
        // This must come after InstallUnitSymbolEntries and before the next line. Saved any later,
        // it would hold StandInReadEntry itself, which would then call itself without end on any
        // tag but 64.
        realReadEntry = unitImageServices.readEntry;
        unitImageServices.readEntry = StandInReadEntry;
        unitImageServices.writeType = StandInWriteType;
    }
    void TearDown() override {
        ResetAttributes();
        // The table is global, so it is put back to its default state; otherwise the replaced
        // functions would stay in force for later tests in the same process.
        unitImageServices = UnitImageServices{};
        UnitImageTest::TearDown();
    }

    TypeRecord* MakeType(std::uint8_t form, std::int32_t size) {
        TypeRecord* t = NewGenericRecord();
        t->form = form;
        t->size = size;
        return t;
    }

    // A symbol at the end of a list; the unit's list when list is null.
    Symbol* Add(UnitRecord* unit, Symbol** list, std::uint8_t kind, const char* name, TypeRecord* type,
                std::uint8_t flags = 0, std::int8_t level = 0) {
        Symbol* s = NewSymbol(kind, type, name);
        s->flags = flags;
        s->level = level;
        s->next = nullptr;
        // symTail points at the link that the next symbol goes into. After A is added it is the
        // address of A's next field, so adding B fills that field and moves the tail on to B's.
        // Other lists have no tail pointer and are walked to their end.
        if (!list) {
            *unit->unitScope->symTail = s;
            unit->unitScope->symTail = &s->next;
        } else {
            while (*list) list = &(*list)->next;
            *list = s;
        }
        return s;
    }

    Symbol* AddRoutine(UnitRecord* unit, Symbol** list, std::uint8_t kind, const char* name, std::uint8_t flags = 0,
                       std::int8_t level = 0) {
        TypeRecord* t = NewProcedureType();
        t->align = 3;
        t->proc.resultType = nullptr;
        Symbol* s = Add(unit, list, kind, name, t, flags, level);
        // The type points back at its symbol, as the symbol points at its type. ListText prints
        // this link as "named" for type symbols.
        t->typeSym = s;
        return s;
    }

    // Starts with form, size and the low four bits of the alignment, so a type of form 5, size 8
    // and alignment 3 begins "T5/8/3". Null gives "-".
    std::string TypeText(const TypeRecord* t, int depth) {
        if (!t) return "-";
        std::ostringstream o;
        o << "T" << int(t->form) << "/" << t->size << "/" << int(t->align & 15);
        // Types can reach themselves through their members, so the depth limit is what ends the
        // recursion. Each member level adds two: a record at depth 0 prints its members' types at
        // 2, theirs at 4, and at 6 only the head is left. Callers that want just the head pass 9.
        if (depth > 4) return o.str();
        if (possibleGenericType[t->form] && t->gen.typeParams) o << "<" << ParamsText(t->gen.typeParams) << ">";
        if (StandInHasMembers(t->form)) o << MembersText(t, depth + 1);
        if (t->form != kFormProcedure) return o.str();
        o << "{rf=" << std::hex << t->proc.routineFlags << std::dec << " cc=" << int(t->proc.callConv)
          << " res=" << TypeText(t->proc.resultType, depth + 1) << " ctx=" << TypeText(t->outerType, depth + 1)
          << " next=" << (t->proc.nextOverload ? t->proc.nextOverload->name : "-") << " [";
        o << ListText(t->proc.params, depth + 1) << "]";
        for (DefaultParam* d = t->proc.defaultParams; d; d = d->next)
            o << " default " << (d->param ? d->param->name : "-") << "=" << (d->constant ? d->constant->name : "-");
        o << "}";
        return o.str();
    }

    static const char* NameOf(const Symbol* s) { return s ? s->name : "-"; }

    std::string ParamsText(const Symbol* params) {
        std::ostringstream o;
        for (const Symbol* p = params; p; p = p->next)
            o << (p == params ? "" : ",") << int(p->kind) << " " << p->name << "#" << p->memberNo << " f=" << std::hex
              << int(p->flags) << " mf=" << int(p->memberFlags) << std::dec << " " << TypeText(p->type, 9)
              << AttrText(p);
        return o.str();
    }

    // The low five bits of the hash choose one of 32 chains, so hash 37 is looked up in chain 5.
    // Members are compared by address, so another member of the same name doesn't count as a hit.
    static bool InMemberHash(const TypeRecord* t, const Symbol* m) {
        if (!t->st.memberTable) return false;
        for (const Symbol* s = t->st.memberTable[m->hash & 31]; s; s = s->hashNext)
            if (s == m) return true;
        return false;
    }

    // Every field of each member that the image carries, its ordinal and whether the member hash
    // holds it.
    std::string MembersText(const TypeRecord* t, int depth) {
        std::ostringstream o;
        std::string indent(static_cast<std::size_t>(2 * depth + 2), ' ');
        if (t->form == kFormInterface) o << " intf=" << int(t->st.intf.intfFlags);
        o << " default=" << NameOf(t->st.defaultProp) << " {";
        for (const Symbol* m = t->st.members; m; m = m->next) {
            o << "\n"
              << indent << int(m->kind) << " '" << m->name << "' #" << m->memberNo << " f=" << std::hex << int(m->flags)
              << " mf=" << int(m->memberFlags) << " more=" << (m->extraFlags | m->extraFlags2 << 8) << std::dec
              << (InMemberHash(t, m) ? " hashed" : "");
            // The cast alone reads nothing. Whether value really holds a symbol's address depends
            // on the kind and the type's form, so only the cases where it does may follow this
            // pointer.
            auto valueSym = reinterpret_cast<const Symbol*>(static_cast<std::uintptr_t>(m->value));
            switch (m->kind) {
                case kSymThreadVar:
                case kSymClassVar: o << " storage=" << NameOf(valueSym); break;
                case kSymConst: o << " const=" << ConstText(m); break;
                case kSymField: o << " offset=" << static_cast<std::int32_t>(m->value); break;
                case kSymProperty: {
                    o << " slot=" << m->slot;
                    // With bit 2 set in an interface's flags, its properties are not asked for a
                    // descriptor, and value is printed as a plain number instead.
                    const PropDesc* d =
                        t->form == kFormInterface && (t->st.intf.intfFlags & 2) ? nullptr : PropDescOf(m);
                    if (!d) {
                        o << " value=" << static_cast<std::int32_t>(m->value);
                        break;
                    }
                    o << " index=" << d->index << " access=";
                    for (const Symbol* a : d->accessors) o << NameOf(a) << ",";
                    // The declaring type is an address, so it is printed as 1 or 0 for whether it
                    // is the very record being listed. That also shows whether a read descriptor
                    // was tied to the new record.
                    o << " dflt=" << d->defaultValue << " owner=" << (d->declaringType == t);
                    break;
                }
                case kSymMethod:
                case kSymConstructor:
                case kSymDestructor:
                    o << " slot=" << m->slot;
                    if (t->form == kFormInterface)
                        o << " value=" << static_cast<std::int32_t>(m->value);
                    else
                        o << " impl=" << NameOf(valueSym) << (valueSym && valueSym->type == m->type ? " own-type" : "");
                    break;
                default: break;
            }
            if (m->kind != kSymConst || m->type) o << " type=" << TypeText(m->type, depth + 1);
            o << AttrText(m);
        }
        o << "}";
        return o.str();
    }

    // A constant's value is either the number itself or the address of a block, and the type
    // decides which. Without a type, or with a zero value, the number is printed and no block is
    // touched, so a string constant without a block gives "0".
    std::string ConstText(const Symbol* s) {
        const TypeRecord* t = s->type;
        const void* block = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(s->value));
        if (!t || !block) return std::to_string(static_cast<std::int32_t>(s->value));
        switch (t->form) {
            case kFormAnsiString: {
                auto* v = static_cast<const AnsiStringVal*>(block);
                return HexBytes(v, static_cast<std::int32_t>(kAnsiStringHeader + v->length + 1));
            }
            case kFormWideString: {
                auto* v = static_cast<const WideStringVal*>(block);
                // The length counts two-byte characters and the terminator takes two bytes more:
                // length 3 means 6 + 2 = 8 bytes after the header.
                return HexBytes(v, static_cast<std::int32_t>(kWideStringHeader + 2 * v->length + 2));
            }
            case kFormUnicodeString: {
                auto* v = static_cast<const UnicodeStringVal*>(block);
                return HexBytes(v, static_cast<std::int32_t>(kUnicodeStringHeader + 2 * v->length + 2));
            }
            // Real constants are compared as ten bytes, whatever size their type has.
            case kFormReal: return HexBytes(block, 10);
            default: break;
        }
        // Forms up to kFormProcedure of at most four bytes keep the number in value. Anything else
        // is a block of the type's size, so an eight-byte integer prints as 16 hex digits.
        if (t->form <= kFormProcedure && t->size <= 4) return std::to_string(static_cast<std::int32_t>(s->value));
        return HexBytes(block, t->size);
    }

    std::string AttrText(const Symbol* s) {
        std::string out;
        for (Attribute* a = s->attributes; a; a = a->next) {
            if (!GetAttrWriteProc(a->key)) continue;  // never stored
            out += " attr" + std::to_string(a->key);
            // Only this attribute has its contents printed. For other stored attributes the text
            // shows the key alone, so a comparison covers their presence and order.
            if (a->key == kAttrSymbol) {
                auto* sa = static_cast<SymbolAttr*>(a);
                std::ostringstream o;
                o << "(" << std::hex << sa->flagsEx << std::dec << " " << (sa->message ? sa->message : "");
                for (const CustomAttribute* ca = sa->customAttrs; ca; ca = ca->next) {
                    o << " [" << NameOf(ca->ctor) << " " << int(ca->byte) << " " << TypeText(ca->attrType, 9);
                    for (const Symbol* arg = ca->args; arg; arg = arg->next) {
                        if (arg->kind == kSymConst)
                            o << " " << TypeText(arg->type, 9) << "=" << ConstText(arg);
                        else
                            o << " " << TypeText(arg->type, 9) << "@"
                              << NameOf(reinterpret_cast<const Symbol*>(static_cast<std::uintptr_t>(arg->value)));
                    }
                    o << "]";
                }
                o << ")";
                out += o.str();
            }
        }
        return out;
    }

    std::string ListText(const Symbol* list, int depth) {
        std::ostringstream o;
        for (const Symbol* s = list; s; s = s->next) {
            o << "\n"
              << std::string(static_cast<std::size_t>(2 * depth), ' ') << int(s->kind) << " '" << s->name
              << "' f=" << std::hex << int(s->flags) << " mf=" << int(s->memberFlags)
              << " more=" << (s->extraFlags | s->extraFlags2 << 8) << std::dec << " lvl=" << int(s->level);
            if (s->flags & 0x40) o << " v=" << std::hex << versions[s] << std::dec;
            // These are the cases where value holds a symbol's address: an absolute variable
            // without flag bit 1, a namespace, and a level 0 symbol with member flag 0x80 that is
            // not a routine. The name is printed for them.
            bool valueIsSym = (s->kind == kSymAbsolute && !(s->flags & 1)) || s->kind == kSymNamespace ||
                              (s->level == 0 && (s->memberFlags & 0x80) && s->kind != kSymProc);

            if (s->kind == kSymConst)
                o << " const=" << ConstText(s);
            else if (valueIsSym)
                o << " sym="
                  << (s->value ? reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(s->value))->name : "-");
            else
                o << " value=" << static_cast<std::int64_t>(s->value);
            if (s->kind == kSymNamespace) {
                o << " {" << ListText(s->symLink, depth + 1) << "}";
            } else if (s->kind != kSymLabel) {
                o << " type=" << TypeText(s->type, depth);
            }
            // Tells a type's own name from an alias: if B is declared as another name for A's
            // type, that type's typeSym is A, so A prints "self" and B prints "other".
            if (s->kind == kSymType && s->type) o << " named=" << (s->type->typeSym == s ? "self" : "other");
            o << AttrText(s);
        }
        return o.str();
    }

    // Every symbol the image holds an entry for, as the walker lists them ("kind name", sorted):
    // the unit's list with the parameters and locals of routines and the members of namespaces,
    // and the members and generic parameters of the types these reach.
    std::string EntryLines(const UnitRecord* unit) {
        // Symbols and types share one set of visited addresses. It ends cycles and gives a symbol
        // reached by several paths one line, while distinct symbols of equal kind and name still
        // get a line each.
        std::set<const void*> seen;
        std::vector<std::string> lines;
        // Declared ahead of its body because the two walkers call each other. Both capture by
        // reference, so list must be assigned before the first call.
        std::function<void(const Symbol*)> list;
        std::function<void(const TypeRecord*)> type = [&](const TypeRecord* t) {
            if (!t || !seen.insert(t).second) return;
            if (t->form == kFormProcedure) {
                list(t->proc.params);
                type(t->proc.resultType);
            }
            if (StandInHasMembers(t->form)) list(t->st.members);
            if (possibleGenericType[t->form]) list(t->gen.typeParams);
            type(t->outerType);
        };
        list = [&](const Symbol* first) {
            for (const Symbol* s = first; s; s = s->next) {
                if (s == unit->unitSym || !seen.insert(s).second) continue;
                lines.push_back(std::to_string(s->kind) + " " + s->name);
                if (s->kind == kSymNamespace)
                    list(s->symLink);
                else if (s->kind != kSymLabel)
                    type(s->type);
            }
        };
        list(unit->unitScope->symList);
        // Sorting makes the result independent of the order in which the types were reached.
        std::sort(lines.begin(), lines.end());
        std::string out;
        for (const std::string& l : lines) out += l + "\n";
        return out;
    }

    std::string Symbols(const UnitRecord* unit) {
        const Symbol* first = unit->unitScope->symList;
        return ListText(first == unit->unitSym ? first->next : first, 0);
    }

    // The image alone, without the unit-level walker (which knows only the plain variables).
    ImageBytes WriteImage(UnitRecord* unit, std::uint32_t mask = kSectUnitFile) {
        ImageBytes out;
        trapResult = Protected([&] {
            std::uint8_t* image = WrUnit(unit, mask);
            // The image's total length is the word at offset 4, so the first eight bytes are
            // copied to read it. If writing stops early, out stays empty and trapResult tells why.
            out.assign(image, image + ImageWord(ImageBytes(image, image + 8), 4));
            MemFree(image);
        });
        return out;
    }

    // Reads a constant value from bytes alone: its type reference comes first.
    int ReadConst(const ImageBytes& bytes, Symbol* into) {
        auto* copy = new std::uint8_t[bytes.size()];
        std::memcpy(copy, bytes.data(), bytes.size());
        RdIndicesStart(static_cast<std::int32_t>(bytes.size()));
        imageReader = ImageReader{copy, copy, copy + bytes.size(), kImageFormatFlags, nullptr, 8, 0};
        bool rejected = false;
        int rc = Protected([&] {
            // The rejection is caught inside the protected call, so it is told apart from a trap:
            // -1 means the bytes were rejected, other results come from Protected. Both ways reach
            // the clean-up below.
            try {
                RdConst(into);
            } catch (const ImageRejected&) {
                rejected = true;
            }
        });
        RdIndicesFinish();
        delete[] copy;
        return rejected ? -1 : rc;
    }

    // Writes a constant alone; the bytes after its type reference.
    ImageBytes WriteConst(const Symbol* s) {
        WrIndicesStart();
        WrStart();
        imageWriter.formatFlags = kImageFormatFlags;
        ImageBytes out;
        trapResult = Protected([&] {
            WrConst(s);
            // Skips one byte, the type reference. Bytes meant for ReadConst therefore need a type
            // reference put in front of them again.
            out.assign(imageWriter.buf + 1, imageWriter.buf + imageWriter.pos);
        });
        MemFree(imageWriter.buf);
        imageWriter.buf = nullptr;
        ExprReset();
        return out;
    }
};

// Rewrites the image's format flags entry without these bits; false when the flags are not found
// or take another length without them.
inline bool ClearFormatBits(ImageBytes* image, std::uint32_t bits) {
    std::uint8_t now[8], then[8];
    std::ptrdiff_t n = Arith_WrUnsigned(now, kImageFormatFlags) - now;
    // The flags have a variable-length encoding. Requiring the same length lets them be
    // overwritten in place, so nothing after them moves and the lengths and offsets in the image
    // still hold.
    if (Arith_WrUnsigned(then, kImageFormatFlags & ~bits) - then != n) return false;
    auto at = std::search(image->begin(), image->end(), now, now + n);
    if (at == image->end()) return false;
    std::copy(then, then + n, at);
    return true;
}

// Position of the first entry with this tag and name in an image.
inline std::size_t FindEntry(const ImageBytes& image, std::uint8_t tag, const char* name) {
    std::size_t n = std::strlen(name);
    // An entry is matched as tag, length byte, name: "Foo" needs five bytes, tag, 3, F, o, o.
    // Adding on the left of the bound, instead of subtracting from the size, keeps an image
    // shorter than that from wrapping around.
    for (std::size_t i = 0; i + 2 + n <= image.size(); ++i)
        if (image[i] == tag && image[i + 1] == n && std::memcmp(&image[i + 2], name, n) == 0) return i;
    return std::string::npos;
}
