// Procedures, their scopes and symbols, and the names they carry, generated from a compiled unit
// into an image's block and read back.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "cpp_names.h"
#include "debug_generation_fixture.h"
#include "debug_image_form.h"
#include "debug_line_numbers.h"
#include "debug_names.h"
#include "debug_symbol_records.h"
#include "debug_unit_symbols.h"
#include "link_names.h"
#include "options.h"
#include "real_formats.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"
#include "unit_symbols.h"

namespace {

class DebugSymbolsTest : public DebugGenerationTest {
protected:
    std::string LinkName(Symbol* s, std::uint8_t mode = 0) {
        char text[kMangledNameMax + 1];
        std::int32_t length = 0;
        MangleName(s, s->kind, unit, text, &length, mode);
        return std::string(text, static_cast<std::size_t>(length));
    }
    // The index of the first record of a kind at or after from (-1 when none).
    static int Find(const std::vector<DebugRecordView>& r, std::uint16_t kind, std::size_t from = 0) {
        for (std::size_t i = from; i < r.size(); ++i)
            if (r[i].kind == kind) return static_cast<int>(i);
        return -1;
    }
    static int ProcNamed(const DebugInfoReader& b, const std::vector<DebugRecordView>& r, const std::string& name) {
        for (std::size_t i = 0; i < r.size(); ++i)
            if ((r[i].kind == kDbgSymLocalProc || r[i].kind == kDbgSymGlobalProc) && b.Name(r[i].F("name")) == name)
                return static_cast<int>(i);
        return -1;
    }
};

TEST_F(DebugSymbolsTest, NamesOfSymbolsAndTemporaries) {
    MakeUnit();
    InitNamePool();
    std::string longName(300, 'N');
    std::uint32_t index = GenName(longName.c_str());
    EXPECT_EQ(NameOfIndex(index), std::string(255, 'N'));
    // Stored once: the same first 255 bytes give the same index.
    EXPECT_EQ(GenName(std::string(256, 'N').c_str()), index);

    Symbol* b = Local(outer, "B");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(NameOfIndex(GenSymName(b)), QualName(unit, b));
    // Unit-level symbols go by their link names in the mangling the object-output options choose.
    EXPECT_EQ(NameOfIndex(GenSymName(outer)), LinkName(outer));
    std::uint8_t savedOutput = compOptions.objOutput;
    compOptions.objOutput = kMangleCpp;
    std::string cpp = LinkName(outer, kMangleCpp);
    EXPECT_NE(cpp, LinkName(outer));
    EXPECT_EQ(NameOfIndex(GenSymName(outer)), cpp);
    compOptions.objOutput = savedOutput;
    std::int32_t counter = 6;
    EXPECT_EQ(NameOfIndex(GenTempName(&counter)), "$7");
    EXPECT_EQ(counter, 7);
}

TEST_F(DebugSymbolsTest, ProceduresNestAfterTheirParentsEnd) {
    MakeUnit();
    DebugInfoReader block = ImageBlock();
    ASSERT_EQ(lastTrap, 0) << ::testing::PrintToString(Messages());
    EXPECT_TRUE(block.problems.empty()) << ::testing::PrintToString(block.problems);
    std::vector<DebugRecordView> r = Records(block);
    int o = ProcNamed(block, r, LinkName(outer));
    int p = ProcNamed(block, r, LinkName(pub));
    int m = ProcNamed(block, r, LinkName(mainBlock));
    int in = ProcNamed(block, r, QualName(unit, inner));
    ASSERT_TRUE(o >= 0 && p >= 0 && m >= 0 && in >= 0) << ::testing::PrintToString(block.names);

    // A public routine carries its link name; Outer is the unit's own.
    EXPECT_EQ(r[static_cast<std::size_t>(p)].kind, kDbgSymGlobalProc);
    EXPECT_EQ(r[static_cast<std::size_t>(p)].text, LinkName(pub));
    EXPECT_EQ(r[static_cast<std::size_t>(o)].kind, kDbgSymLocalProc);
    EXPECT_EQ(r[static_cast<std::size_t>(o)].text, "");

    // Inner follows Outer's end record and names Outer as its parent.
    const DebugRecordView& outerRec = r[static_cast<std::size_t>(o)];
    int outerEnd = -1;
    for (std::size_t i = 0; i < r.size(); ++i)
        if (r[i].offset == outerRec.F("end")) outerEnd = static_cast<int>(i);
    ASSERT_GE(outerEnd, 0);
    EXPECT_EQ(r[static_cast<std::size_t>(outerEnd)].kind, kDbgSymEnd);
    EXPECT_EQ(in, outerEnd + 1);
    EXPECT_EQ(r[static_cast<std::size_t>(in)].F("parent"), outerRec.offset);
    EXPECT_EQ(outerRec.F("parent"), 0);

    // Code lengths, bodies and offsets come from the line walk: Outer's first line takes 4 bytes,
    // its last 4.
    EXPECT_EQ(outerRec.F("length"), 32);
    EXPECT_EQ(outerRec.F("bodyStart"), 4);
    EXPECT_EQ(outerRec.F("bodyEnd"), 28);
    EXPECT_EQ(outerRec.F("offset"), 0x10);
    EXPECT_EQ(outerRec.F("segment"), 1);

    // A nested routine's static link comes first among its symbols: 8 bytes up, no stack parameters.
    ASSERT_LT(static_cast<std::size_t>(in + 1), r.size());
    EXPECT_EQ(r[static_cast<std::size_t>(in + 1)].kind, kDbgSymStaticLink);
    EXPECT_EQ(r[static_cast<std::size_t>(in + 1)].F("frame"), 8);

    // The search record counts the four routines with lines and points at the first procedure.
    for (std::size_t m = 0; m < block.modules.size(); ++m)
        if (block.modules[m].name == "U")
            for (const DebugSymbolsView& v : block.symbols)
                if (v.module == m + 1) {
                    ASSERT_TRUE(v.hasSearch);
                    EXPECT_EQ(v.search.F("routines"), 4);
                    EXPECT_EQ(v.search.F("first"), r[0].offset);
                }

    // The last top-level procedure names no successor; every other one does.
    int lastTop = -1;
    for (std::size_t i = 0; i < r.size(); ++i)
        if ((r[i].kind == kDbgSymLocalProc || r[i].kind == kDbgSymGlobalProc) && r[i].F("parent") == 0)
            lastTop = static_cast<int>(i);
    ASSERT_GE(lastTop, 0);
    for (std::size_t i = 0; i < r.size(); ++i)
        if (r[i].kind == kDbgSymLocalProc || r[i].kind == kDbgSymGlobalProc)
            EXPECT_EQ(r[i].F("next") == 0, static_cast<int>(i) == lastTop) << block.Name(r[i].F("name"));
}

TEST_F(DebugSymbolsTest, RegisterVariablesAndWithScopes) {
    MakeUnit();
    Symbol* l = Local(outer, "L");
    Symbol* z = Own(unit, "Z");
    ASSERT_TRUE(l && z);
    // L lives in EDX from position 4, in EBX from 13, nowhere from 20; Z, of the main block, in ESI.
    l->flags = static_cast<std::uint8_t>((l->flags & ~0x30) | 0x08);
    l->value = 1;
    z->flags = static_cast<std::uint8_t>((z->flags & ~0x30) | 0x08);
    z->value = 4;
    struct Entry {
        Symbol* sym;
        std::uint16_t position;
        std::uint16_t code;
    };
    const Entry entries[] = {{l, 4, 1}, {l, 13, 3}, {z, 15, 4}, {l, 20, 0xFFFF}};
    varLocations.assign(kDbgVarLocHeaderBytes + kDbgVarLocItemBytes * std::size(entries), 0);
    VarLocationRecord header{};
    header.symbol = outer;
    header.routine.first = static_cast<std::uint32_t>(varLocations.size());
    std::memcpy(varLocations.data(), &header, sizeof header);
    for (std::size_t i = 0; i < std::size(entries); ++i) {
        VarLocationRecord e{};
        e.symbol = entries[i].sym;
        e.plain.first = entries[i].position;
        e.plain.second = static_cast<std::int16_t>(entries[i].code);
        std::memcpy(varLocations.data() + kDbgVarLocHeaderBytes + kDbgVarLocItemBytes * i, &e, sizeof e);
    }
    unit->emitted[kEmitVarLocations] = {varLocations.data(), static_cast<std::int32_t>(varLocations.size())};
    // A with statement over lines 13 to 15 whose temporary is System's HInstance.
    Symbol* temp = Own(FindCompiledUnit("System"), "HInstance");
    Symbol* object = Own(FindCompiledUnit("System"), "TObject");
    ASSERT_TRUE(temp && object);
    scopes = {ScopeRecord{object->type, temp, static_cast<std::uint32_t>(-12), 13, 15}};
    unit->emitted[kEmitScopes] = {scopes.data(), static_cast<std::int32_t>(scopes.size() * sizeof(ScopeRecord))};

    DebugInfoReader block = ImageBlock();
    ASSERT_EQ(lastTrap, 0) << ::testing::PrintToString(Messages());
    EXPECT_TRUE(block.problems.empty()) << ::testing::PrintToString(block.problems);
    std::vector<DebugRecordView> r = Records(block);
    int o = ProcNamed(block, r, LinkName(outer));
    ASSERT_GE(o, 0);
    int end = -1;
    for (std::size_t i = 0; i < r.size(); ++i)
        if (r[i].offset == r[static_cast<std::size_t>(o)].F("end")) end = static_cast<int>(i);
    ASSERT_GT(end, o);

    int reg = -1, zreg = -1;
    for (int i = o; i < end; ++i) {
        if (r[static_cast<std::size_t>(i)].kind != kDbgSymRegister) continue;
        std::string name = block.Name(r[static_cast<std::size_t>(i)].F("name"));
        if (name == QualName(unit, l)) reg = i;
        if (name == LinkName(z)) zreg = i;
    }
    ASSERT_GE(reg, 0) << "L's register record within Outer";
    // Moving between registers: the ranges follow, and the record itself names no register.
    EXPECT_EQ(r[static_cast<std::size_t>(reg)].F("register"), 0);
    ASSERT_EQ(r[static_cast<std::size_t>(reg + 1)].kind, kDbgSymRegisterRanges);
    const auto& ranges = r[static_cast<std::size_t>(reg + 1)].subs;
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0].F("position"), 4);
    EXPECT_EQ(ranges[0].F("length"), 9);
    EXPECT_EQ(ranges[0].F("register"), reg4Map[1]);
    EXPECT_EQ(ranges[1].F("position"), 13);
    EXPECT_EQ(ranges[1].F("length"), 7);
    EXPECT_EQ(ranges[1].F("register"), reg4Map[3]);
    // The main block's register variable sits in the scope of the unit's last routine (Outer); one
    // entry without a move keeps its single range.
    ASSERT_GE(zreg, 0) << "Z's register record within Outer";
    ASSERT_EQ(r[static_cast<std::size_t>(zreg + 1)].kind, kDbgSymRegisterRanges);
    EXPECT_EQ(r[static_cast<std::size_t>(zreg + 1)].subs.size(), 1u);
    // The addresses changed on the way are back.
    EXPECT_EQ(l->value, 1u);
    EXPECT_EQ(z->value, 4u);

    int with = Find(r, kDbgSymWith, static_cast<std::size_t>(o));
    ASSERT_GT(with, o);
    ASSERT_LT(with, end);
    const DebugRecordView& w = r[static_cast<std::size_t>(with)];
    EXPECT_EQ(block.Name(w.F("name")), "System.HInstance");
    EXPECT_EQ(w.F("parent"), r[static_cast<std::size_t>(o)].offset);
    // From line 13 (4 bytes in) to the end of line 15 (21 bytes in).
    EXPECT_EQ(w.F("start"), 4);
    EXPECT_EQ(w.F("length"), 17);
    EXPECT_EQ(static_cast<std::int32_t>(w.F("frame")), -12);
}

