// Compiled-unit images built and read back for the tests.

#include "command_output.h"
#include "unit_image_fixture.h"

#include <cstdio>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "MissingPrerequisite.h"
#include "dependency_files.h"
#include "export_sections.h"
#include "header_symbols.h"
#include "memory.h"
#include "name_hash.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"
#include "unit_image.h"
#include "unit_image_indices.h"
#include "unit_image_stream.h"
#include "unit_symbols.h"

// Builds unit records in memory, turns them into images with WrUnit and back into records with
// RdUnit. SetUp plugs small entry writers and readers into unitImageServices, so symbols travel
// from AddVar through FixtureWriteVars into bytes, and through FixtureReadVar into a new record.
// Dump describes a record as text and Walk gets the same text from the bytes by a separate
// program, so the two can be compared. Versions and re-entry marks sit in static containers that
// the plain hook functions can reach. Write and Read run under the trap, so trapResult tells
// whether their result can be used.
std::map<const Symbol*, std::uint32_t> UnitImageTest::versions;
std::set<const Symbol*> UnitImageTest::reEntries;

namespace {

// Uses find rather than the index operator, so asking for a symbol without a version gives 0 and
// adds no entry to the map.
std::uint32_t FixtureVersionOf(const Symbol* sym) {
    auto it = UnitImageTest::versions.find(sym);
    return it == UnitImageTest::versions.end() ? 0 : it->second;
}

// For a variable with member flag 0x80 the value field holds a symbol pointer; 0 becomes null.
Symbol* FixtureBound(const Symbol* s) { return reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(s->value)); }

// FixtureReadVar and the walker read these fields in this same order, so a change here needs one
// there. Each optional part depends on flags written earlier in the entry, which is how the reader
// knows whether it is present.
void FixtureWriteVar(const Symbol* s, bool reEntry) {
    WrEntryRoom();
    // Must come before the tag byte: where the numbering breaks, tag 158 and the index stand in
    // front of the entry, as in 158, 0x06, 32, 2, 'V', '0'.
    WrSyncNewSymIndex(s, reEntry);
    WrByte(32);
    WrString(s->name);
    WrUnsigned(s->flags);
    WrUnsigned(s->memberFlags);
    // Two flag bytes share one number: 0x12 and 0x34 are written as 0x3412.
    WrUnsigned(static_cast<std::uint32_t>(s->extraFlags | s->extraFlags2 << 8));
    if (s->flags & 0x40) WrRaw32(FixtureVersionOf(s));
    WrTypeIndex(s->type);
    // Without either of these flags a single zero byte holds the value's place, and the reader
    // skips it.
    if (s->flags & 0x18)
        WrSigned(static_cast<std::int32_t>(s->value));
    else
        WrByte(0);
    if (s->level == 0 && (s->memberFlags & 0x80)) WrNewSymRef(FixtureBound(s));
}

// A routine: name, flags, routine flags and its overload link.
void FixtureWriteProc(const Symbol* s) {
    WrEntryRoom();
    WrSyncNewSymIndex(s);
    WrByte(40);
    WrString(s->name);
    WrUnsigned(s->flags);
    WrUnsigned(s->type->proc.routineFlags);
    // The linked routine may have its entry later in the image; the reader's field is filled once
    // that entry arrives.
    WrNewSymRef(s->type->proc.nextOverload);
}

void FixtureWriteVars(UnitRecord* unit, Symbol* list) {
    for (Symbol* s = list; s; s = s->next) {
        // The unit's own symbol is in this list too but gets no variable entry; Dump leaves it out
        // in the same way.
        if (s == unit->unitSym) continue;
        if (s->kind == kSymProc) {
            FixtureWriteProc(s);
            continue;
        }
        FixtureWriteVar(s, false);
        // The second entry follows the first directly, so in the read unit the copy is the first
        // symbol's next.
        if (UnitImageTest::reEntries.count(s)) FixtureWriteVar(s, true);
    }
}

bool FixtureReadProc() {
    std::int32_t len;
    char* name = RdName(&len);
    Symbol* s = RdNewSymbol(kSymProc, name, len);
    s->flags = static_cast<std::uint8_t>(RdUnsigned());
    // The type record has to exist before the next two reads, which store into it.
    s->type = NewProcedureType();
    s->type->proc.routineFlags = RdUnsigned();
    RdSymRef(&s->type->proc.nextOverload);
    RdAppendSymbol(s);
    return true;
}

