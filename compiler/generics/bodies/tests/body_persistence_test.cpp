// Stored bodies of whole compiles: which of them the unit file keeps, their blobs written, read and
// written again byte for byte, with and without local symbol information, and their fingerprint,
// checked against an independent port of the formula (tests/inline_blob_version_oracle.py) and
// against a change of one constant.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "command_output.h"
#include "attributes.h"
#include "body_blobs.h"
#include "portable_body_fixture.h"
#include "compile_fixture.h"
#include "generic_constants.h"
#include "helper_interfaces.h"
#include "memory.h"
#include "options.h"
#include "portable_bodies.h"
#include "symbol.h"
#include "symbol_versions.h"
#include "type_records.h"
#include "unit.h"
#include "unit_coder.h"

namespace {

constexpr char kPersistenceSystem[] =
    "unit System; interface type TObject = class end; IInterface = interface end; implementation end.";

// Every statement and expression form a small System allows, in interfaced inline routines, one
// inline routine of the implementation only.
constexpr char kBodies[] =
    "unit U; interface\n"
    "type TRec = record A, B: Integer; end;\n"
    "const Limit = 40;\n"
    "function Twice(A: Integer): Integer; inline;\n"
    "function Pick(N: Integer): Integer; inline;\n"
    "procedure Loops(var R: TRec); inline;\n"
    "implementation\n"
    "function Hidden(A: Integer): Integer; inline; begin Result := A - 1; end;\n"
    "function Twice(A: Integer): Integer; begin Result := A + A * 2 - Limit; end;\n"
    "function Pick(N: Integer): Integer;\n"
    "begin\n"
    "  case N of 1: Result := 10; 2..5: Result := -1; else Result := 17; end;\n"
    "  if N > 3 then Result := N else Result := Result + 1;\n"
    "  if N < -16 then Result := 0;\n"
    "end;\n"
    "procedure Loops(var R: TRec);\n"
    "var I: Integer;\n"
    "begin\n"
    "  for I := 1 to 3 do R.A := R.A + I;\n"
    "  while R.A > 0 do begin R.A := R.A - 1; if R.A = 5 then R.A := 0; end;\n"
    "  repeat R.B := R.B + 1 until R.B > 10;\n"
    "  try R.A := 0; finally R.B := 0; end;\n"
    "end;\n"
    "end.";

std::vector<Symbol*>* numberedSymbols = nullptr;
std::vector<TypeRecord*>* numberedTypes = nullptr;

std::string Hex(const void* data, std::size_t n) {
    std::string out;
    char buf[3];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", static_cast<const unsigned char*>(data)[i]);
        out += buf;
    }
    return out.empty() ? "-" : out;
}

#ifndef _WIN32
std::string NameHex(const Symbol* s) { return s ? Hex(s->name, std::strlen(s->name)) : "-"; }
std::string SymText(const Symbol* s) { return s ? std::to_string(s->kind) + ":" + NameHex(s) : "-"; }
#endif

class BodyPersistenceTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        saved = unitCoderServices;
    }
    void TearDown() override {
        unitCoderServices = saved;
        if (zone) HZDispose(zone);
        CompileTest::TearDown();
    }

    UnitRecord* CompileUnit(const std::string& text) {
        AddRuntimeUnits();
        Source("System", kPersistenceSystem);
        Source("U", text);
        UnitRecord* unit = Compile("U");
        for (const std::string& m : Messages()) EXPECT_TRUE(unit && m[0] != 'E' && m[0] != 'F') << m;
        return unit;
    }
    static PortableBody* BodyOf(const Symbol* s) {
        auto* attr = s ? static_cast<SymbolAttr*>(GetAttr(s, kAttrSymbol)) : nullptr;
        return attr ? static_cast<PortableBody*>(attr->inlineBody) : nullptr;
    }
    // The routine that implements a unit-level type's member.
    Symbol* MemberRoutine(UnitRecord* unit, const char* type, const char* member) {
        Symbol* t = Own(unit, type);
        for (Symbol* m = t && t->type ? t->type->st.members : nullptr; m; m = m->next)
            if (std::strcmp(m->name, member) == 0)
                return reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(m->value));
        return nullptr;
    }
    // The owners of the stored bodies of kBodies.
    std::vector<Symbol*> StoredOwners(UnitRecord* unit) {
        std::vector<Symbol*> out;
        for (const char* name : {"Twice", "Pick", "Loops"}) out.push_back(Own(unit, name));
        return out;
    }

    void Number() {
        numberedSymbols = &symbols;
        numberedTypes = &types;
        unitCoderServices = UnitCoderServices{};
        unitCoderServices.symIndex = [](const Symbol* s) { return NumberIn(numberedSymbols, s); };
        unitCoderServices.symAt = [](std::uint32_t i) { return NumberedIn(*numberedSymbols, i); };
        unitCoderServices.typeIndex = [](const TypeRecord* t) { return NumberIn(numberedTypes, t); };
        unitCoderServices.typeAt = [](std::uint32_t i) { return NumberedIn(*numberedTypes, i); };
    }
    std::vector<std::uint8_t> Write(Symbol* owner, const PortableBody* body) {
        Number();
        AttrCursor c;
        AttrWriterInit(&c, "U.xqu");
        WriteBodyBlob(&c, owner, body);
        std::vector<std::uint8_t> out(c.data, c.data + c.size);
        AttrWriterFree(&c);
        return out;
    }
    PortableBody* Read(const std::vector<std::uint8_t>& bytes, Symbol* owner) {
        Number();
        if (!zone) zone = HZNew();
        unitZone = zone;
        AttrCursor c;
        AttrReaderInit(&c, bytes.data(), static_cast<std::int32_t>(bytes.size()), "U.xqu");
        PortableBody* body = ReadBodyBlob(&c, owner);
        EXPECT_EQ(AttrRemaining(&c), 0);
        return body;
    }

#ifndef _WIN32
    // The port's fingerprint of each body, by the owner's name (python3 runs the port: the host build's
    // tests only).
    static std::map<std::string, std::uint32_t> PortVersions(const std::vector<Symbol*>& owners) {
        std::ostringstream dump;
        for (Symbol* owner : owners) {
            const PortableBody* b = BodyOf(owner);
            dump << "B id=" << owner->name << " len=" << b->blobLength << " blob=" << Hex(b->blob, b->blobLength)
                 << " nodes=" << b->nodeCount << " locals=" << b->localSymCount
                 << " root=" << static_cast<std::uint32_t>(b->rootRef) << " result=" << b->resultRef
                 << " unit=" << NameHex(b->unitSym) << "\n";
            for (std::uint32_t i = 0; i < b->symCount; ++i) {
                const SymRefEntry& e = b->symRefEntries[i];
                std::string args;
                for (std::uint32_t k = 0; k < e.methodTypeArgCount; ++k)
                    args += (k ? "," : "") + std::to_string(e.methodTypeArgs[k]);
                dump << "S sym=" << SymText(e.symbol) << " type=" << e.typeIndex
                     << " field=" << static_cast<std::uint32_t>(e.fieldNumber)
                     << " impl=" << static_cast<std::uint32_t>(e.implementation)
                     << " args=" << (args.empty() ? "-" : args)
                     << " flags=" << static_cast<std::uint32_t>(b->usageFlags ? b->usageFlags[i] : 0) << "\n";
            }
            for (std::uint32_t i = 0; i < b->typeCount; ++i) {
                const TypeRefEntry& e = b->typeRefs[i];
                bool typed = e.kind >= 2 && e.kind <= 5 && e.type;
                dump << "T kind=" << static_cast<int>(e.kind) << " sym=" << SymText(e.kind <= 1 ? e.symbol : nullptr)
                     << " tver=" << (typed ? TypeVersion(e.type) : 0u) << " depth=" << e.depth << " index=" << e.index
                     << " mfield=" << static_cast<std::uint32_t>(e.methodFieldNumber) << "\n";
            }
            for (const UnitGroup* g = b->unitGroups; g; g = g->next) {
                std::string syms;
                for (const UnitGroupSym* s = g->symbols; s; s = s->next)
                    syms += (syms.empty() ? "" : ",") + SymText(s->symbol);
                dump << "G unit=" << NameHex(g->unitSym) << " syms=" << (syms.empty() ? "-" : syms) << "\n";
            }
            dump << "E\n";
        }
        std::map<std::string, std::uint32_t> answers;
        std::string path = ::testing::TempDir() + "inline_blob_versions_" + std::to_string(getpid()) + ".txt";
        std::ofstream(path) << dump.str();
        std::string cmd =
            std::string("'") + PYTHON3_EXECUTABLE + "' '" + INLINE_BLOB_VERSION_ORACLE + "' '" + path + "' 2>&1";
        std::string text;
        const int rc = CommandOutput(cmd, &text);
        std::remove(path.c_str());
        if (rc != 0) {
            ADD_FAILURE() << "the port failed (python3 is required): " << text;
            return answers;
        }
        std::istringstream lines(text);
        std::string id;
        std::uint32_t version;
        while (lines >> id >> version) answers[id] = version;
        return answers;
    }
