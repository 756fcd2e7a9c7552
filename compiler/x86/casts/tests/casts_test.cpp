// The code the casts choose: the Boolean normalisations' instruction forms, the helper of every
// row and column of the long-string table with its code page in ECX, pushed or absent, the short
// string targets' helpers and lengths, the interface casts by GUID, the checked interface-to-class
// cast, the 6-byte real, the address node, and the internal errors of conversions no rule covers.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "branch_records.h"
#include "casts.h"
#include "code_emitters.h"
#include "codegen_fixture.h"
#include "codegen_state.h"
#include "constant_operands.h"
#include "interface_entries.h"
#include "interface_types.h"
#include "locations.h"
#include "node_dispatch.h"
#include "options.h"
#include "real_types.h"
#include "register_allocator.h"
#include "register_needs.h"
#include "set_constructors.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unit_emission.h"

namespace {

class CastsTest : public CodeGenTest {
protected:
    void SetUp() override {
        CodeGenTest::SetUp();
        SetGenProc(kNodeConst, x86::GenConst);
        // Without a Variants unit the Variant helpers are found by their older spelling in scope.
        savedSpecialUnits = specialUnits;
        specialUnits = static_cast<std::uint8_t>(specialUnits & ~0x04);
        for (const char* const* h = kTestHelpers; *h; ++h)
            if (std::strncmp(*h, "@Var", 4) == 0 || std::strncmp(*h, "@OleVar", 7) == 0)
                Declare(kSymProc, OlderSpelling(*h).c_str(), NewProcedureType());
    }
    // The System unit's IDispatch, which interface conversions ask about.
    TypeRecord* DeclareIDispatch() {
        Resume(sys);
        TypeRecord* dispatch = DeclareType("IDispatch", NewInterfaceType(nullptr))->type;
        Resume(mainUnit);
        Restart();
        return dispatch;
    }
    static std::string OlderSpelling(const char* helper) { return std::string("_") + (helper + 1); }
    void TearDown() override {
        specialUnits = savedSpecialUnits;
        CodeGenTest::TearDown();
    }
    std::uint8_t savedSpecialUnits = 0;
    Node* Cast(TypeRecord* target, Node* operand) {
        Node* n = MakeOp(kNodeConvert, target, operand, nullptr);
        SetNeed(n, TrsMarkCall(TrsAtLeastOneGReg(NeedOf(operand))));
        return n;
    }
    std::string Code() { return HexOf(Emitted()); }
    std::vector<std::string> Called() {
        std::vector<std::string> names;
        for (const Fix& f : EmittedFixes())
            if (f.target && (f.target->name[0] == '@' || f.target->name[0] == '_')) names.push_back(f.target->name);
        return names;
    }
    TypeRecord* WindowsBool(int size) { return NewWindowsBoolType(size, size == 1 ? 254 : size == 2 ? 248 : 80); }
    TypeRecord* CharArray(int low, int count, int slot) {
        return NewArrayType(NewSubrangeType(Std(kStdInteger), low, low + count - 1), Std(slot), count);
    }
};

// LongBool from a Boolean: CMP 1, CMC, SBB from memory, NEG and SBB in its register; a Boolean
// from a LongBool: CMP 1, SBB, INC.
TEST_F(CastsTest, BooleanNormalisations) {
    TypeRecord* longBool = WindowsBool(4);
    const struct {
        const char* what;
        TypeRecord* source;
        TypeRecord* target;
        bool inRegister;
        const char* code;
    } rows[] = {
        {"Boolean in memory to LongBool", Std(kStdBoolean), longBool, false, "80 3D 00 00 00 00 01 F5 1B C0"},
        {"Boolean in ECX to LongBool", Std(kStdBoolean), longBool, true, "F6 D9 1B C9"},
        {"LongBool in memory to Boolean", longBool, Std(kStdBoolean), false, "83 3D 00 00 00 00 01 1B C0 40"},
        {"WordBool in ECX to Boolean", WindowsBool(2), Std(kStdBoolean), true, "66 83 F9 01 1B C0 40"},
    };
    for (const auto& row : rows) {
        Restart();
        Node* operand = SymNode(Global("B", row.source));
        if (row.inRegister) {
            AllocReg(RegBit(kECX));
            operand = At(kECX, row.source);
        }
        Node* n = Cast(row.target, operand);
        GenNode(n, cg.allRegs);
        EXPECT_EQ(Code(), row.code) << row.what;
        EXPECT_TRUE(IsRegLoc(LocOf(n))) << row.what;
    }
}

// Every row of the long-string table in every column: the helper, and for an AnsiString target its
// code page (1252 here) in ECX, pushed for the character arrays, absent for AnsiString itself.
TEST_F(CastsTest, LongStringTableRowsAndCodePages) {
    TypeRecord* ansi = NewAnsiStringType();
    ansi->arr.arrayFlags = 1252;
    TypeRecord* targets[] = {ansi, NewWideStringType(), NewUnicodeStringType()};
    const char* const prefixes[] = {"@LStr", "@WStr", "@UStr"};
    const struct {
        const char* what;
        TypeRecord* source;
        const char* helper;  // after the family's prefix; "Asg" and "From?Str" are spelt out below
        bool array;
    } rows[] = {
        {"AnsiChar", Std(kStdAnsiChar), "FromChar", false},
        {"WideChar", Std(kStdWideChar), "FromWChar", false},
        {"ShortString", NewStringType(256), "FromString", false},
        {"AnsiString", NewAnsiStringType(), nullptr, false},
        {"WideString", NewWideStringType(), nullptr, false},
        {"UnicodeString", NewUnicodeStringType(), nullptr, false},
        {"PAnsiChar", NewPointerType(Std(kStdAnsiChar), nullptr), "FromPChar", false},
        {"PWideChar", NewPointerType(Std(kStdWideChar), nullptr), "FromPWChar", false},
        {"array[0..9] of AnsiChar", CharArray(0, 10, kStdAnsiChar), "FromArray", true},
        {"array[0..9] of WideChar", CharArray(0, 10, kStdWideChar), "FromWArray", true},
        {"array[1..10] of AnsiChar", CharArray(1, 10, kStdAnsiChar), "FromPCharLen", true},
        {"array[1..10] of WideChar", CharArray(1, 10, kStdWideChar), "FromPWCharLen", true},
    };
    const char* const stringForms[] = {"LStr", "WStr", "UStr"};
    for (int row = 0; row < 12; ++row) {
        for (int column = 0; column < 3; ++column) {
            Restart();
            Node* n = Cast(targets[column], SymNode(Global("S", rows[row].source)));
            GenNode(n, cg.allRegs);
            std::string helper;
            if (rows[row].helper) {
                helper = std::string(prefixes[column]) + rows[row].helper;
            } else {
                int sourceForm = row - 3;
                helper = sourceForm == column ? std::string(prefixes[column]) + "Asg"
                                              : std::string(prefixes[column]) + "From" + stringForms[sourceForm];
            }
            std::string what = std::string(rows[row].what) + " to column " + std::to_string(column);
            EXPECT_EQ(Called(), std::vector<std::string>{helper}) << what;
            std::string code = Code();
            bool ansiTarget = column == 0;
            bool pushed = code.find("68 E4 04 00 00 E8") != std::string::npos;
            bool inEcx = code.find("B9 E4 04 00 00") != std::string::npos;
            EXPECT_EQ(pushed, ansiTarget && rows[row].array) << what << ": " << code;
            EXPECT_EQ(inEcx, ansiTarget && !rows[row].array && row != 3) << what << ": " << code;
            // An array's element count is in ECX.
            if (rows[row].array) EXPECT_NE(code.find("B9 0A 00 00 00"), std::string::npos) << what << ": " << code;
            EXPECT_EQ(cg.stackAdjust, 0) << what;
            EXPECT_EQ(cg.freeRegs, cg.scratchRegs) << what;
            // The result is the cast's managed temporary.
            EXPECT_EQ(LocOf(n), kLocFrame) << what;
        }
    }
}

// ShortString targets: an AnsiChar stored inline, the others through their helper with the
// maximum length or the element count in ECX.
TEST_F(CastsTest, ShortStringTargets) {
    TypeRecord* target = NewStringType(11);
    const struct {
        const char* what;
        TypeRecord* source;
        const char* helper;
        const char* ecx;  // MOV ECX, ... or null for none
    } rows[] = {
        {"WideChar", Std(kStdWideChar), "@WCharToString", "B9 0A 00 00 00"},
        {"PAnsiChar", NewPointerType(Std(kStdAnsiChar), nullptr), "@_ctopasstr", nullptr},
        {"AnsiString", NewAnsiStringType(), "@LStrToString", "B9 0A 00 00 00"},
        {"WideString", NewWideStringType(), "@WStrToString", "B9 0A 00 00 00"},
        {"UnicodeString", NewUnicodeStringType(), "@UStrToString", "B9 0A 00 00 00"},
        {"array[0..4] of AnsiChar", CharArray(0, 5, kStdAnsiChar), "@_CLenToPasStr", "B9 05 00 00 00"},
        {"array[1..5] of AnsiChar", CharArray(1, 5, kStdAnsiChar), "@_ArrayToPasStr", "B9 05 00 00 00"},
    };
    for (const auto& row : rows) {
        Restart();
        GenNode(Cast(target, SymNode(Global("S", row.source))), cg.allRegs);
        EXPECT_EQ(Called(), std::vector<std::string>{row.helper}) << row.what;
        std::string code = Code();
        EXPECT_EQ(code.find("B9 ") != std::string::npos, row.ecx != nullptr) << row.what << ": " << code;
        if (row.ecx) EXPECT_NE(code.find(row.ecx), std::string::npos) << row.what << ": " << code;
    }
    // MOVZX EDX, byte [C]; LEA EAX, [EBP-0Ch]; MOV [EAX+1], DL; MOV byte [EAX], 1.
    Restart();
    GenNode(Cast(target, SymNode(Global("C", Std(kStdAnsiChar)))), cg.allRegs);
    EXPECT_EQ(Code(), "0F B6 15 00 00 00 00 8D 45 F4 88 50 01 C6 00 01");
    EXPECT_TRUE(Called().empty());
}

// An interface with a GUID from a class or interface: the GUID constant's address in ECX for
// "@IntfCast"; the checked cast to a class is "@SafeIntfAsClass" with the result in EAX.
TEST_F(CastsTest, InterfaceCasts) {
    TypeRecord* intf = NewInterfaceType(nullptr);
    intf->st.intf.intfFlags |= kIntfHasGuid;
    for (int i = 0; i < 16; ++i) intf->st.intf.guid[i] = static_cast<std::uint8_t>(i + 1);
    TypeRecord* other = NewInterfaceType(nullptr);
    // The System unit's TGUID, the GUID constant's type.
    Resume(sys);
    SetTypeSize(Record("TGUID"), 16);
    Resume(mainUnit);
    Restart();
    GenNode(Cast(intf, SymNode(Global("I", other))), cg.allRegs);
    EXPECT_EQ(Called(), std::vector<std::string>{"@IntfCast"});
    // MOV EDX, [I]; LEA EAX, [temporary]; MOV ECX, the pooled GUID's address.
    std::string code = Code();
    EXPECT_EQ(code.substr(0, 27), "8B 15 00 00 00 00 8D 45 FC ") << code;
    EXPECT_NE(code.find("B9 00 00 00 00 E8"), std::string::npos) << code;

    Restart();
    TypeRecord* classRef = NewClassRefType(NewInstanceType(nullptr));
    Node* n =
        MakeOp(x86::kNodeCast2, NewInstanceType(nullptr), SymNode(Global("J", other)), SymNode(Global("K", classRef)));
    SetNeed(n, kCallNeed);
    GenNode(n, cg.allRegs);
    // MOV EAX, [J]; MOV EDX, [K]; CALL.
    EXPECT_EQ(Code(), "A1 00 00 00 00 8B 15 00 00 00 00 E8 00 00 00 00");
    EXPECT_EQ(Called(), std::vector<std::string>{"@SafeIntfAsClass"});
    EXPECT_EQ(LocOf(n), kEAX);
}

// An interface without a GUID from a class: the offset of the class's entry for it in ECX.
TEST_F(CastsTest, InterfaceOfAClassByItsEntry) {
    TypeRecord* intf = NewInterfaceType(nullptr);
    TypeRecord* cls = NewInstanceType(nullptr);
    SetTypeSize(cls, 4);
    InterfaceEntry* entry = NewInterface(intf);
    SetInterfaceSlotOffset(entry, 12);
    cls->st.interfaces = entry;
    Node* n = Cast(intf, SymNode(Global("O", cls)));
    GenNode(n, cg.allRegs);
    EXPECT_EQ(Called(), std::vector<std::string>{"@IntfOfsCast"});
    // MOV EDX, [O]; LEA EAX, [temporary]; MOV ECX, 12.
    std::string code = Code();
    EXPECT_NE(code.find("B9 0C 00 00 00 E8"), std::string::npos) << code;
    EXPECT_EQ(LocOf(n), kLocFrame);
    // A class that does not list the interface has no entry to cast by.
    Restart();
    TypeRecord* plain = NewInstanceType(nullptr);
    SetTypeSize(plain, 4);
    Node* bad = Cast(NewInterfaceType(nullptr), SymNode(Global("P", plain)));
    EXPECT_EQ(FailureOf([&] { GenNode(bad, cg.allRegs); }), "F2084 Internal Error: C5508");
}

// Reals: the 6-byte real made from the x87 top into its temporary; a PChar taken from an
// AnsiString; a method pointer re-typed without code; the address node's need.
TEST_F(CastsTest, SmallerRules) {
    TypeRecord* ext = MakeRealTypeEx(kRealExtended, 0);
    Node* n = Cast(MakeRealTypeEx(kReal48, 0), SymNode(Global("E", ext)));
    GenNode(n, cg.allRegs);
    // FLD tbyte [E]; LEA EAX, [EBP-8]; CALL "@ext2real".
    EXPECT_EQ(Code(), "DB 2D 00 00 00 00 8D 45 F8 E8 00 00 00 00");
    EXPECT_EQ(Called(), std::vector<std::string>{"@ext2real"});
    EXPECT_EQ(cg.fpuDepth, 0);
    EXPECT_EQ(LocOf(n), kLocFrame);

    Restart();
    n = Cast(NewPointerType(Std(kStdAnsiChar), nullptr), SymNode(Global("S", NewAnsiStringType())));
    GenNode(n, cg.allRegs);
    EXPECT_EQ(Code(), "A1 00 00 00 00 E8 00 00 00 00");
    EXPECT_EQ(Called(), std::vector<std::string>{"@LStrToPChar"});
    EXPECT_EQ(LocOf(n), kEAX);

    Restart();
    TypeRecord* method = NewProcedureType();
    method->proc.routineFlags |= 0x10;
    method->size = 8;
    TypeRecord* otherMethod = NewProcedureType();
    otherMethod->proc.routineFlags |= 0x10;
    otherMethod->size = 8;
    n = Cast(otherMethod, SymNode(Global("M", method)));
    GenNode(n, cg.allRegs);
    EXPECT_EQ(Code(), "");
    EXPECT_EQ(LocOf(n), kLocAbs);

    Node* operand = SymNode(Global("P", Std(kStdInteger)));
    Node* address = x86::MakeAddrNode(operand);
    EXPECT_EQ(address->kind, kNodeAddressOf);
    EXPECT_EQ(address->op1, operand);
    EXPECT_EQ(address->type, Std(kStdPointer));
    EXPECT_GE(NeedG(NeedOf(address)), 1);
}

// Variant and OleVariant targets: the helper by source (the Ole names for an OleVariant), the
// destination's address in EAX and the source's preparation.
TEST_F(CastsTest, VariantTargets) {
    TypeRecord* dispatch = DeclareIDispatch();
    TypeRecord* dynArray = DeclareType("TInts", NewDynamicArrayType(Std(kStdInteger)))->type;
    TypeRecord* intf = NewInterfaceType(nullptr);
    const struct {
        const char* what;
        TypeRecord* source;
        bool ole;
        const char* helper;
        const char* shows;  // bytes the preparation must contain, or null
    } rows[] = {
        {"Boolean", Std(kStdBoolean), false, "@VarFromBool", nullptr},
        {"WordBool normalised", WindowsBool(2), false, "@VarFromBool", "F7 DA 1B D2 F7 DA"},
        {"AnsiChar as a short string of one", Std(kStdAnsiChar), false, "@VarFromPStr",
         "88 45 ED C6 45 EC 01 8D 55 EC"},
        {"AnsiChar to OleVariant", Std(kStdAnsiChar), true, "@OleVarFromPStr", nullptr},
        {"WideChar", Std(kStdWideChar), false, "@VarFromWChar", nullptr},
        {"Integer: its size negated in CL", Std(kStdInteger), false, "@VarFromInt", "B1 FC"},
        {"ShortInt", Std(kStdShortInt), true, "@OleVarFromInt", "0F BE 15 00 00 00 00"},
        {"Cardinal: its size in CL", Std(kStdCardinal), false, "@VarFromInt", "B1 04"},
        {"Int64 pushed", Std(kStdInt64), false, "@VarFromInt64", "52 50"},
        {"UInt64 to OleVariant", Std(kStdUInt64), true, "@OleVarFromUInt64", "52 50"},
        {"Double on the x87", MakeRealTypeEx(kRealDouble, 0), false, "@VarFromReal", "DD 05"},
        {"Currency", Std(kStdCurrency), false, "@VarFromCurr", nullptr},
        {"ShortString", NewStringType(256), true, "@OleVarFromPStr", nullptr},
        {"AnsiString", NewAnsiStringType(), false, "@VarFromLStr", nullptr},
        {"WideString", NewWideStringType(), true, "@VarFromWStr", nullptr},
        {"UnicodeString", NewUnicodeStringType(), true, "@OleVarFromUStr", nullptr},
        {"interface", intf, false, "@VarFromIntf", nullptr},
        {"Variant to OleVariant", NewVariantType(0), true, "@OleVarFromVar", nullptr},
        {"dispatch interface", dispatch, false, "@VarFromDisp", nullptr},
        {"dynamic array: its type information in ECX", dynArray, false, "@VarFromDynArray", "8B 0D"},
    };
    for (const auto& row : rows) {
        Restart();
        Node* n = Cast(NewVariantType(row.ole ? 1 : 0), SymNode(Global("V", row.source)));
        std::string f = FailureOf([&] { GenNode(n, cg.allRegs); });
        ASSERT_EQ(f, "") << row.what;
        std::string code = Code();
        EXPECT_EQ(Called(), std::vector<std::string>{OlderSpelling(row.helper)}) << row.what << ": " << code;
        if (row.shows) EXPECT_NE(code.find(row.shows), std::string::npos) << row.what << ": " << code;
        // EAX is loaded with the destination right before the call.
        EXPECT_NE(code.find("8D 45"), std::string::npos) << row.what << ": " << code;
        EXPECT_EQ(cg.stackAdjust, 0) << row.what;
        EXPECT_EQ(cg.fpuDepth, 0) << row.what;
        EXPECT_EQ(LocOf(n), kLocFrame) << row.what;
    }
}

// Variant sources: the helper by target, the Variant's address in EAX (and the destination's for
// the helpers that write one, EDX the Variant then), an AnsiString's code page in ECX.
TEST_F(CastsTest, VariantSources) {
    TypeRecord* dispatch = DeclareIDispatch();
    TypeRecord* dynArray = DeclareType("TInts", NewDynamicArrayType(Std(kStdInteger)))->type;
    TypeRecord* ansi = NewAnsiStringType();
    ansi->arr.arrayFlags = 65001;
    const struct {
        const char* what;
        TypeRecord* target;
        const char* helper;
        int loc;
    } rows[] = {
        {"Boolean", Std(kStdBoolean), "@VarToBool", kEAX},
        {"Integer", Std(kStdInteger), "@VarToInteger", kEAX},
        {"Int64", Std(kStdInt64), "@VarToInt64", kLocPairEdxEax},
        {"UInt64", Std(kStdUInt64), "@VarToUInt64", kLocPairEdxEax},
        {"Double", MakeRealTypeEx(kRealDouble, 0), "@VarToReal", kLocFpuTop},
        {"Currency", Std(kStdCurrency), "@VarToCurrency", kLocFpuTop},
        {"ShortString", NewStringType(11), "@VarToPStr", kLocFrame},
        {"AnsiString", ansi, "@VarToLStr", kLocFrame},
        {"WideString", NewWideStringType(), "@VarToWStr", kLocFrame},
        {"interface", NewInterfaceType(nullptr), "@VarToIntf", kLocFrame},
        {"dispatch interface", dispatch, "@VarToDisp", kLocFrame},
        {"dynamic array", dynArray, "@VarToDynArray", kLocFrame},
    };
    for (const auto& row : rows) {
        Restart();
        Node* n = Cast(row.target, SymNode(Global("V", NewVariantType(0))));
        std::string f = FailureOf([&] { GenNode(n, cg.allRegs); });
        ASSERT_EQ(f, "") << row.what;
        std::string code = Code();
        EXPECT_EQ(Called(), std::vector<std::string>{OlderSpelling(row.helper)}) << row.what << ": " << code;
        EXPECT_EQ(LocOf(n), row.loc) << row.what;
        if (row.loc == kLocFrame)
            EXPECT_EQ(code.substr(0, 5), "BA 00") << row.what << ": " << code;
        else
            EXPECT_EQ(code.substr(0, 5), "B8 00") << row.what << ": " << code;
        EXPECT_EQ(code.find("B9 E9 FD 00 00") != std::string::npos, row.target == ansi) << row.what << ": " << code;
    }
}

// A cast whose parent gave it a destination writes there: EAX addresses the destination, no
// temporary is made, and the cast's value is the destination's.
TEST_F(CastsTest, GivenDestinationsReceiveTheResult) {
    Symbol* d = Global("D", NewUnicodeStringType());
    Node* n = Cast(NewUnicodeStringType(), SymNode(Global("S", NewAnsiStringType())));
    n->nodeFlags |= x86::kCastIntoDestination;
    n->op2 = SymNode(d);
    GenNode(n, cg.allRegs);
    // MOV EDX, [S]; MOV EAX, offset D; CALL "@UStrFromLStr".
    EXPECT_EQ(Code(), "8B 15 00 00 00 00 B8 00 00 00 00 E8 00 00 00 00");
    EXPECT_EQ(Called(), std::vector<std::string>{"@UStrFromLStr"});
    EXPECT_EQ(cg.tempMax, 0);
    EXPECT_EQ(LocOf(n), kLocAbs);
    EXPECT_EQ(EmittedFixes()[1].target, d);
}

// An Int64 from a real through "__ftol" (a signed target) or "__ftoul", the result in EDX:EAX and
// the x87 top consumed.
TEST_F(CastsTest, Int64FromARealThroughTheTruncatingHelpers) {
    for (int slot : {int{kStdInt64}, int{kStdUInt64}}) {
        Restart();
        Node* n = Cast(Std(slot), SymNode(Global("R", MakeRealTypeEx(kRealDouble, 0))));
        GenNode(n, cg.allRegs);
        EXPECT_EQ(Code(), "DD 05 00 00 00 00 E8 00 00 00 00");
        EXPECT_EQ(Called(), std::vector<std::string>{slot == kStdInt64 ? "__ftol" : "__ftoul"});
        EXPECT_EQ(LocOf(n), kLocPairEdxEax);
        EXPECT_EQ(cg.fpuDepth, 0);
    }
}

// Conversions no rule covers end the compile with the code generator's internal error.
TEST_F(CastsTest, UncoveredConversionsAreInternalErrors) {
    const struct {
        const char* what;
        TypeRecord* source;
        TypeRecord* target;
        const char* message;
    } rows[] = {
        {"a set from an Integer", Std(kStdInteger), MakeSetType(Std(kStdByte)), "F2084 Internal Error: C5504"},
        {"an interface without a GUID from an Integer", Std(kStdInteger), NewInterfaceType(nullptr),
         "F2084 Internal Error: C5507"},
        {"a real from an AnsiString", NewAnsiStringType(), MakeRealTypeEx(kRealDouble, 0),
         "F2084 Internal Error: C5503"},
        {"a ShortString from a Boolean", Std(kStdBoolean), NewStringType(11), "F2084 Internal Error: C5505"},
        {"an AnsiString from a pointer to Integer", NewPointerType(Std(kStdInteger), nullptr), NewAnsiStringType(),
         "F2084 Internal Error: C5506"},
        {"a Pointer from an interface", NewInterfaceType(nullptr), Std(kStdPointer), "F2084 Internal Error: C5507"},
        {"an Integer from a real", MakeRealTypeEx(kRealDouble, 0), Std(kStdInteger), "F2084 Internal Error: C5502"},
    };
    for (const auto& row : rows) {
        Restart();
        Node* n = Cast(row.target, SymNode(Global("V", row.source)));
        EXPECT_EQ(FailureOf([&] { GenNode(n, cg.allRegs); }), row.message) << row.what;
    }
}

}  // namespace