// The tag has already been read. An unknown one gives false before anything more is consumed; true
// means that the whole entry was read.
bool FixtureReadVar(UnitRecord*, std::uint8_t tag) {
    if (tag == 40) return FixtureReadProc();
    if (tag != 32) return false;
    std::int32_t len;
    char* name = RdName(&len);
    Symbol* s = RdNewSymbol(kSymVar, name, len);
    s->flags = static_cast<std::uint8_t>(RdUnsigned());
    s->memberFlags = static_cast<std::uint8_t>(RdUnsigned());
    std::uint32_t more = RdUnsigned();
    // Splits the packed number again: 0x3412 gives 0x12 here and 0x34 in the second byte.
    s->extraFlags = static_cast<std::uint8_t>(more);
    s->extraFlags2 = static_cast<std::uint8_t>(more >> 8);
    if (s->flags & 0x40) UnitImageTest::versions[s] = RdRaw32();
    // Takes the field's address because the type may become known only later; the symbol must
    // therefore stay where it is.
    RdTypeRef(&s->type);
    if (s->flags & 0x18)
        s->value = static_cast<std::uint64_t>(static_cast<std::int64_t>(RdSigned()));
    else
        RdByte();
    // The symbol pointer goes into the value field itself, replacing what was just read there.
    // Reference 0 leaves it null.
    if (rdIdx.declLevel == 0 && (s->memberFlags & 0x80)) RdSymRef(reinterpret_cast<Symbol**>(&s->value));
    RdAppendSymbol(s);
    return true;
}

// Always eight digits, so 0x1F gives 0000001f, while Hex gives 1f. The walker's text must use the
// same form for each field.
std::string Hex8(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08x", v);
    return buf;
}

std::string Hex(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x", v);
    return buf;
}

std::string NameOr(const Symbol* s) { return s ? s->name : "-"; }

// Searches from the first symbol up to but not including stop. A null stop searches to the end;
// any other stop must be reachable, or the loop runs off the list.
bool InList(const Symbol* from, const Symbol* stop, const Symbol* s) {
    for (; from != stop; from = from->next)
        if (from == s) return true;
    return false;
}

void DumpImports(std::ostringstream& o, const UnitRecord* unit, Symbol* owner, bool delayed,
                 std::map<const TypeRecord*, std::string>* typeNames) {
    for (Symbol* e = ImportListOf(owner); e; e = e->next) {
        // Picks the entry tag the image uses. A type gets 110 when its low seven flag bits are 8
        // (0x88 counts too) and 102 otherwise, even in a delayed library; other kinds get 176
        // there and 103 elsewhere.
        int tag = e->kind == kSymType ? ((e->flags & 0x7F) == 8 ? 110 : 102) : delayed ? 176 : 103;
        o << "  import" << tag << " " << e->name << " version=" << Hex8(FixtureVersionOf(e));
        if (tag == 110) o << " header=" << static_cast<std::int32_t>(e->type ? e->type->rttiFlag : 0);
        if (tag == 176) o << " bound=" << NameOr(e->symLink);
        for (const ImportInlineVersion* v = unit->inlineVersions; v; v = v->next)
            if (v->symbol == e) o << " inline=" << Hex8(v->version);
        o << "\n";
        // Remembers the name by record address, so that Dump can later print a variable's type by
        // name.
        if (e->kind == kSymType && e->type) (*typeNames)[e->type] = e->name;
    }
}

}  // namespace

void UnitImageTest::SetUp() {
    UnitsTest::SetUp();
    // Keyed by symbol address: entries left from an earlier test could match a new symbol at the
    // same address.
    versions.clear();
    reEntries.clear();
    unitImageServices.writeSymbols = FixtureWriteVars;
    unitImageServices.readEntry = FixtureReadVar;
    unitImageServices.symVersion = FixtureVersionOf;
    unitImageServices.setSymVersion = [](Symbol* sym, std::uint32_t v) { versions[sym] = v; };
}

void UnitImageTest::TearDown() {
    UnitRdWrShutdown();
    UnitsTest::TearDown();
}