#endif

    UnitCoderServices saved{};
    HZDesc* zone = nullptr;
    std::vector<Symbol*> symbols;
    std::vector<TypeRecord*> types;
};

TEST_F(BodyPersistenceTest, InterfacedInlineBodiesAreWrittenAndImplementationOnesStayInMemory) {
    UnitRecord* unit = CompileUnit(kBodies);
    ASSERT_NE(unit, nullptr);
    for (Symbol* owner : StoredOwners(unit)) {
        SCOPED_TRACE(owner ? owner->name : "(missing)");
        ASSERT_NE(BodyOf(owner), nullptr);
        EXPECT_EQ(ShouldWriteBodyBlob(owner, BodyOf(owner)), 1);
        EXPECT_TRUE(TestSymFlagsEx(owner, kSymExInlineBody));
        EXPECT_NE(InlineBlobVersion(owner), 0u);
    }
    // Declared in the implementation only: the body stays for this unit's own calls, while the
    // written attribute (and so the one in memory) drops the inline, body and version bits.
    Symbol* hidden = Own(unit, "Hidden");
    ASSERT_NE(BodyOf(hidden), nullptr);
    EXPECT_EQ(ShouldWriteBodyBlob(hidden, BodyOf(hidden)), 0);
    EXPECT_EQ(GetSymFlagsEx(hidden) & (kSymExInline | kSymExInlineBody | kSymExInlineVersion), 0u);
    EXPECT_EQ(InlineBlobVersion(hidden), 0u);
}

TEST_F(BodyPersistenceTest, ABodyWrittenReadAndWrittenAgainKeepsEveryByte) {
    UnitRecord* unit = CompileUnit(kBodies);
    ASSERT_NE(unit, nullptr);
    compOptions.switches['L' - 'A'] = 1;
    for (Symbol* owner : StoredOwners(unit)) {
        SCOPED_TRACE(owner->name);
        PortableBody* body = BodyOf(owner);
        std::vector<std::uint8_t> first = Write(owner, body);
        PortableBody* back = Read(first, owner);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->version, kPortableBodyVersion);
        EXPECT_EQ(back->ownerSym, owner);
        EXPECT_EQ(back->lineCount, body->lineCount);
        EXPECT_EQ(back->lastLine, body->baseLine + body->lineSpan);
        EXPECT_EQ(back->symbols, nullptr);  // no live symbols: the decoder imports the entries
        EXPECT_EQ(Write(owner, back), first);
    }
}

TEST_F(BodyPersistenceTest, WithoutLocalSymbolInformationNoLinesAreWritten) {
    UnitRecord* unit = CompileUnit(kBodies);
    ASSERT_NE(unit, nullptr);
    Symbol* owner = Own(unit, "Loops");
    PortableBody* body = BodyOf(owner);
    ASSERT_GT(body->lineCount, 0u);
    compOptions.switches['L' - 'A'] = 0;
    PortableBody* back = Read(Write(owner, body), owner);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->baseLine, 0);
    EXPECT_EQ(back->lineSpan, 0);
    EXPECT_EQ(back->lineCount, 0u);
    EXPECT_EQ(back->symCount, body->symCount);
}

// Built for the host only, where the tests start python3 for the port.
#ifndef _WIN32
TEST_F(BodyPersistenceTest, TheFingerprintOfEveryBodyIsThePorts) {
    UnitRecord* unit = CompileUnit(kBodies);
    ASSERT_NE(unit, nullptr);
    std::vector<Symbol*> owners = StoredOwners(unit);
    std::map<std::string, std::uint32_t> port = PortVersions(owners);
    ASSERT_EQ(port.size(), owners.size());
    for (Symbol* owner : owners) EXPECT_EQ(InlineBlobVersion(owner), port[owner->name]) << owner->name;
}
#endif

