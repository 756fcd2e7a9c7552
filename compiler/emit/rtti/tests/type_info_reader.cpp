// The test reader of run-time type information records.

#include "type_info_reader.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "symbol.h"
#include "target_pointer.h"
#include "unit.h"
#include "unit_code_tables.h"

namespace type_info_reading {

// Turns the emitted code bytes of a compiled unit into text that tests can compare. Building a
// TypeInfoReader walks the unit's fixups and link symbols once and keeps two lookups: fixups by
// code offset and record ranges by symbol name. Decode then sets a cursor on one range and hands
// it to Kind and its helpers, which share that cursor's position, so the order of their reads is
// the record format itself. A malformed record throws inside the cursor, and Decode, Pointers and
// PointerAt turn that into an "error:" text. The code bytes are borrowed, not copied, so the
// unit's emitted data must outlive the reader.
constexpr int kReaderPointerBytes = kTargetPointerBytes;

// Kinds of the records.
enum : int {
    kInteger = 1,
    kChar = 2,
    kEnumeration = 3,
    kFloat = 4,
    kString = 5,
    kSet = 6,
    kClass = 7,
    // Routine types declared "of object" come out with this kind, plain routine types with 21;
    // both end in the part that ProcedureTail reads.
    kMethod = 8,
    kWChar = 9,
    kLString = 10,
    kWString = 11,
    kVariant = 12,
    kArray = 13,
    kRecord = 14,
    kInterface = 15,
    kInt64 = 16,
    kDynArray = 17,
    kUString = 18,
    kClassRef = 19,
    kPointer = 20,
    kProcedure = 21,
};

// The longest result is "#", sixteen digits and the terminating zero, 18 characters, so the buffer
// holds any 64-bit value.
std::string Hex(std::uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "#%llx", static_cast<unsigned long long>(v));
    return text;
}

// One record being read: the cursor over its bytes, with the fixups at their offsets.
class RecordCursor {
public:
    // Positions inside the cursor count from the record's start, while fixups are keyed by offset
    // in the unit's whole code; first is the difference, added at each lookup. The fixup map is
    // held by reference and must outlive the cursor.
    RecordCursor(const std::uint8_t* bytes, std::uint32_t size, std::uint32_t first,
                 const std::map<std::uint32_t, std::pair<std::uint8_t, std::string>>& fixups)
        : bytes_(bytes), size_(size), first_(first), fixups_(fixups) {}

