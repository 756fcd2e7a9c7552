// The operands designators make: a global record's field as [symbol + offset] with one fixup,
// a local one from EBP, a field through a pointer loaded once, fields of records held in a
// register or in EDX:EAX, an element of a global array with its index register, the widened
// byte index, and the address of a global, of a dereference, of a pooled real constant and of
// a register value.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "codegen_fixture.h"
#include "codegen_state.h"
#include "designator_handlers.h"
#include "locations.h"
#include "node_dispatch.h"
#include "options.h"
#include "register_moves.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

class DesignatorsTest : public CodeGenTest {
public:
    void SetUp() override {
        CodeGenTest::SetUp();
        x86::InstallDesignators();
        record.form = kFormRecord;
        record.size = 16;
        small.form = kFormRecord;
        small.size = 4;
    }

    static Node* Field(Node* rec, std::int32_t offset, TypeRecord* type) {
        Node* n = MakeOp(kNodeField, type, nullptr, rec);
        n->ivalue = offset;
        return n;
    }

    // Loads the designator's value into EAX; the bytes and fixups since the mark.
    std::string LoadOf(Node* n, std::uint32_t regs = 0xFF) {
        Mark();
        GenNode(n, regs);
        if (!IsRegLoc(LocOf(n))) LoadReg(kEAX, n);
        return HexOf(Emitted());
    }

    TypeRecord record{};
    TypeRecord small{};
};

TEST_F(DesignatorsTest, FieldsAreOperandsOfTheirRecordsLocation) {
    Symbol* g = Global("G", &record);
    EXPECT_EQ(LoadOf(Field(SymNode(g), 8, Std(kStdInteger))), "A1 08 00 00 00");
    auto fixes = EmittedFixes();
    ASSERT_EQ(fixes.size(), 1u);
    EXPECT_EQ(fixes[0].kind, 4);
    EXPECT_EQ(fixes[0].target, g);

    Symbol* l = Local("L", &record, -24);
    EXPECT_EQ(LoadOf(Field(SymNode(l), 8, Std(kStdInteger))), "8B 45 F0");

    // A global record whose type has initialisers also refers to its type's record of type
    // information (kind 20, placing nothing); a local one of that type does not.
    TypeRecord initialised = record;
    initialised.st.typeFlags = 0x08;
    Symbol* typeSym = Declare(kSymType, "TInit", &initialised);
    typeSym->level = 0;
    initialised.typeSym = typeSym;
    Symbol* gi = Global("GI", &initialised);
    EXPECT_EQ(LoadOf(Field(SymNode(gi), 8, Std(kStdInteger))), "A1 08 00 00 00");
    fixes = EmittedFixes();
    ASSERT_EQ(fixes.size(), 2u);
    int refs = 0;
    for (const auto& f : fixes) {
        if (f.kind == 20) {
            ++refs;
            EXPECT_EQ(f.target, typeSym);
        } else {
            EXPECT_EQ(f.kind, 4);
            EXPECT_EQ(f.target, gi);
        }
    }
    EXPECT_EQ(refs, 1);
    Symbol* li = Local("LI", &initialised, -40);
    EXPECT_EQ(LoadOf(Field(SymNode(li), 8, Std(kStdInteger))), "8B 45 E0");
    EXPECT_TRUE(EmittedFixes().empty());

    // Through a pointer variable: the pointer is loaded once, the field is [r + offset].
    Symbol* p = Global("P", Std(kStdPointer));
    Node* deref = MakeOp(kNodeIndir, &record, nullptr, SymNode(p));
    EXPECT_EQ(LoadOf(Field(deref, 12, Std(kStdInteger))), "A1 00 00 00 00 8B 40 0C");
}