TEST_F(BodyPersistenceTest, ChangingOneConstantOfAnInlineBodyChangesItsRecordedVersion) {
    const std::string source =
        "unit U; interface\nfunction Twice(A: Integer): Integer; inline;\n"
        "implementation\nfunction Twice(A: Integer): Integer; begin Result := A + 1; end;\nend.";
    UnitRecord* unit = CompileUnit(source);
    ASSERT_NE(unit, nullptr);
    std::uint32_t before = GetInlineVersionAttr(Own(unit, "Twice"));
    EXPECT_EQ(before, InlineBlobVersion(Own(unit, "Twice")));
    ReleaseCompiledUnits();
    std::string changed = source;
    changed.replace(changed.find("A + 1"), 5, "A + 2");
    unit = CompileUnit(changed);
    ASSERT_NE(unit, nullptr);
    std::uint32_t after = GetInlineVersionAttr(Own(unit, "Twice"));
    EXPECT_NE(before, 0u);
    EXPECT_NE(after, 0u);
    EXPECT_NE(before, after);
}

// Whether a used unit is loaded from its file or compiled again as another unit's dependency, its
// interfaced bodies are there, with the bits that say so and the same fingerprint.
TEST_F(BodyPersistenceTest, AUsedUnitLoadedOrCompiledAgainHasItsInterfacedBodies) {
    for (bool fromFile : {true, false}) {
        SCOPED_TRACE(fromFile ? "loaded from its file" : "compiled again");
        ReleaseCompiledUnits();
        UnitRecord* unit = CompileUnit(kBodies);
        ASSERT_NE(unit, nullptr);
        std::map<std::string, std::vector<std::uint8_t>> streams;
        std::map<std::string, std::uint32_t> versions;
        for (Symbol* owner : StoredOwners(unit)) {
            const PortableBody* b = BodyOf(owner);
            streams[owner->name].assign(b->blob, b->blob + b->blobLength);
            versions[owner->name] = GetInlineVersionAttr(owner);
        }
        ASSERT_EQ(host.files.count("U.xqu"), 1u);
        ReleaseCompiledUnits();
        if (fromFile) host.files.erase("U.pas");
        Source("V", "unit V; interface uses U; implementation end.");
        ASSERT_NE(Compile("V"), nullptr);
        UnitRecord* used = FindCompiledUnit("U");
        ASSERT_NE(used, nullptr);
        for (const auto& [name, stream] : streams) {
            SCOPED_TRACE(name);
            Symbol* owner = Own(used, name.c_str());
            ASSERT_NE(owner, nullptr);
            const PortableBody* b = BodyOf(owner);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->declUnit == nullptr, fromFile);  // a read body names no recording unit
            EXPECT_TRUE(TestSymFlagsEx(owner, kSymExInlineBody));
            EXPECT_TRUE(TestSymFlagsEx(owner, kSymExInlineVersion));
            EXPECT_EQ(b->version, kPortableBodyVersion);
            EXPECT_EQ(b->ownerSym, owner);
            EXPECT_EQ(std::vector<std::uint8_t>(b->blob, b->blob + b->blobLength), stream);
            EXPECT_EQ(GetInlineVersionAttr(owner), versions[name]);
        }
        Source("U", kBodies);
    }
}