    std::uint32_t At() const { return at_; }
    bool AtEnd() const { return at_ >= size_; }
    // Reads n bytes, lowest first, with n at most 8. The bounds check comes before any byte is
    // touched.
    std::uint64_t Int(int n) {
        if (at_ + static_cast<std::uint32_t>(n) > size_) throw std::runtime_error("past the record's end");
        // A fixup where a plain number is expected means the reading has drifted from the format
        // or the writer put a pointer there. Throwing here stops a relocated field from passing as
        // a number.
        if (fixups_.count(first_ + at_)) throw std::runtime_error("fixup on a plain value at " + std::to_string(at_));
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(bytes_[at_ + i]) << (8 * i);
        at_ += static_cast<std::uint32_t>(n);
        return v;
    }
    std::int64_t Signed(int n) {
        std::uint64_t v = Int(n);
        // Copies the sign bit into the upper bytes: the two bytes fb ff give 0xfffb, bit 15 is
        // set, and the result is -5. Eight-byte values skip this, since they are already full
        // width and a shift by 64 would be undefined.
        if (n < 8 && (v >> (8 * n - 1)) & 1) v |= ~0ull << (8 * n);
        return static_cast<std::int64_t>(v);
    }
    // One length byte, then that many characters. The quotes are part of the result, so an empty
    // name comes back as two quote characters, which the interface case compares against.
    std::string Str() {
        auto n = static_cast<int>(Int(1));
        if (at_ + static_cast<std::uint32_t>(n) > size_) throw std::runtime_error("string past the record's end");
        std::string s(reinterpret_cast<const char*>(bytes_ + at_), static_cast<std::size_t>(n));
        at_ += static_cast<std::uint32_t>(n);
        return "'" + s + "'";
    }
    // Goes through Int for each byte, so a fixup inside the range is an error here too.
    std::string Bytes(int n) {
        std::string out;
        for (int i = 0; i < n; ++i) {
            char b[4];
            std::snprintf(b, sizeof b, "%02x", static_cast<unsigned>(Int(1)));
            out += b;
        }
        return out;
    }
    // A pointer: its fixup's target, or nil, or a value.
    std::string Ptr() {
        // The lookup has to come before the bytes are read: with a fixup they are an addend to its
        // target, without one they are the value itself, such as an encoded property accessor.
        auto f = fixups_.find(first_ + at_);
        if (f == fixups_.end()) {
            std::uint64_t v = Int(kReaderPointerBytes);
            return v ? Hex(v) : "nil";
        }
        if (at_ + kReaderPointerBytes > size_) throw std::runtime_error("pointer past the record's end");
        std::uint64_t addend = 0;
        for (int i = 0; i < kReaderPointerBytes; ++i) addend |= static_cast<std::uint64_t>(bytes_[at_ + i]) << (8 * i);
        at_ += kReaderPointerBytes;
        std::string prefix;
        // The prefix keeps apart the sorts of reference that tests must tell from one another. A
        // kind not listed still gives readable text, for example "?5@Name", so a comparison fails
        // with the number in view.
        switch (f->second.first) {
            case 4:
            case 14: prefix = "@"; break;
            case 8:
            case 15: prefix = "~@"; break;
            case 18:
            case 19: prefix = "&"; break;
            default: prefix = "?" + std::to_string(f->second.first) + "@";
        }
        // Each sort of reference has one fixup kind per pointer width. These two checks reject the
        // kind of the other width, which the shared prefix would otherwise hide.
        if (kReaderPointerBytes == 4 && (f->second.first == 14 || f->second.first == 15 || f->second.first == 19))
            throw std::runtime_error("a 64-bit fixup in the 32-bit build");
        if (kReaderPointerBytes == 8 && (f->second.first == 4 || f->second.first == 8 || f->second.first == 18))
            throw std::runtime_error("a 32-bit fixup in the 64-bit build");
        std::string out = prefix + f->second.second;
        // A zero addend is left out, so a reference to a symbol's start is "@Name" and one eight
        // bytes in is "@Name+8".
        if (addend) out += "+" + std::to_string(addend);
        return out;
    }
    // The length counts its own two bytes, so an empty block holds 2 and gives "attr()". With
    // 8-byte pointers, one attribute with six argument bytes makes 2 + 16 + 2 + 6 = 26. Both the
    // block and each argument list must end exactly where their lengths say; overrunning either
    // one throws.
    std::string Attr() {
        std::uint32_t start = at_;
        auto length = static_cast<std::uint32_t>(Int(2));
        if (length < 2) throw std::runtime_error("attribute block shorter than its length");
        std::string out = "attr(";
        bool first = true;
        while (at_ < start + length) {
            if (!first) out += "; ";
            first = false;
            out += Ptr() + " " + Ptr();
            // Arguments are bytes, a type argument a pointer with its fixup.
            auto n = static_cast<std::uint32_t>(Int(2));
            std::uint32_t end = at_ + n;
            out += " [";
            while (at_ < end) {
                // Argument bytes carry no type, so a fixup at the current byte is the one sign
                // that a pointer starts here. It is consumed whole; reading it with Bytes would
                // throw.
                if (fixups_.count(first_ + at_))
                    out += "{" + Ptr() + "}";
                else
                    out += Bytes(1);
            }
            if (at_ != end) throw std::runtime_error("attribute arguments overrun their length");
            out += "]";
        }
        if (at_ != start + length) throw std::runtime_error("attribute block overruns its length");
        return out + ")";
    }

private:
    const std::uint8_t* bytes_;
    std::uint32_t size_;
    std::uint32_t first_;
    std::uint32_t at_ = 0;
    // A reference member lets the cursor be copied but not assigned. A copy has its own position,
    // which the enumeration case uses to read ahead without moving the real cursor.
    const std::map<std::uint32_t, std::pair<std::uint8_t, std::string>>& fixups_;
};

using Cursor = RecordCursor;

// A flags byte of 255 stands alone: nothing else of the signature follows it. Here and in the
// functions below, reads sit inside chains of <<, which C++17 evaluates from left to right;
// regrouping them into function arguments or + expressions would lose that order.
std::string Signature(Cursor& c) {
    std::ostringstream o;
    auto flags = c.Int(1);
    if (flags == 255) return "sig(none)";
    o << "sig(flags=" << flags << " cc=" << c.Int(1) << " result=" << c.Ptr();
    auto count = c.Int(1);
    for (std::uint64_t i = 0; i < count; ++i) {
        o << " [" << c.Int(1) << " " << c.Ptr() << " " << c.Str() << " " << c.Attr() << "]";
    }
    o << ")";
    return o.str();
}