TEST_F(DesignatorsTest, FieldsOfRecordsHeldInRegisters) {
    struct Case {
        const char* what;
        int loc;
        std::int32_t recSize;
        std::int32_t offset;
        int fieldSlot;
        std::uint32_t regs;
        const char* bytes;
    };
    const Case cases[] = {
        {"a Word at offset 2 of EAX is SHR EAX, 16", kEAX, 4, 2, kStdWord, RegBit(kEAX), "C1 E8 10"},
        {"the whole record is the register itself", kEAX, 4, 0, kStdInteger, RegBit(kEAX), ""},
        {"the byte at offset 1 of EDX:EAX is MOV r8, AH", kLocPairEdxEax, 8, 1, kStdByte, RegBit(kEAX), "8A C4"},
        {"the Word at offset 2 of EDX:EAX is MOV r, EAX; SHRD r, EDX, 16", kLocPairEdxEax, 8, 2, kStdWord, RegBit(kECX),
         "8B C8 0F AC D1 10"},
        {"offset 2 into the high register is SHLD", kLocPairEdxEax, 8, 2, kStdWord, RegBit(kEDX), "0F A4 C2 10"},
        {"the Integer at offset 4 of EDX:EAX is MOV r, EDX", kLocPairEdxEax, 8, 4, kStdInteger, RegBit(kECX), "8B CA"},
        {"the byte at offset 5 of EDX:EAX is MOV r8, DH", kLocPairEdxEax, 8, 5, kStdByte, RegBit(kECX), "8A CE"},
        {"the byte at offset 6 of EDX:EAX is MOV r, EDX; SHR r, 16", kLocPairEdxEax, 8, 6, kStdByte, RegBit(kECX),
         "8B CA C1 E9 10"},
    };
    for (const Case& c : cases) {
        StartRoutine();
        TypeRecord* recType = c.recSize == 8 ? Std(kStdInt64) : &small;
        Node* rec = At(c.loc, recType);
        cg.freeRegs &= ~locRegMask[static_cast<std::size_t>(c.loc)];
        Node* f = Field(rec, c.offset, Std(c.fieldSlot));
        Mark();
        GenNode(f, c.regs);
        EXPECT_EQ(HexOf(Emitted()), c.bytes) << c.what;
        EXPECT_TRUE(IsRegLoc(LocOf(f))) << c.what;
    }
}

TEST_F(DesignatorsTest, ElementsCombineTheBaseWithAnIndexRegister) {
    TypeRecord array{};
    array.form = kFormArray;
    array.size = 400;
    Symbol* a = Global("Arr", &array);
    Symbol* i = Global("I", Std(kStdInteger));
    Node* e = MakeOp(kNodeElement, Std(kStdInteger), nullptr, SymNode(a));
    e->op3 = SymNode(i);
    e->op4 = reinterpret_cast<Node*>(std::uintptr_t{2});
    e->ivalue = -4;
    // MOV EAX, [I]; MOV EAX, [Arr - 4 + EAX*4]
    std::string code;
    ASSERT_EQ(FailureOf([&] { code = LoadOf(e); }), "");
    EXPECT_EQ(code, "A1 00 00 00 00 8B 04 85 FC FF FF FF");
    EXPECT_EQ(EmittedFixes().size(), 2u);

    // A Byte index is widened: MOVZX with OPTIMIZATION, XOR and MOV r8 without.
    StartRoutine();
    Symbol* b = Global("B", Std(kStdByte));
    std::uint8_t optimizing = compOptions.switches['O' - 'A'];
    compOptions.switches['O' - 'A'] = 1;
    Mark();
    ASSERT_EQ(FailureOf([&] { x86::IndexToReg(SymNode(b), RegBit(kECX)); }), "");
    EXPECT_EQ(HexOf(Emitted()), "0F B6 0D 00 00 00 00");
    compOptions.switches['O' - 'A'] = 0;
    Mark();
    EXPECT_EQ(x86::IndexToReg(SymNode(b), RegBit(kEDX)), kEDX);
    EXPECT_EQ(HexOf(Emitted()), "33 D2 8A 15 00 00 00 00");
    compOptions.switches['O' - 'A'] = optimizing;
    // A byte in ESI goes through MOV and AND.
    Mark();
    Node* inEsi = At(kESI, Std(kStdByte));
    EXPECT_EQ(x86::IndexToReg(inEsi, RegBit(kEAX)), kEAX);
    EXPECT_EQ(HexOf(Emitted()), "8B C6 25 FF 00 00 00");
}