TEST_F(DebugSymbolsTest, UnitLevelDataAndConstants) {
    NewDir(3, "");
    Source("U",
           "unit U;\ninterface\nconst Answer = 42; Big = 1e300;\ntype TPair = record A, B: Integer; end;\n"
           "var Count: Integer;\nconst Origin: Integer = 5;\nimplementation\nend.\n");
    unit = Compile("U");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    compOptions.switches['L' - 'A'] = 1;
    Symbol* count = Own(unit, "Count");
    count->flags |= 0x10;
    count->value = 0x403010;
    Symbol* origin = Own(unit, "Origin");
    origin->flags |= 0x10;
    origin->value = 0x402008;
    // A real constant no Single holds.
    Symbol* big = Own(unit, "Big");
    ASSERT_NE(big, nullptr);
    big->type = NewType(kFormReal, 4);
    big->type->real.subtype = kRealSingle;
    DebugInfoReader block = ImageBlock();
    ASSERT_EQ(lastTrap, 0) << ::testing::PrintToString(Messages());
    std::vector<DebugRecordView> r = Records(block);
    std::map<std::string, DebugRecordView> byName;
    for (const DebugRecordView& v : r)
        if (v.f.count("name")) byName[block.Name(v.F("name"))] = v;
    ASSERT_TRUE(byName.count(LinkName(count))) << ::testing::PrintToString(block.names);
    const DebugRecordView& data = byName[LinkName(count)];
    EXPECT_EQ(data.kind, kDbgSymPublicData);
    EXPECT_EQ(data.F("offset"), 0x10);
    EXPECT_EQ(data.F("segment"), 3);
    EXPECT_EQ(data.F("type"), 116);

    // A typed constant lies in the data segment.
    ASSERT_TRUE(byName.count(LinkName(origin))) << ::testing::PrintToString(block.names);
    EXPECT_EQ(byName[LinkName(origin)].F("offset"), 8);
    EXPECT_EQ(byName[LinkName(origin)].F("segment"), 2);

    // Constants and types, without link names of their own, keep their names.
    ASSERT_TRUE(byName.count("Answer")) << ::testing::PrintToString(block.names);
    EXPECT_EQ(byName["Answer"].kind, kDbgSymConstant);
    EXPECT_EQ(byName["Answer"].value, (std::vector<std::uint8_t>{42, 0, 0, 0}));
    ASSERT_TRUE(byName.count("TPair"));
    EXPECT_EQ(byName["TPair"].kind, kDbgSymTypeName);
    EXPECT_EQ(byName["TPair"].F("flags"), kDbgSymPublicFlag);

    // The overflow is reported, and the record keeps what the conversion wrote.
    EXPECT_EQ(Messages(), std::vector<std::string>{"E2099 Overflow in conversion or arithmetic operation"});
    ASSERT_TRUE(byName.count("Big")) << ::testing::PrintToString(block.names);
    std::uint8_t written[4] = {};
    EXPECT_NE(ConvertReal(big->type, 1e300L, written), 0);
    EXPECT_EQ(byName["Big"].value, std::vector<std::uint8_t>(written, written + 4));
}

}  // namespace