// Two inline bodies alike but for one real constant: their blobs differ only in the constant's
// bytes, so the bytes between the common head and tail are the constant as the unit file holds it.
// Reals computed with a constant have a real type of their own (no type symbol); such a body is
// recorded, written to the unit file and read back by a dependant with kind and scale kept.
TEST_F(BodyPersistenceTest, RealConstantsOfARecordedBodyAreStoredAndSurviveTheUnitFile) {
    const std::string source =
        "unit U; interface\n"
        "function Minus: Extended; inline;\nfunction Half: Extended; inline;\n"
        "function Scaled(X: Double): Boolean; inline;\n"
        "implementation\n"
        "function Minus: Extended; begin Result := -1.0; end;\n"
        "function Half: Extended; begin Result := 2.5; end;\n"
        "function Scaled(X: Double): Boolean; begin Result := (X * 2.5 > 2.5) or (X + 2.5 = 1.25); end;\n"
        "end.";
    UnitRecord* unit = CompileUnit(source);
    ASSERT_NE(unit, nullptr);
    const PortableBody* minus = BodyOf(Own(unit, "Minus"));
    const PortableBody* half = BodyOf(Own(unit, "Half"));
    ASSERT_NE(minus, nullptr);
    ASSERT_NE(half, nullptr);
    std::vector<std::uint8_t> a(minus->blob, minus->blob + minus->blobLength);
    std::vector<std::uint8_t> b(half->blob, half->blob + half->blobLength);
    std::size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
    std::size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
    EXPECT_EQ(std::vector<std::uint8_t>(a.begin() + head, a.end() - tail), (std::vector<std::uint8_t>{0x54}));
    EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + head, b.end() - tail),
              (std::vector<std::uint8_t>{0x07, 0, 0, 0, 0, 0, 0, 0, 0xA0, 0x00, 0x40}));

    Symbol* scaled = Own(unit, "Scaled");
    ASSERT_NE(BodyOf(scaled), nullptr);
    std::vector<std::uint8_t> stream(BodyOf(scaled)->blob, BodyOf(scaled)->blob + BodyOf(scaled)->blobLength);
    // The entries of anonymous real types: position, kind and scale.
    auto anonymousReals = [](const PortableBody* body, bool readBack) {
        std::vector<std::string> out;
        for (std::uint32_t i = 0; i < body->typeCount; ++i) {
            const TypeRecord* t = body->typeRefs[i].type;
            if (t && t->form == kFormReal && (readBack || !t->typeSym))
                out.push_back(std::to_string(i) + ":" + std::to_string(t->real.subtype) + "/" +
                              std::to_string(t->real.scale));
        }
        return out;
    };
    std::vector<std::string> recorded = anonymousReals(BodyOf(scaled), false);
    EXPECT_FALSE(recorded.empty());
    ReleaseCompiledUnits();
    host.files.erase("U.pas");
    Source("V", "unit V; interface uses U; implementation end.");
    ASSERT_NE(Compile("V"), nullptr);
    UnitRecord* used = FindCompiledUnit("U");
    ASSERT_NE(used, nullptr);
    const PortableBody* back = BodyOf(Own(used, "Scaled"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::vector<std::uint8_t>(back->blob, back->blob + back->blobLength), stream);
    EXPECT_EQ(anonymousReals(back, true), recorded);
}

// The generic methods of a unit: of a plain class declared in the interface, of one declared in the
// implementation only, and of a generic class. The bodies hold statements, loops, handlers, cases,
// sets, strings, reals and type-parameter operands.
constexpr char kGenericBodies[] =
    "unit U; interface\n"
    "type TC = class function M<T>(X: T; N: Integer): T; end;\n"
    "TG<T> = class class constructor Create; function M(X: T; B: Byte): T; end;\n"
    "implementation\n"
    "type TD = class procedure Q<T>(const X: T; B: Byte); end;\n"
    "function TC.M<T>(X: T; N: Integer): T;\n"
    "var S: string; I: Integer;\n"
    "begin\n"
    "  S := 'text';\n"
    "  if N in [1, 3] then S := '' else S := 'x';\n"
    "  for I := 0 to N do if I > 2 then S := 'y';\n"
    "  while N > 0 do N := N - 1;\n"
    "  repeat N := N + 1 until N > 10;\n"
    "  try N := 0; finally N := 1; end;\n"
    "  Result := X;\n"
    "end;\n"
    "procedure TD.Q<T>(const X: T; B: Byte);\n"
    "var D: Double;\n"
    "begin\n"
    "  if B in [9, 10] then D := 2.5 else D := -1.0;\n"
    "  case B of 0: D := 0.0; 1..4: D := D * 2; end;\n"
    "end;\n"
    "class constructor TG<T>.Create; begin end;\n"
    "function TG<T>.M(X: T; B: Byte): T;\n"
    "var Y: T;\n"
    "begin\n"
    "  Y := X;\n"
    "  if B in [0, 7] then Result := Y else Result := X;\n"
    "end;\n"
    "end.";