// The strength reduction of a loop over a two-dimensional array leaves the outer element
// without its index, over the dereferenced induction pointer: it is that pointer's target at
// the element's offset added to the dereference's.
TEST_F(DesignatorsTest, AnElementWithoutItsIndexIsItsArrayAtItsOffset) {
    TypeRecord row{};
    row.form = kFormArray;
    row.size = 16;
    Symbol* p = Global("P", Std(kStdPointer));
    Node* deref = MakeOp(kNodeIndir, &row, nullptr, SymNode(p));
    deref->ivalue = 4;
    Node* e = MakeOp(kNodeElement, Std(kStdInteger), nullptr, deref);
    e->ivalue = 8;
    // MOV EAX, [P]; MOV EAX, [EAX + 12]
    std::string code;
    ASSERT_EQ(FailureOf([&] { code = LoadOf(e); }), "");
    EXPECT_EQ(code, "A1 00 00 00 00 8B 40 0C");
}

TEST_F(DesignatorsTest, AddressOfAGlobalADereferenceAndARegisterValue) {
    Symbol* g = Global("G", &record);
    Node* addr = MakeOp(kNodeAddressOf, Std(kStdPointer), SymNode(g), nullptr);
    Mark();
    GenNode(addr, 0xFF);
    EXPECT_EQ(LocOf(addr), kLocImm);
    EXPECT_EQ(HexOf(Emitted()), "");

    Symbol* p = Global("P", Std(kStdPointer));
    Node* deref = MakeOp(kNodeIndir, &record, nullptr, SymNode(p));
    Node* addrOfDeref = MakeOp(kNodeAddressOf, Std(kStdPointer), deref, nullptr);
    Mark();
    GenNode(addrOfDeref, 0xFF);
    EXPECT_EQ(HexOf(Emitted()), "A1 00 00 00 00");
    EXPECT_EQ(LocOf(addrOfDeref), kEAX);

    // The address of 1.0, which FLD1 would load, forces 1.0 into the pool.
    TypeRecord extended{};
    extended.form = kFormReal;
    extended.size = 10;
    extended.real.subtype = kRealExtended;
    const std::uint8_t one[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
    Node* c = MakeFloatConst(&extended, one);
    Node* addrOfOne = MakeOp(kNodeAddressOf, Std(kStdPointer), c, nullptr);
    Mark();
    GenNode(addrOfOne, 0xFF);
    EXPECT_EQ(LocOf(addrOfOne), kLocImm);
    EXPECT_EQ(LocOf(c), kLocAbs);
    EXPECT_EQ(HexOf(Emitted()), "");

    // The address of an address: the inner address is kept in a frame temporary and the
    // result is that temporary's address.
    StartRoutine();
    Node* inner = MakeOp(kNodeAddressOf, Std(kStdPointer), SymNode(g), nullptr);
    Node* outer = MakeOp(kNodeAddressOf, Std(kStdPointer), inner, nullptr);
    Mark();
    ASSERT_EQ(FailureOf([&] { GenNode(outer, RegBit(kEDX)); }), "");
    EXPECT_EQ(LocOf(outer), kEDX);
    std::string twice = HexOf(Emitted());
    ASSERT_EQ(twice.size(), std::string("B8 00 00 00 00 89 45 FC 8D 55 FC").size()) << twice;
    EXPECT_EQ(twice.substr(0, 21), "B8 00 00 00 00 89 45 ") << twice;
    EXPECT_EQ(twice.substr(24, 6), "8D 55 ") << twice;
    // The store and the LEA name the same slot.
    EXPECT_EQ(twice.substr(21, 2), twice.substr(30, 2)) << twice;
    ASSERT_EQ(EmittedFixes().size(), 1u);
    EXPECT_EQ(EmittedFixes()[0].target, g);

    StartRoutine();
    Node* inEcx = At(kECX, Std(kStdInteger));
    cg.freeRegs &= ~RegBit(kECX);
    Node* addrOfReg = MakeOp(kNodeAddressOf, Std(kStdPointer), inEcx, nullptr);
    Mark();
    GenNode(addrOfReg, RegBit(kEAX));
    EXPECT_EQ(LocOf(addrOfReg), kEAX);
    // The value is stored into a frame temporary whose address is the result.
    std::string code = HexOf(Emitted());
    EXPECT_EQ(code.substr(0, 3), "89 ");
    EXPECT_NE(code.find("8D 45"), std::string::npos) << code;
}

}  // namespace