std::string PropInfo(Cursor& c) {
    std::ostringstream o;
    // The entry's own offset is printed first so that the pointers in a class's extended list can
    // be matched to it. An entry takes four pointers, 11 fixed bytes and its name: with 8-byte
    // pointers, 'Field' takes 32 + 11 + 5 = 48.
    o << "{at " << c.At() << " type=" << c.Ptr() << " get=" << c.Ptr() << " set=" << c.Ptr() << " stored=" << c.Ptr();
    o << " index=" << c.Signed(4) << " default=" << c.Signed(4) << " nameIndex=" << c.Int(2) << " " << c.Str() << "}";
    return o.str();
}

// The signature pointer is stored before the attribute block but points behind it, so it can be
// checked only once Attr has moved the cursor. It must name the record's own symbol plus the
// current offset; self is therefore the symbol name, which may differ from the name written in the
// record. The offset is then replaced by "next", which keeps expected texts free of layout
// numbers. With nil, no signature is read.
void ProcedureTail(Cursor& c, std::ostringstream& o, const std::string& self) {
    // The signature follows the attribute block: the pointer must say where.
    std::uint32_t sigPlace = c.At();
    std::string sig = c.Ptr();
    std::string attr = c.Attr();
    if (sig != "nil") {
        std::string expected = "@" + self + "+" + std::to_string(c.At());
        if (sig != expected)
            throw std::runtime_error("signature pointer at " + std::to_string(sigPlace) + " is not " + expected);
        sig = "next";
    }
    o << " procSig=" << sig << " " << attr;
    if (sig != "nil") o << " " << Signature(c);
}