UnitRecord* UnitImageTest::MakeImageUnit(const char* name) {
    UnitRecord* unit = MakeUnit(name, kSymUnit);
    // The last dot ends the namespace: A.B.C has namespace A.B. A name without a dot serves as its
    // own namespace.
    const char* dot = std::strrchr(name, '.');
    unit->nsName = dot ? HZDupStr(unit->zone, std::string(name, static_cast<std::size_t>(dot - name)).c_str())
                       : unit->unitSym->name;
    // Fixed and nonzero, so a header field lost on the way shows up as a difference between dumps.
    unit->timeStamp = 0x5A5A1234;
    unit->optionsFingerprint = 0xC0FFEE01;
    return unit;
}

Symbol* UnitImageTest::AddVar(UnitRecord* unit, const char* name, std::uint8_t flags, TypeRecord* type) {
    Symbol* s = NewSymbol(kSymVar, type, name);
    s->flags = flags;
    s->next = nullptr;
    *unit->unitScope->symTail = s;
    // symTail holds the address of the last next field. Moving it to the new symbol keeps the list
    // in declaration order without a walk.
    unit->unitScope->symTail = &s->next;
    return s;
}

Symbol* UnitImageTest::AddImportedTypeVar(UnitRecord* unit, const char* name, std::uint8_t flags) {
    Symbol* system = nullptr;
    // Reuses System and its Integer import when present, so several variables share one type
    // record and the image gets one import entry.
    for (Symbol* u = unit->unitSyms; u && !system; u = u->next)
        if (std::strcmp(u->name, "System") == 0) system = u;
    if (!system) system = AddUsed(unit, "System");
    Symbol* integer = nullptr;
    for (Symbol* e = ImportListOf(system); e && !integer; e = e->next)
        if (std::strcmp(e->name, "Integer") == 0) integer = e;
    if (!integer) integer = AddImport(system, kSymType, "Integer", 0x1234);
    return AddVar(unit, name, flags, integer->type);
}

Symbol* UnitImageTest::AddUsed(UnitRecord* unit, const char* name) {
    Symbol* s = NewSymbol(kSymUnit, nullptr, name);
    s->flags = kSymFlagHidden;
    // Used units count downwards from -1: the newest is at the head of the list, so the next gets
    // the head's level minus one, -2 after -1.
    s->level = static_cast<std::int8_t>(unit->unitSyms ? unit->unitSyms->level - 1 : -1);
    s->next = unit->unitSyms;
    unit->unitSyms = s;
    return s;
}

Symbol* UnitImageTest::AddImport(Symbol* owner, std::uint8_t kind, const char* name, std::uint32_t version) {
    Symbol* e = NewSymbol(kind, nullptr, name);
    // Each imported type gets a record of its own, since Dump tells types apart by record address.
    if (kind == kSymType) e->type = NewProcedureRecord();
    e->level = owner->level;
    // Import lists are newest first: add in reverse of the order wanted.
    e->next = ImportListOf(owner);
    ImportListOf(owner) = e;
    versions[e] = version;
    return e;
}

// Modules are put at the front of their list, so the last one added is dumped first.
Symbol* UnitImageTest::AddModule(UnitRecord* unit, const char* name, bool delayed, std::uint32_t version) {
    Symbol* s = NewSymbol(kSymUnit, nullptr, name);
    Symbol** list = delayed ? &unit->delayedLibraries : &unit->libraries;
    s->next = *list;
    *list = s;
    versions[s] = version;
    return s;
}

ImageBytes UnitImageTest::Write(UnitRecord* unit, std::uint32_t mask) {
    ImageBytes out;
    trapResult = Protected([&] {
        std::uint8_t* image = WrUnit(unit, mask);
        // WrUnit returns no size, so the length comes from the word at offset 4, read through a
        // copy of the first eight bytes. If writing traps, out stays empty.
        out.assign(image, image + ImageWord(ImageBytes(image, image + 8), 4));
        MemFree(image);
    });
    std::string walked;
    // A re-entered symbol is one symbol in memory and two entries in the image.
    if (trapResult == 0 && reEntries.empty() && Walk(out, &walked)) {
        EXPECT_EQ(walked, Dump(unit)) << "the walker reads what the unit holds";
    }
    return out;
}