namespace {

// Where a nested routine finds its static link: above the return address and the parameters the
// stack holds.
TEST_F(DebugSymbolsTest, StaticLinksLieAboveTheStackParameters) {
    Source("U",
           "unit U;\ninterface\nimplementation\n"
           "type TNotify = procedure(X: Integer) of object;\n"
           "procedure Outer;\n"
           "  procedure ThreeInRegisters(A, B, C: Integer); begin end;\n"
           "  procedure FourthOnStack(A, B, C, D: Integer); begin end;\n"
           "  procedure RealOnStack(A: Double; B: Integer); begin end;\n"
           "  procedure MethodPointer(M: TNotify); begin end;\n"
           "  procedure Stdcall(A, B: Integer); stdcall; begin end;\n"
           "  procedure NoParameters; begin end;\n"
           "begin end;\n"
           "procedure TopLevel(A, B, C, D: Integer); begin end;\n"
           "end.\n");
    unit = Compile("U");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    Symbol* outerProc = Own(unit, "Outer");
    // A method pointer, like a real, travels on the stack whole.
    std::int32_t methodPointer = 8 + (Own(unit, "TNotify")->type->size + 3) / 4 * 4;
    const struct {
        const char* name;
        std::int32_t offset;
    } cases[] = {
        {"ThreeInRegisters", 8},          {"FourthOnStack", 12}, {"RealOnStack", 16},
        {"MethodPointer", methodPointer}, {"Stdcall", 16},       {"NoParameters", 8},
    };
    for (const auto& c : cases) {
        Symbol* routine = Local(outerProc, c.name);
        ASSERT_NE(routine, nullptr) << c.name;
        EXPECT_EQ(StaticLinkOff(routine), c.offset) << c.name;
    }
    EXPECT_EQ(StaticLinkOff(Own(unit, "TopLevel")), 0);
}

}  // namespace