void Kind(Cursor& c, int kind, std::ostringstream& o, const std::string& self) {
    switch (kind) {
        case kInteger:
        case kChar:
        case kWChar:
        case kEnumeration: {
            std::uint64_t ord = c.Int(1);
            // Bounds are four signed bytes whatever the type, so the upper bound of a Cardinal
            // type shows as -1.
            std::int64_t min = c.Signed(4);
            std::int64_t max = c.Signed(4);
            o << " ord=" << ord << " min=" << min << " max=" << max;
            if (kind == kEnumeration) {
                std::string base = c.Ptr();
                o << " base=" << base << " names=";
                // The run-time library counts the names by its base type's range.
                // An enumeration names its values; a subrange of one leaves the names to its base
                // type, while a Boolean of any size is named False and True.
                std::int64_t count = base == "@" + self ? max - min + 1 : 0;
                if (count > 256) count = 2;
                // The base alone does not tell whether names follow, so a copy of the cursor tries
                // the reading without names: unit name, attribute block, end of record. For a
                // subrange such as TPart that fits, and no names are read. For a Boolean type the
                // trial takes 'False' as the unit name and then the start of 'True', bytes 04 54,
                // as a block length of 21508, which runs past the end and throws; two names are
                // then read.
                if (base != "@" + self) {
                    bool namesFollow = false;
                    try {
                        Cursor trial = c;
                        trial.Str();
                        trial.Attr();
                        namesFollow = !trial.AtEnd();
                    } catch (const std::exception&) {
                        namesFollow = true;
                    }
                    if (namesFollow) count = 2;
                }
                for (std::int64_t i = 0; i < count; ++i) o << (i ? "," : "") << c.Str();
                o << " unit=" << c.Str();
            }
            o << " " << c.Attr();
            return;
        }
        case kInt64: o << " min=" << c.Signed(8) << " max=" << c.Signed(8) << " " << c.Attr(); return;
        case kFloat: o << " float=" << c.Int(1) << " " << c.Attr(); return;
        case kString: o << " maxLength=" << c.Int(1) << " " << c.Attr(); return;
        case kLString: o << " codePage=" << c.Int(2) << " " << c.Attr(); return;
        case kWString:
        case kUString:
        case kVariant: o << " " << c.Attr(); return;
        case kSet: {
            // The low byte and the size come after the attribute block, unlike the other fields.
            // For a set of 16..31 they are 2 and 2: the stored bytes start at bit 16.
            o << " setTypeOrSize=" << Hex(c.Int(1)) << " comp=" << c.Ptr() << " " << c.Attr();
            o << " lowByte=" << c.Int(1) << " size=" << c.Int(1);
            return;
        }
        case kPointer:
        case kClassRef: o << " ref=" << c.Ptr() << " " << c.Attr(); return;
        case kDynArray: {
            o << " elSize=" << c.Int(4) << " elType=" << c.Ptr() << " varType=" << c.Signed(4);
            o << " elType2=" << c.Ptr() << " unit=" << c.Str() << " elType3=" << c.Ptr() << " " << c.Attr();
            return;
        }
        case kArray: {
            o << " size=" << c.Int(4) << " count=" << c.Int(4) << " elType=" << c.Ptr();
            auto dims = c.Int(1);
            o << " dims=";
            // A dimension whose index type is anonymous is a nil pointer but still counts:
            // array[TLow, 0..1] gives "@TLow,nil".
            for (std::uint64_t i = 0; i < dims; ++i) o << (i ? "," : "") << c.Ptr();
            o << " " << c.Attr();
            return;
        }
        case kRecord: {
            o << " size=" << c.Int(4);
            // The count takes in the separator between strong and weak fields, which is itself an
            // entry with a nil type and offset 0.
            auto managed = c.Int(4);
            o << " managed=";
            for (std::uint64_t i = 0; i < managed; ++i) {
                std::string type = c.Ptr();
                o << (i ? "," : "") << type << ":" << c.Signed(kReaderPointerBytes);
            }
            o << " ops=" << c.Int(1);
            auto fields = c.Int(4);
            o << " fields=";
            for (std::uint64_t i = 0; i < fields; ++i) {
                // Type, offset and flags are stored before the name but printed after it, so they
                // are held in locals until the name has been read.
                std::string type = c.Ptr();
                std::int64_t offset = c.Signed(kReaderPointerBytes);
                std::uint64_t flags = c.Int(1);
                o << (i ? "," : "") << c.Str() << ":" << type << ":" << offset << ":" << flags << ":" << c.Attr();
            }
            o << " " << c.Attr();
            // Only records, not objects, go on with their methods.
            if (!c.AtEnd()) {
                // A record without methods still has this count, as zero, and prints an empty
                // "methods="; an object ends before it and prints nothing.
                auto methods = c.Int(2);
                o << " methods=";
                for (std::uint64_t i = 0; i < methods; ++i) {
                    std::uint64_t flags = c.Int(1);
                    std::string code = c.Ptr();
                    o << (i ? "," : "") << c.Str() << ":" << flags << ":" << code << ":";
                    o << Signature(c) << ":" << c.Attr();
                }
            }
            return;
        }
        case kMethod: {
            std::uint64_t methodKind = c.Int(1);
            auto count = c.Int(1);
            o << " methodKind=" << methodKind << " params=";
            for (std::uint64_t i = 0; i < count; ++i) {
                std::uint64_t flags = c.Int(1);
                std::string name = c.Str();
                o << (i ? "," : "") << flags << ":" << name << ":" << c.Str();
            }
            // Only kind 1 carries a result name and type at this point; for another kind the next
            // byte is already the calling convention.
            if (methodKind == 1) {
                std::string name = c.Str();
                o << " result=" << name << ":" << c.Ptr();
            }
            o << " cc=" << c.Int(1) << " paramTypes=";
            // The parameter types form a second list after the convention, with no count of its
            // own; it reuses the first list's count. An open array parameter has nil here.
            for (std::uint64_t i = 0; i < count; ++i) o << (i ? "," : "") << c.Ptr();
            ProcedureTail(c, o, self);
            return;
        }
        case kProcedure: ProcedureTail(c, o, self); return;
        case kInterface: {
            o << " parent=" << c.Ptr() << " flags=" << c.Int(1) << " guid=" << c.Bytes(16) << " unit=" << c.Str();
            auto count = c.Int(2);
            auto rttiCount = c.Int(2);
            o << " count=" << count << " rttiCount=" << Hex(rttiCount);
            // 0xFFFF says that no methods are listed, which differs from a list of zero; taken as
            // a count it would send the loop into the attribute block.
            if (rttiCount != 0xFFFF) {
                for (std::uint64_t i = 0; i < rttiCount; ++i) {
                    std::string name = c.Str();
                    std::uint64_t methodKind = c.Int(1);
                    o << " " << name << "(kind=" << methodKind << " cc=" << c.Int(1);
                    auto params = c.Int(1);
                    for (std::uint64_t k = 0; k < params; ++k) {
                        std::uint64_t flags = c.Int(1);
                        std::string pname = c.Str();
                        std::string tname = c.Str();
                        o << " [" << flags << " " << pname << " " << tname << " " << c.Ptr() << " " << c.Attr() << "]";
                    }
                    if (methodKind == 1) {
                        std::string rname = c.Str();
                        o << " result=" << rname;
                        // An empty result name has no type pointer after it, so reading one would
                        // shift all later fields.
                        if (rname != "''") o << ":" << c.Ptr();
                    }
                    o << " " << c.Attr() << ")";
                }
            }
            o << " " << c.Attr();
            return;
        }
        case kClass: {
            o << " classType=" << c.Ptr() << " parent=" << c.Ptr() << " propCount=" << c.Int(2) << " unit=" << c.Str();
            auto published = c.Int(2);
            o << " published=";
            for (std::uint64_t i = 0; i < published; ++i) o << PropInfo(c);
            auto extended = c.Int(2);
            o << " extended=";
            for (std::uint64_t i = 0; i < extended; ++i) {
                std::uint64_t flags = c.Int(1);
                // These entries hold no property data, only a pointer to it: into the published
                // entries already read or into the ones appended at the end.
                std::string info = c.Ptr();
                o << "{" << flags << " " << info << " " << c.Attr() << "}";
            }
            o << " " << c.Attr();
            auto arrays = c.Int(2);
            o << " arrays=" << arrays;
            for (std::uint64_t i = 0; i < arrays; ++i) {
                std::uint64_t flags = c.Int(1);
                std::int64_t read = c.Signed(2);
                std::int64_t write = c.Signed(2);
                o << "{" << flags << " " << read << " " << write << " " << c.Str() << " " << c.Attr() << "}";
            }
            // The appended properties have no count, so they run to the end of the record. Stray
            // bytes at the end of a class record are thus read as another property and normally
            // show up as a read error, not as bytes left over.
            o << " appended=";
            while (!c.AtEnd()) o << PropInfo(c);
            return;
        }
        // Stops at once, because without a known layout the rest of the record cannot be read.
        default: throw std::runtime_error("kind " + std::to_string(kind) + " is never written");
    }
}

}  // namespace type_info_reading