UnitRecord* UnitImageTest::Read(const ImageBytes& image, ImageOrigin origin) {
    // Sized exactly, so that a memory checker can notice a read past the image's end; an empty
    // image still gets one byte.
    auto* copy = new std::uint8_t[image.empty() ? 1 : image.size()];
    if (!image.empty()) std::memcpy(copy, image.data(), image.size());
    UnitRecord* unit = nullptr;
    HZDesc* before = unitZone;
    trapResult = Protected([&] { unit = RdUnit(copy, static_cast<std::int32_t>(image.size()), origin); });
    std::memset(copy, 0xCC, image.empty() ? 1 : image.size());  // nothing may point into the image
    delete[] copy;
    // Checked after a refused image as well, where the trap cuts the reader short.
    EXPECT_EQ(unitZone, before) << "the current zone is restored";
    return unit;
}

// The bytes reach the caller even when reading back fails, but not when writing does.
UnitRecord* UnitImageTest::RoundTrip(UnitRecord* unit, ImageBytes* image) {
    ImageBytes bytes = Write(unit);
    EXPECT_EQ(trapResult, 0) << LastText();
    if (trapResult) return nullptr;
    UnitRecord* back = Read(bytes);
    EXPECT_NE(back, nullptr) << LastText();
    if (image) *image = bytes;
    return back;
}

// Wording, field order and line order must match the walker's output exactly, because Write
// compares the two strings. A new field has to be added on both sides.
std::string UnitImageTest::Dump(const UnitRecord* unit) {
    std::ostringstream o;
    std::map<const TypeRecord*, std::string> typeNames;
    o << "header magic=" << Hex8(unit->magic) << " stamp=" << Hex8(unit->timeStamp)
      << " fp=" << Hex8(unit->optionsFingerprint) << " ns=" << unit->nsName << " unit=" << unit->unitSym->name << "\n";
    // Only the flag bits in this mask take part in the comparison.
    o << "unit flags=" << Hex(unit->flags & 0x2B87) << " flags2=" << Hex(unit->flags2)
      << " stored=" << unit->storedValue << "\n";
    for (const DepFile* f = unit->depFiles; f; f = f->next)
        o << "file " << int(f->kind) << " " << f->name << " " << Hex8(f->timeStamp) << " " << f->index << "\n";
    for (Symbol* s = unit->unitSyms; s; s = s->next) {
        // New used units go in front, so those from interfaceUses to the end are the interface
        // group (100) and those before it are the others (101).
        int tag = InList(unit->interfaceUses, nullptr, s) ? 100 : 101;
        o << "uses" << tag << " " << s->name << " flags=" << Hex(s->flags) << " mf=" << Hex(s->memberFlags)
          << " package=0\n";
        DumpImports(o, unit, s, false, &typeNames);
    }
    // The first pass lists the ordinary libraries, the second the delayed ones. Both must run
    // before the variables, whose type names are collected from the imports.
    for (int delayed = 0; delayed < 2; ++delayed) {
        for (Symbol* s = delayed ? unit->delayedLibraries : unit->libraries; s; s = s->next) {
            o << "uses" << (delayed ? 111 : 104) << " " << s->name << " flags=" << Hex(s->flags)
              << " mf=" << Hex(s->memberFlags) << " version=" << Hex8(FixtureVersionOf(s)) << "\n";
            DumpImports(o, unit, s, delayed != 0, &typeNames);
        }
    }
    for (const Symbol* s = unit->unitScope->symList; s; s = s->next) {
        if (s == unit->unitSym) continue;
        if (s->kind == kSymProc) {
            o << "proc " << s->name << " flags=" << Hex(s->flags) << " rf=" << Hex(s->type->proc.routineFlags)
              << " overload=" << NameOr(s->type->proc.nextOverload) << "\n";
            continue;
        }
        // A type that no import named prints as empty, and a missing type as "-". The value prints
        // as 0 unless a 0x18 flag is set, since the image does not store it otherwise.
        o << "var " << s->name << " flags=" << Hex(s->flags) << " mf=" << Hex(s->memberFlags)
          << " more=" << Hex(static_cast<std::uint32_t>(s->extraFlags | s->extraFlags2 << 8))
          << " type=" << (s->type ? typeNames[s->type] : "-")
          << " value=" << (s->flags & 0x18 ? static_cast<std::int32_t>(s->value) : 0);
        if (s->flags & 0x40) o << " version=" << Hex8(FixtureVersionOf(s));
        if (s->level == 0 && (s->memberFlags & 0x80)) o << " bound=" << NameOr(FixtureBound(s));
        o << "\n";
    }
    for (const ExportEntry* e = unit->exports; e; e = e->next)
        o << "export " << e->name << " sym=" << NameOr(e->symbol) << " ordinal=" << e->ordinal << "\n";
    for (const HppEmitEntry* h = unit->hppEmits; h; h = h->next) o << "hpp " << int(h->kind) << " " << h->text << "\n";
    for (const SpecialSymInfo* s = unit->specialSyms; s; s = s->next)
        o << "special " << int(s->kind) << " sym=" << NameOr(s->symbol) << "\n";
    return o.str();
}