namespace {

// Tables the generation cannot walk end the link.
TEST_F(DebugSymbolsTest, DamagedTablesAreInternalErrors) {
    const struct {
        const char* name;
        int scopeBytes;   // the scope table's length, 0: none
        bool emptyBlock;  // a variable-location block claiming no bytes before Outer's
        const char* message;
    } cases[] = {
        {"scope table of no whole record", static_cast<int>(sizeof(ScopeRecord)) + 1, false,
         "F2084 Internal Error: DBG3849"},
        {"variable-location block of no bytes", 0, true, "F2084 Internal Error: DBG2113"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReleaseCompiledUnits();
        host.messages.clear();
        links.clear();
        MakeUnit();
        std::vector<std::uint8_t> scopeBytes(static_cast<std::size_t>(c.scopeBytes), 0);
        unit->emitted[kEmitScopes] = {scopeBytes.data(), c.scopeBytes};
        if (c.emptyBlock) {
            varLocations.assign(2 * kDbgVarLocHeaderBytes, 0);
            VarLocationRecord header{};
            header.symbol = pub;
            std::memcpy(varLocations.data(), &header, sizeof header);
            unit->emitted[kEmitVarLocations] = {varLocations.data(), static_cast<std::int32_t>(varLocations.size())};
        }
        ImageBlock();
        EXPECT_EQ(lastTrap, 1);
        EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
        unit->emitted[kEmitScopes] = {};
        unit->emitted[kEmitVarLocations] = {};
    }
}

}  // namespace