// A null unit gives empty tables, so every later query answers as for an unknown name.
TypeInfoReader::Tables TypeInfoReader::Read(const UnitRecord* unit) {
    Tables t;
    if (!unit) return t;
    t.code = static_cast<const std::uint8_t*>(unit->emitted[kEmitCode].data);
    t.codeSize = static_cast<std::uint32_t>(unit->emitted[kEmitCode].length);
    const auto* f = static_cast<const FixupRecord*>(unit->emitted[kEmitFixups].data);
    std::size_t n = static_cast<std::size_t>(unit->emitted[kEmitFixups].length) / sizeof(FixupRecord);
    // A block starts where the block-start record its symbol claims stands.
    std::map<const Symbol*, std::uint32_t> starts;
    std::uint32_t at = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // The low 24 bits are the distance from the previous fixup and the high 8 the kind. After
        // offset 0x20, the value 0x04000010 gives offset 0x30 and kind 4. The distance must be
        // added for every entry, even one the next lines ignore, or all later offsets would be
        // wrong.
        at += f[i].deltaAndKind & 0xFFFFFF;
        auto kind = static_cast<std::uint8_t>(f[i].deltaAndKind >> 24);
        // Kind 0 marks a block's start and names its symbol. Kinds 1 and 2 are not kept as
        // pointers, so the cursor never sees them.
        if (kind == 0 && f[i].target) starts[f[i].target] = at;
        if (kind > 2 && f[i].target) t.fixups[at] = {kind, f[i].target->name};
    }
    const auto* ls = static_cast<const LinkSymbolRecord*>(unit->emitted[kEmitLinkSymbols].data);
    std::size_t count = static_cast<std::size_t>(unit->emitted[kEmitLinkSymbols].length) / sizeof(LinkSymbolRecord);
    const auto* sections = static_cast<const SectionRecord*>(unit->emitted[kEmitSections].data);
    std::size_t sectionCount = static_cast<std::size_t>(unit->emitted[kEmitSections].length) / sizeof(SectionRecord);
    // Counted apart from the records because that map keeps one range per name, the last one; two
    // pieces under one name would otherwise go unnoticed. Symbols without a block start in this
    // unit are left out of both.
    for (std::size_t i = 0; i < count; ++i)
        if (ls[i].symbol && starts.count(ls[i].symbol)) ++t.definitions[ls[i].symbol->name];
    for (std::size_t i = 0; i < count; ++i)
        if (ls[i].symbol && starts.count(ls[i].symbol))
            t.records[ls[i].symbol->name] =
                Range{starts[ls[i].symbol], ls[i].size,
                      ls[i].section < sectionCount ? sections[ls[i].section].name : "?", ls[i].alignCode};
    return t;
}