bool UnitImageTest::Walk(const ImageBytes& image, std::string* out, const char* option) {
#ifdef _WIN32
    // The walker runs with the host build's tests; the Windows builds check the rest.
    (void)image;
    (void)out;
    (void)option;
    // False means that there is nothing to compare, and callers then skip the check.
    return false;
#else
    // The x64 and x86 test programs run the same test at the same time: the file is the process's own.
    std::string path = ::testing::TempDir() + "unit_image_" + std::to_string(getpid()) + "_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".xqu";
    {
        // The inner block closes the file, so all bytes are written out before the walker opens
        // it.
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    // The option is left unquoted so that an empty one disappears instead of becoming an empty
    // argument.
    std::string cmd = std::string("'") + PYTHON3_EXECUTABLE + "' '" + UNIT_IMAGE_WALKER + "' " + option + " '" + path +
                      "' 2>/dev/null";
    int rc = CommandOutput(cmd, out);
    std::remove(path.c_str());
    if (CommandMissing(rc)) {
        // The macro may return from the function it stands in, without a value; the lambda takes
        // that return, and Walk then gives false itself.
        [&] { SKIP_OR_FAIL_MISSING("python3 for the unit image walker"); }();
        return false;
    }
    EXPECT_EQ(rc, 0) << "the walker refused the image: " << *out;
    return rc == 0;
#endif
}

void UnitImageTest::ExpectDamageRefused(const ImageBytes& good, unsigned seed) {
    // Starts at 8, the shortest piece that still holds the length word.
    for (std::size_t n = 8; n < good.size(); ++n) {
        ImageBytes part(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        // With the length word corrected, the cut has to be noticed in the contents and not by a
        // size mismatch.
        SetImageWord(&part, 4, static_cast<std::uint32_t>(n));
        host.messages.clear();
        EXPECT_EQ(Read(part), nullptr) << n;
    }
    std::mt19937 rng(seed);
    for (std::size_t at = 16; at < good.size(); ++at) {
        ImageBytes bad = good;
        // The random byte may equal the old one or do no harm, so a successful read is accepted
        // too. The fixed seed makes a failure repeatable.
        bad[at] = static_cast<std::uint8_t>(rng());
        host.messages.clear();
        Read(bad);
        if (trapResult) {
            // rfind with position 0 tests for a prefix, so the message must begin with this text.
            EXPECT_EQ(LastText().rfind("F2084 Internal Error: URW", 0), 0u) << at << LastText();
        }
    }
}

std::string UnitImageTest::LastText() const { return host.messages.empty() ? "" : host.messages.back().text; }

// Assembled byte by byte, so the host's byte order does not matter: 4D 23 00 1F gives 0x1F00234D.
// Four bytes must exist from the offset on, as nothing checks it.
std::uint32_t ImageWord(const ImageBytes& image, std::size_t offset) {
    return static_cast<std::uint32_t>(image[offset]) | static_cast<std::uint32_t>(image[offset + 1]) << 8 |
           static_cast<std::uint32_t>(image[offset + 2]) << 16 | static_cast<std::uint32_t>(image[offset + 3]) << 24;
}

// The inverse of ImageWord, lowest byte first; the image keeps its size, so the four bytes must
// already be there.
void SetImageWord(ImageBytes* image, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        (*image)[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}
