// Whole compiles through the code generator's start: long strings, interfaces, dynamic arrays and
// short strings assigned through their run-time helpers, the arguments each receives checked in
// unicorn (the helpers are stubs that record EAX, EDX and ECX).

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "MissingPrerequisite.h"
#include "assignments.h"
#include "byte_patterns.h"
#include "compiled_bodies_fixture.h"
#include "node_dispatch.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "x86_emulator.h"

namespace {

using namespace compiled_bodies;

class ManagedAssignmentCompiledTest : public CompiledBodiesTest {
protected:
    void SetUp() override {
        CompiledBodiesTest::SetUp();
        Source("System",
               "unit System; interface type TObject = class end; IInterface = interface end; "
               "TCustomAttribute = class constructor Create; end; WeakAttribute = class(TCustomAttribute) end; "
               "var IsConsole: Boolean; procedure _InitializeArray; procedure _UStrCat3; " QX_TEST_HELPER_DECLARATIONS
               "implementation constructor TCustomAttribute.Create; begin end; procedure _InitializeArray; begin end; "
               "procedure _UStrCat3; begin end; " QX_TEST_HELPER_BODIES "end.");
    }
    static Symbol* TargetOf(const Body& body, const char* name) {
        for (const BodyFix& f : body.fixes)
            if (f.target && std::strcmp(f.target->name, name) == 0) return f.target;
        return nullptr;
    }
    // The helper calls of one run of the routine.
    std::vector<X86Emulator::HelperCall> Run(const char* routine, X86Emulator& m) {
        const Body& body = bodies[routine];
        std::vector<X86Emulator::Fix> fixes;
        for (const BodyFix& f : body.fixes) fixes.push_back({f.offset, f.kind, f.target});
        m.Place(body.routine, X86Emulator::kCodeBase);
        m.Load(body.code, fixes);
        // A managed local's frame links itself into the chain at FS:[0].
        constexpr std::uint32_t kThreadBlock = X86Emulator::kDataBase + 0x8000;
        m.SetFsBase(kThreadBlock);
        std::uint32_t head = 0x12345678;
        m.Write(kThreadBlock, &head, 4);
        m.Call({});
        EXPECT_EQ(m.error, "") << routine;
        return m.calls;
    }
};

TEST_F(ManagedAssignmentCompiledTest, EachFormCallsItsHelperWithItsArguments) {
    EXPECT_EQ(genProcTable[39], x86::GenAsgLStr);
    Source("U",
           "unit U; interface\n"
           "type TR = record [Weak] W: IInterface; S: IInterface end; TA = array of Integer;\n"
           "var S, T: UnicodeString; A: AnsiString; R: TR; I: IInterface; D, E: TA;\n"
           "  P20: string[20]; P: ShortString; Q: ShortString;\n"
           "implementation\n"
           "procedure Clear; begin S := '' end;\n"
           "procedure Global; begin S := T end;\n"
           "procedure Local; var L: UnicodeString; begin L := T; T := L end;\n"
           "procedure Weak; begin R.W := nil; R.S := nil end;\n"
           "procedure Copy; begin R.W := I; R.S := I end;\n"
           "procedure Arrays; begin D := E; D := nil end;\n"
           "procedure Short; begin P20 := Q; P := Q end;\n"
           "end.");
    ASSERT_NE(Compile("U"), nullptr) << ::testing::PrintToString(Messages());
    for (const char* r : {"Clear", "Global", "Local", "Weak", "Copy", "Arrays", "Short"})
        ASSERT_TRUE(bodies.count(r)) << r << " got no code";
    X86Emulator probe;
    if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    auto names = [](const std::vector<X86Emulator::HelperCall>& calls) {
        std::vector<std::string> n;
        for (const auto& c : calls) n.push_back(c.name);
        return n;
    };
    {
        X86Emulator m;
        auto calls = Run("Clear", m);
        ASSERT_EQ(names(calls), std::vector<std::string>{"@UStrClr"});
        EXPECT_EQ(calls[0].eax, m.AddressOf(TargetOf(bodies["Clear"], "S")));
    }
    {
        X86Emulator m;
        std::uint32_t value = 0x1234;
        m.Write(m.AddressOf(TargetOf(bodies["Global"], "T")), &value, 4);
        auto calls = Run("Global", m);
        ASSERT_EQ(names(calls), std::vector<std::string>{"@UStrAsg"});
        EXPECT_EQ(calls[0].eax, m.AddressOf(TargetOf(bodies["Global"], "S")));
        EXPECT_EQ(calls[0].edx, value);
    }
    {
        X86Emulator m;
        auto calls = Run("Local", m);
        std::vector<std::string> n = names(calls);
        ASSERT_GE(n.size(), 2u);
        EXPECT_EQ(n[0], "@UStrLAsg");  // the local destination
        EXPECT_EQ(n[1], "@UStrAsg");   // the global one
    }
    {
        X86Emulator m;
        auto calls = Run("Weak", m);
        ASSERT_EQ(names(calls), (std::vector<std::string>{"@IntfWeakClear", "@IntfClear"}));
        std::uint32_t r = m.AddressOf(TargetOf(bodies["Weak"], "R"));
        EXPECT_EQ(calls[0].eax, r);
        EXPECT_EQ(calls[1].eax, r + 4);
    }
    {
        X86Emulator m;
        auto calls = Run("Copy", m);
        EXPECT_EQ(names(calls), (std::vector<std::string>{"@IntfWeakCopy", "@IntfCopy"}));
    }
    {
        X86Emulator m;
        auto calls = Run("Arrays", m);
        ASSERT_EQ(names(calls), (std::vector<std::string>{"@DynArrayAsg", "@DynArrayClear"}));
        std::uint32_t d = m.AddressOf(TargetOf(bodies["Arrays"], "D"));
        EXPECT_EQ(calls[0].eax, d);
        EXPECT_EQ(calls[1].eax, d);
        EXPECT_EQ(calls[1].edx, calls[0].ecx);  // the same type information
        // The type information comes through its reference cell: MOV ECX, [cell] for the copy and
        // MOV EDX, [cell] for the clear, the same cell, neither of the arrays.
        const Body& body = bodies["Arrays"];
        Symbol* ecxCell = nullptr;
        Symbol* edxCell = nullptr;
        for (const BodyFix& f : body.fixes) {
            auto at = static_cast<std::size_t>(f.offset);
            if (at < 2 || body.code[at - 2] != 0x8B) continue;
            if (body.code[at - 1] == 0x0D) ecxCell = f.target;
            if (body.code[at - 1] == 0x15) edxCell = f.target;  // the last one: the clear's
        }
        ASSERT_NE(ecxCell, nullptr) << byte_patterns::Hex(body.code);
        EXPECT_EQ(ecxCell, edxCell);
        EXPECT_NE(ecxCell, TargetOf(body, "D"));
        EXPECT_NE(ecxCell, TargetOf(body, "E"));
    }
    {
        X86Emulator m;
        m.Write(m.AddressOf(TargetOf(bodies["Short"], "Q")),
                "\x03"
                "abc",
                4);
        auto calls = Run("Short", m);
        ASSERT_EQ(names(calls), (std::vector<std::string>{"@pstrncpy", "@pstrcpy"}));
        EXPECT_EQ(calls[0].eax, m.AddressOf(TargetOf(bodies["Short"], "P20")));
        EXPECT_EQ(calls[0].edx, m.AddressOf(TargetOf(bodies["Short"], "Q")));
        EXPECT_EQ(calls[0].ecx & 0xFF, 20u);
    }
    // A full ShortString gets no length: nothing loads ECX before "@pstrcpy".
    std::string code = byte_patterns::Hex(bodies["Short"].code);
    EXPECT_EQ(code.find("B1 14"), code.rfind("B1 14")) << code;
}

// A string field of a record, itself an element of an array, is a selection whose record or array
// is the second operand (the first holds the displacement, a small number): the destination's
// variable is found through it, so a global's field is assigned by "@UStrAsg" and a local's by
// "@UStrLAsg", at the address of the element's field, under a field after the first one too, and
// an append to it goes to that address.
TEST_F(ManagedAssignmentCompiledTest, AFieldOfAnElementIsAssignedAsItsVariable) {
    Source("U",
           "unit U; interface\n"
           "type TP = record Age: Integer; Name: UnicodeString end;\n"
           "var People: array[1..3] of TP; S: UnicodeString; N: Integer;\n"
           "implementation\n"
           "procedure Global; begin People[N].Name := S end;\n"
           "procedure Local; var L: array[1..3] of TP; begin L[N].Name := S; People[N].Name := L[N].Name end;\n"
           "procedure Append; begin People[N].Name := People[N].Name + S end;\n"
           "end.");
    ASSERT_NE(Compile("U"), nullptr) << ::testing::PrintToString(Messages());
    for (const char* r : {"Global", "Local", "Append"}) ASSERT_TRUE(bodies.count(r)) << r << " got no code";
    X86Emulator probe;
    if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    const struct {
        const char* routine;
        std::vector<std::string> assignments;
    } rows[] = {
        {"Global", {"@UStrAsg"}},
        {"Local", {"@UStrLAsg", "@UStrAsg"}},
        // The appended-to destination's second reading (its selection, its index) is discarded
        // through the selection's own operands.
        {"Append", {"@UStrCat"}},
    };
    for (const auto& row : rows) {
        X86Emulator m;
        const std::uint32_t n = 2;
        m.Write(m.AddressOf(TargetOf(bodies[row.routine], "N")), &n, 4);
        const std::uint32_t people = m.AddressOf(TargetOf(bodies[row.routine], "People"));
        std::vector<std::string> assignments;
        std::vector<std::uint32_t> destinations;
        for (const auto& c : Run(row.routine, m))
            if (c.name == "@UStrAsg" || c.name == "@UStrLAsg" || c.name == "@UStrCat") {
                assignments.push_back(c.name);
                destinations.push_back(c.eax);
            }
        EXPECT_EQ(assignments, row.assignments) << row.routine;
        // The global's second element's Name: 8 bytes on from the array, 4 into the element.
        ASSERT_FALSE(destinations.empty()) << row.routine;
        EXPECT_EQ(destinations.back(), people + 8 + 4) << row.routine;
    }
}

// In a loop the elements are reached through a pointer stepped along each array: an element of
// another array is not the destination, even at the same displacement, so its join with a string
// is a join into the destination ("@UStrCat3" with the other array's element), and only the
// destination's own element is appended to ("@UStrCat").
TEST_F(ManagedAssignmentCompiledTest, OnlyTheDestinationsOwnValueIsAppendedTo) {
    Source("U",
           "unit U; interface\n"
           "var Names, Others: array[1..3] of UnicodeString; S: UnicodeString;\n"
           "implementation\n"
           "{$O+}\n"
           "procedure Joined; var K: Integer; begin for K := 1 to 3 do Names[K] := Others[K] + S end;\n"
           "procedure Appended; var K: Integer; begin for K := 1 to 3 do Names[K] := Names[K] + S end;\n"
           "end.");
    ASSERT_NE(Compile("U"), nullptr) << ::testing::PrintToString(Messages());
    for (const char* r : {"Joined", "Appended"}) ASSERT_TRUE(bodies.count(r)) << r << " got no code";
    X86Emulator probe;
    if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    for (const char* routine : {"Joined", "Appended"}) {
        const bool joined = std::string(routine) == "Joined";
        X86Emulator m;
        const std::uint32_t names = m.AddressOf(TargetOf(bodies[routine], "Names"));
        if (joined)
            for (std::uint32_t k = 0; k < 3; ++k) {
                const std::uint32_t value = 0x100 * (k + 1);
                m.Write(m.AddressOf(TargetOf(bodies[routine], "Others")) + 4 * k, &value, 4);
            }
        std::vector<X86Emulator::HelperCall> strings;
        for (const auto& c : Run(routine, m))
            if (c.name == "@UStrCat3" || c.name == "@UStrCat") strings.push_back(c);
        ASSERT_EQ(strings.size(), 3u) << routine;
        for (std::uint32_t k = 0; k < 3; ++k) {
            const std::string what = std::string(routine) + " element " + std::to_string(k + 1);
            EXPECT_EQ(strings[k].name, joined ? "@UStrCat3" : "@UStrCat") << what;
            EXPECT_EQ(strings[k].eax, names + 4 * k) << what << ": the destination";
            // The join's first piece is the other array's element, loaded from it.
            if (joined) EXPECT_EQ(strings[k].edx, 0x100 * (k + 1)) << what;
        }
    }
}

// Scaled and integer reals from constants as words; managed records and arrays through their
// copy helpers (the element count pushed for arrays), a 32-byte set by the block move.
TEST_F(ManagedAssignmentCompiledTest, ConstantsAndBlocksOfOtherForms) {
    Source("U",
           "unit U; interface type TRec = record S: AnsiString; I: Integer end; TSet = set of Byte;\n"
           "TArr = array[0..3] of AnsiString;\n"
           "var C: Currency; X: Comp; R1, R2: TRec; S1, S2: TSet; A1, A2: TArr;\n"
           "implementation\n"
           "procedure Words; begin C := 1.5; X := 3 end;\n"
           "procedure Blocks; begin R1 := R2; S1 := S2; A1 := A2 end;\n"
           "end.");
    ASSERT_NE(Compile("U"), nullptr) << ::testing::PrintToString(Messages());
    const struct {
        const char* routine;
        const char* code;
    } rows[] = {
        // 1.5 as Currency is 15000; the zero high words through a cleared register.
        {"Words",
         "C7 05 ?? ?? ?? ?? 98 3A 00 00 33 C0 89 05 ?? ?? ?? ?? C7 05 ?? ?? ?? ?? 03 00 00 00 33 C0 89 05 ?? ?? ?? ?? "
         "C3"},
        // @CopyRecord with EAX, EDX and the type information in ECX; the set by REP MOVSD of 8
        // dwords; @CopyArray with the count 4 pushed.
        {"Blocks",
         "56 57 B8 ?? ?? ?? ?? BA ?? ?? ?? ?? 8B 0D ?? ?? ?? ?? E8 ?? ?? ?? ?? BE ?? ?? ?? ?? BF ?? ?? ?? ?? "
         "B9 08 00 00 00 F3 A5 6A 04 B8 ?? ?? ?? ?? BA ?? ?? ?? ?? 8B 0D ?? ?? ?? ?? E8 ?? ?? ?? ?? 5F 5E C3"},
    };
    for (const auto& row : rows) {
        ASSERT_TRUE(bodies.count(row.routine)) << row.routine;
        EXPECT_TRUE(byte_patterns::Matches(bodies[row.routine].code, row.code))
            << row.routine << ": " << byte_patterns::Hex(bodies[row.routine].code);
    }
    std::vector<std::string> called;
    for (const BodyFix& f : bodies["Blocks"].fixes)
        if (f.target && f.target->name[0] == '@') called.push_back(f.target->name);
    EXPECT_EQ(called, (std::vector<std::string>{"@CopyRecord", "@CopyArray"}));
}

// s := s + t through whole compiles: one append helper call with EAX = @s and the appended value in
// EDX, no temporary and no assignment helper; a dynamic array's append takes its type information
// in ECX.
TEST_F(ManagedAssignmentCompiledTest, AppendsCallOneHelperWithTheDestinationsAddress) {
    Source("U",
           "unit U; interface type TA = array of Integer;\n"
           "var S, T: UnicodeString; A, B: AnsiString; W, V: WideString; D, E: TA;\n"
           "implementation\n"
           "procedure AppendU; begin S := S + T end;\n"
           "procedure AppendA; begin A := A + B end;\n"
           "procedure AppendW; begin W := W + V end;\n"
           "procedure AppendD; begin D := D + E end;\n"
           "end.");
    ASSERT_NE(Compile("U"), nullptr) << ::testing::PrintToString(Messages());
    X86Emulator probe;
    if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    const struct {
        const char* routine;
        const char* helper;
        const char* dest;
        const char* appended;
    } rows[] = {
        {"AppendU", "@UStrCat", "S", "T"},
        {"AppendA", "@LStrCat", "A", "B"},
        {"AppendW", "@WStrCat", "W", "V"},
        {"AppendD", "@DynArrayCat", "D", "E"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.routine);
        ASSERT_TRUE(bodies.count(row.routine)) << "no code";
        const Body& body = bodies[row.routine];
        X86Emulator m;
        std::uint32_t value = 0x5150;
        Symbol* appended = TargetOf(body, row.appended);
        ASSERT_NE(appended, nullptr) << byte_patterns::Hex(body.code);
        m.Write(m.AddressOf(appended), &value, 4);
        auto calls = Run(row.routine, m);
        ASSERT_EQ(calls.size(), 1u) << byte_patterns::Hex(body.code);
        EXPECT_EQ(calls[0].name, row.helper);
        EXPECT_EQ(calls[0].eax, m.AddressOf(TargetOf(body, row.dest)));
        EXPECT_EQ(calls[0].edx, value);
        // No frame and no temporary: nothing is finalized.
        EXPECT_EQ(byte_patterns::Hex(body.code).find("55 8B EC"), std::string::npos) << byte_patterns::Hex(body.code);
    }
    // The dynamic array's type information in ECX through its reference cell: MOV ECX, [cell].
    std::string code = byte_patterns::Hex(bodies["AppendD"].code);
    EXPECT_NE(code.find("8B 0D"), std::string::npos) << code;
}

// Short-string constants that fit: 1, 2 or 4 bytes (length byte and characters) as one immediate
// store, others by the block move of exactly their bytes. In unicorn the destination holds the constant's bytes, the
// byte after stays.
TEST_F(ManagedAssignmentCompiledTest, ShortStringConstantsAreStoredOrMovedAsTheirBytes) {
    Source("U",
           "unit U; interface var P20: string[20]; P3: string[3]; P: ShortString;\n"
           "implementation\n"
           "procedure Empty; begin P20 := '' end;\n"
           "procedure One; begin P20 := 'a' end;\n"
           "procedure Three; begin P20 := 'abc' end;\n"
           "procedure Five; begin P := 'hello' end;\n"
           "procedure Long; begin P3 := 'abcdef' end;\n"
           "end.");
    ASSERT_NE(Compile("U"), nullptr) << ::testing::PrintToString(Messages());
    X86Emulator probe;
    if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    const struct {
        const char* routine;
        const char* dest;
        const char* code;  // null: not checked
        std::string bytes;
    } rows[] = {
        {"Empty", "P20", "C6 05 ?? ?? ?? ?? 00 C3", std::string("\x00", 1)},
        {"One", "P20", "66 C7 05 ?? ?? ?? ?? 01 61 C3",
         "\x01"
         "a"},
        {"Three", "P20", "C7 05 ?? ?? ?? ?? 03 61 62 63 C3",
         "\x03"
         "abc"},
        {"Five", "P", nullptr,
         "\x05"
         "hello"},
        // The front end cuts the constant to the destination's length.
        {"Long", "P3", "C7 05 ?? ?? ?? ?? 03 61 62 63 C3",
         "\x03"
         "abc"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.routine);
        ASSERT_TRUE(bodies.count(row.routine)) << "no code";
        const Body& body = bodies[row.routine];
        if (row.code) EXPECT_TRUE(byte_patterns::Matches(body.code, row.code)) << byte_patterns::Hex(body.code);
        X86Emulator m;
        std::uint32_t at = m.AddressOf(TargetOf(body, row.dest));
        std::vector<std::uint8_t> fill(row.bytes.size() + 1, 0xEE);
        m.Write(at, fill.data(), fill.size());
        auto calls = Run(row.routine, m);
        EXPECT_TRUE(calls.empty()) << byte_patterns::Hex(body.code);
        std::vector<std::uint8_t> want(row.bytes.begin(), row.bytes.end());
        want.push_back(0xEE);
        EXPECT_EQ(m.Read(at, want.size()), want) << byte_patterns::Hex(body.code);
    }
    // 'hello' by the block move: ESI and EDI saved around it.
    EXPECT_NE(byte_patterns::Hex(bodies["Five"].code).find("56 57"), std::string::npos)
        << byte_patterns::Hex(bodies["Five"].code);
}

}  // namespace