// Every generic method body is written, interfaced or not, and written, read and written again it
// keeps every byte. Its set constant is code 0C, the byte count and the first byte's offset
// prefix-coded (a small value doubled: 02 is one byte, 02 the offset 1), then the set's bytes: bits
// 1 and 3 are 0A, bits 9 and 10 are 06 in the second byte, bits 0 and 7 are 81.
TEST_F(BodyPersistenceTest, GenericMethodBodiesAreAlwaysWrittenAndKeepEveryByte) {
    UnitRecord* unit = CompileUnit(kGenericBodies);
    ASSERT_NE(unit, nullptr);
    compOptions.switches['L' - 'A'] = 1;
    struct Case {
        const char* type;
        const char* method;
        std::vector<std::uint8_t> set;
    };
    const Case cases[] = {
        {"TC", "M", {0x0C, 0x02, 0x00, 0x0A}},
        {"TD", "Q", {0x0C, 0x02, 0x02, 0x06}},
        {"TG`1", "M", {0x0C, 0x02, 0x00, 0x81}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Symbol* owner = MemberRoutine(unit, c.type, c.method);
        ASSERT_NE(owner, nullptr);
        PortableBody* body = BodyOf(owner);
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(ShouldWriteBodyBlob(owner, body), 1);
        EXPECT_TRUE(TestSymFlagsEx(owner, kSymExGenericBody));
        std::vector<std::uint8_t> blob(body->blob, body->blob + body->blobLength);
        EXPECT_NE(std::search(blob.begin(), blob.end(), c.set.begin(), c.set.end()), blob.end())
            << Hex(blob.data(), blob.size());
        std::vector<std::uint8_t> first = Write(owner, body);
        PortableBody* back = Read(first, owner);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->ownerSym, owner);
        EXPECT_EQ(back->bodyKind, body->bodyKind);
        EXPECT_EQ(Write(owner, back), first);
    }
}

// The type initialisers the compiler makes for a generic class are made again for every instance:
// no body is kept for them, while the one the source writes is a generic method body like any other.
TEST_F(BodyPersistenceTest, GeneratedTypeInitializersKeepNoBody) {
    UnitRecord* unit = CompileUnit(kGenericBodies);
    ASSERT_NE(unit, nullptr);
    Symbol* written = MemberRoutine(unit, "TG`1", "Create@");
    Symbol* generated = MemberRoutine(unit, "TG`1", "Destroy@");
    ASSERT_NE(written, nullptr);
    ASSERT_NE(generated, nullptr);
    EXPECT_NE(BodyOf(written), nullptr);
    EXPECT_EQ(BodyOf(generated), nullptr);
    EXPECT_FALSE(TestSymFlagsEx(generated, kSymExInlineBody));
}

// A dependant that loads the unit from its file finds the generic method bodies of its interface
// with every byte and the generic mark.
TEST_F(BodyPersistenceTest, GenericMethodBodiesComeBackFromTheUnitFile) {
    UnitRecord* unit = CompileUnit(kGenericBodies);
    ASSERT_NE(unit, nullptr);
    const std::pair<const char*, const char*> methods[] = {{"TC", "M"}, {"TG`1", "M"}, {"TG`1", "Create@"}};
    std::vector<std::vector<std::uint8_t>> streams;
    for (const auto& [type, method] : methods) {
        const PortableBody* b = BodyOf(MemberRoutine(unit, type, method));
        ASSERT_NE(b, nullptr) << type << "." << method;
        streams.emplace_back(b->blob, b->blob + b->blobLength);
    }
    ReleaseCompiledUnits();
    host.files.erase("U.pas");
    Source("V", "unit V; interface uses U; implementation end.");
    ASSERT_NE(Compile("V"), nullptr);
    UnitRecord* used = FindCompiledUnit("U");
    ASSERT_NE(used, nullptr);
    for (std::size_t i = 0; i < std::size(methods); ++i) {
        SCOPED_TRACE(std::string(methods[i].first) + "." + methods[i].second);
        Symbol* owner = MemberRoutine(used, methods[i].first, methods[i].second);
        ASSERT_NE(owner, nullptr);
        const PortableBody* b = BodyOf(owner);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->declUnit, nullptr);  // read, not recorded
        EXPECT_EQ(b->ownerSym, owner);
        EXPECT_TRUE(TestSymFlagsEx(owner, kSymExGenericBody));
        EXPECT_EQ(std::vector<std::uint8_t>(b->blob, b->blob + b->blobLength), streams[i]);
    }
}

}  // namespace