TypeInfoReader::TypeInfoReader(const UnitRecord* unit) : own_(Read(unit)) {}

bool TypeInfoReader::Has(const std::string& name) const { return own_.records.count(name) != 0; }

int TypeInfoReader::Definitions(const std::string& name) const {
    auto d = own_.definitions.find(name);
    return d == own_.definitions.end() ? 0 : d->second;
}

std::vector<std::uint8_t> TypeInfoReader::Bytes(const std::string& name) const {
    auto r = own_.records.find(name);
    if (r == own_.records.end()) return {};
    return std::vector<std::uint8_t>(own_.code + r->second.first, own_.code + r->second.first + r->second.size);
}

// An empty text means no such record; "?" means a record whose section index lies outside the
// unit's section table.
std::string TypeInfoReader::SectionOf(const std::string& name) const {
    auto r = own_.records.find(name);
    return r == own_.records.end() ? "" : r->second.section;
}

// Returns -1 for a missing record. The tests expect code 3 for a record in the 64-bit build and 2
// in the 32-bit one.
int TypeInfoReader::AlignCodeOf(const std::string& name) const {
    auto r = own_.records.find(name);
    return r == own_.records.end() ? -1 : r->second.alignCode;
}

// Unlike Decode, this assumes no type-info layout: it reads pointers until the block ends. A
// missing symbol gives an empty list, and a failed read ends the list with one "error:" entry
// after the pointers already read.
std::vector<std::string> TypeInfoReader::Pointers(const std::string& name) const {
    std::vector<std::string> out;
    auto r = own_.records.find(name);
    if (r == own_.records.end()) return out;
    type_info_reading::Cursor c(own_.code + r->second.first, r->second.size, r->second.first, own_.fixups);
    try {
        while (!c.AtEnd()) out.push_back(c.Ptr());
    } catch (const std::exception& e) {
        out.push_back(std::string("error: ") + e.what());
    }
    return out;
}

std::string TypeInfoReader::PointerAt(const std::string& name, std::uint32_t offset) const {
    auto r = own_.records.find(name);
    if (r == own_.records.end() || offset >= r->second.size) return "error: no pointer there";
    // The start and the code offset move together, so fixups are still found at their true places,
    // and the size shrinks by the same amount, so the read cannot leave the record.
    type_info_reading::Cursor c(own_.code + r->second.first + offset, r->second.size - offset, r->second.first + offset,
                                own_.fixups);
    try {
        return c.Ptr();
    } catch (const std::exception& e) {
        return std::string("error: ") + e.what();
    }
}

std::string TypeInfoReader::Decode(const std::string& name) {
    auto r = own_.records.find(name);
    if (r == own_.records.end()) return "error: no record of " + name;
    if (r->second.first + r->second.size > own_.codeSize) return "error: record past the code";
    type_info_reading::Cursor c(own_.code + r->second.first, r->second.size, r->second.first, own_.fixups);
    std::ostringstream o;
    try {
        // A record opens with a pointer cell that refers to the byte right after itself, "@Name+8"
        // with 8-byte pointers. Checking it first catches a wrong start offset before any field is
        // misread.
        std::string cell = c.Ptr();
        if (cell != "@" + name + "+" + std::to_string(type_info_reading::kReaderPointerBytes))
            return "error: the type-info cell is " + cell;
        auto kind = static_cast<int>(c.Int(1));
        o << kind << " " << c.Str();
        type_info_reading::Kind(c, kind, o, name);
        // Leftover bytes mean that the writer and this reader disagree about the format even
        // though every single read succeeded.
        if (!c.AtEnd()) return "error: " + std::to_string(r->second.size - c.At()) + " bytes left: " + o.str();
    } catch (const std::exception& e) {
        // The text decoded so far is added to the message, which shows the field after which
        // reading failed.
        return std::string("error: ") + e.what() + ": " + o.str();
    }
    return o.str();
}
