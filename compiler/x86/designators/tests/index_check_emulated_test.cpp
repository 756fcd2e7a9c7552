// The range check of string indexes run in unicorn: a checked UnicodeString index calls
// "@bounderr" for a nil string and for the indexes 0 and length + 1, never for 1..length; a
// checked WideString index (its length counted in bytes) is doubled for the compare and comes
// back unchanged, so the element's address is right; a UnicodeString returned by a call counts
// characters even when the index carries the byte-length mark.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "MissingPrerequisite.h"
#include "branch_records.h"
#include "code_emitters.h"
#include "codegen_fixture.h"
#include "codegen_state.h"
#include "designator_handlers.h"
#include "locations.h"
#include "node_dispatch.h"
#include "register_allocator.h"
#include "register_moves.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unit_emission.h"
#include "x86_emulator.h"

namespace {

class IndexCheckEmulatedTest : public CodeGenTest {
protected:
    void SetUp() override {
        CodeGenTest::SetUp();
        x86::InstallDesignators();
        stringIndex.form = kFormInteger;
        stringIndex.size = 4;
        stringIndex.ord.low = 1;
        stringIndex.ord.high = 0;
        wideChar = Std(kStdWideChar);
        unicodeString.form = kFormUnicodeString;
        unicodeString.size = 4;
    }

    // LEA EAX, s[i] under the check; RET. With fromCall the string is the result of a call
    // (a stand-in that loads s into a register) typed UnicodeString.
    void Build(X86Emulator& m, Symbol* s, Symbol* i, bool byteLength, bool fromCall = false) {
        Node* pointer = SymNode(s);
        if (fromCall) {
            callResult = s;
            genProcTable[kNodeCall] = [](Node* n, std::uint32_t) {
                Node* result = SymNode(callResult);
                GenNode(result, 0);
                int r = AllocReg(cg.allRegs);
                LoadReg(r, result);
                SetLoc(n, r);
            };
            pointer = MakeOp(kNodeCall, &unicodeString, nullptr, nullptr);
            SetNeed(pointer, 0);
        }
        Node* base = MakeOp(kNodeIndir, Std(kStdPointer), nullptr, pointer);
        Node* bounds = MakeOp(kNodeRangeCheck, &stringIndex, SymNode(i), nullptr);
        if (byteLength) bounds->nodeFlags |= 0x40;
        Node* e = MakeOp(kNodeElement, wideChar, nullptr, base);
        e->op3 = bounds;
        e->op4 = reinterpret_cast<Node*>(std::uintptr_t{1});
        e->ivalue = -2;
        GenNode(e, cg.allRegs);
        LoadAddr(kEAX, e);
        GenByte(0xC3);
        EndProcInTable(routine, 0, nullptr);
        std::vector<X86Emulator::Fix> fixes;
        for (const Fix& f : EmittedFixes()) fixes.push_back({f.offset, f.kind, f.target});
        m.Load(Emitted(), fixes);
    }

    void TearDown() override {
        genProcTable[kNodeCall] = savedCall;
        CodeGenTest::TearDown();
    }

    static inline Symbol* callResult = nullptr;
    GenProc savedCall = genProcTable[kNodeCall];
    TypeRecord stringIndex{};
    TypeRecord unicodeString{};
    TypeRecord* wideChar = nullptr;
};

TEST_F(IndexCheckEmulatedTest, StringIndexesOutsideTheLengthCallBoundErr) {
    X86Emulator probe;
    if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    struct Shape {
        const char* what;
        bool byteLength;
        bool fromCall;
        const char* name;
        const char* textName;
    };
    const Shape shapes[] = {{"UnicodeString", false, false, "U", "UText"},
                            {"WideString", true, false, "W", "WText"},
                            {"UnicodeString returned by a call", true, true, "C", "CText"}};
    for (const Shape& shape : shapes) {
        bool byteLength = shape.byteLength;
        bool doubled = shape.byteLength && !shape.fromCall;
        FreeCode();
        StartUnit();
        StartProc(routine, 0);
        StartRoutine();
        Symbol* s = Global(shape.name, Std(kStdPointer));
        Symbol* i = Global("I", Std(kStdInteger));
        X86Emulator m;
        Build(m, s, i, byteLength, shape.fromCall);
        std::string code = HexOf(Emitted());
        EXPECT_EQ(code.find("03 C0 72") != std::string::npos, doubled) << shape.what << ": " << code;
        // The string's characters 8 bytes into a data block of its own, the length before them.
        Symbol* text = Global(shape.textName, Std(kStdInteger));
        std::uint32_t block = m.AddressOf(text);
        (void)block;
        std::uint32_t data = X86Emulator::kDataBase + 0x8000;
        for (std::int32_t length : {1, 3, 7}) {
            std::uint32_t stored = static_cast<std::uint32_t>(doubled ? 2 * length : length);
            m.Write(data - 4, &stored, 4);
            for (std::int32_t index = -1; index <= length + 2; ++index) {
                for (bool nil : {false, true}) {
                    std::uint32_t p = nil ? 0 : data;
                    m.Write(m.AddressOf(s), &p, 4);
                    m.Write(m.AddressOf(i), &index, 4);
                    m.calls.clear();
                    X86Emulator::Regs out = m.Call({});
                    ASSERT_EQ(m.error, "") << shape.what << ": " << code;
                    bool inside = !nil && index >= 1 && index <= length;
                    bool called = !m.calls.empty() && m.calls[0].name == "@bounderr";
                    EXPECT_EQ(called, !inside)
                        << shape.what << " length " << length << " index " << index << (nil ? " nil" : "");
                    EXPECT_EQ(out.eax, p + 2 * static_cast<std::uint32_t>(index - 1)) << index;
                }
            }
        }
    }
}

}  // namespace
