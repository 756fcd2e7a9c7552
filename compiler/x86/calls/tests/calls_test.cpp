// The call handler's code for the shapes that decide it: the order in which register arguments are
// computed and fixed, the stack arguments before them, the cleanup of each convention, the static
// link, the safecall check, the dynamic-method helpers and the pushes of reals, records, words and
// method pointers.

#include <gtest/gtest.h>

#include <string>

#include "calls_fixture.h"
#include "casts.h"
#include "attributes.h"
#include "codegen_state.h"
#include "frame_temporaries.h"
#include "locations.h"
#include "managed_types.h"
#include "node_dispatch.h"
#include "register_needs.h"
#include "routine_flags.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool Contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

TEST_F(CallsTest, TheMostComplexRegisterArgumentIsComputedFirstIntoItsRegister) {
    TypeRecord* i = Std(kStdInteger);
    Symbol* f = Routine("F", kCallRegister);
    Node* c = Add(Add(Var("c1", i), Var("c2", i)), Var("c3", i));
    GenNode(CallOf(SymNode(f), Args({Var("a", i), Var("b", i), c})), cg.allRegs);
    // MOV ECX, [c1]; ADD ECX, [c2]; ADD ECX, [c3]; then the two of equal need, the later one
    // first: MOV EDX, [b]; MOV EAX, [a]; CALL F.
    EXPECT_EQ(HexOf(Emitted()),
              "8B 0D 00 00 00 00 03 0D 00 00 00 00 03 0D 00 00 00 00 8B 15 00 00 00 00 A1 00 00 00 00 E8 00 00 00 00");
}

TEST_F(CallsTest, AFourthIntegerIsPushedBeforeTheFirstThreeAreLoaded) {
    TypeRecord* i = Std(kStdInteger);
    Symbol* f = Routine("F", kCallRegister);
    GenNode(CallOf(SymNode(f), Args({Var("a", i), Var("b", i), Var("c", i), Var("d", i)})), cg.allRegs);
    EXPECT_EQ(HexOf(Emitted()), "FF 35 00 00 00 00 8B 0D 00 00 00 00 8B 15 00 00 00 00 A1 00 00 00 00 E8 00 00 00 00");
    EXPECT_EQ(cg.stackAdjust, 0);
}

TEST_F(CallsTest, MisplacedArgumentsAreFixedByRegisterMovesNotByMemory) {
    TypeRecord* i = Std(kStdInteger);
    Symbol* f = Routine("F", kCallRegister);
    // Values already computed into the wrong registers: EDX holds the first argument, EAX the
    // second; ECX is busy otherwise, so the first one cannot move straight home.
    struct Case {
        const char* name;
        int first, second;
        std::uint32_t busy;
        const char* code;
    } cases[] = {
        {"exchanged", kEDX, kEAX, RegBit(kECX) | RegBit(kEBX) | RegBit(kESI) | RegBit(kEDI), "92 E8"},
        {"moved", kEBX, kESI, RegBit(kECX) | RegBit(kEDI), "8B D6 8B C3 E8"},
    };
    for (const Case& k : cases) {
        Restart();
        FreeOnly(cg.regsAvail & ~(k.busy | RegBit(k.first) | RegBit(k.second)));
        Node* a = At(k.first, i);
        Node* b = At(k.second, i);
        SetNeed(a, 0);
        SetNeed(b, 0);
        cg.scratchRegs |= RegBit(k.first) | RegBit(k.second);
        GenNode(CallOf(SymNode(f), Args({a, b}), i), cg.allRegs);
        std::string hex = HexOf(Emitted());
        EXPECT_EQ(hex.substr(0, std::string(k.code).size()), k.code) << k.name << ": " << hex;
        EXPECT_FALSE(Contains(hex.substr(0, hex.size() - 15), "5")) << k.name << ": " << hex;
    }
}

TEST_F(CallsTest, EachConventionHandsTheStackBackItsOwnWay) {
    TypeRecord* i = Std(kStdInteger);
    struct Case {
        const char* name;
        int cc;
        int args;
        const char* tail;
        std::int32_t pushedFirst;  // the bytes at the code's start: the last argument's push first
    } cases[] = {
        {"cdecl, three", kCallCdecl, 3, "E8 00 00 00 00 83 C4 0C", 0},
        {"cdecl, one", kCallCdecl, 1, "E8 00 00 00 00 59", 0},
        {"stdcall, three", kCallStdcall, 3, "E8 00 00 00 00", 0},
        {"pascal, three", kCallPascal, 3, "E8 00 00 00 00", 0},
    };
    for (const Case& k : cases) {
        Restart();
        Symbol* f = Routine("F", k.cc);
        Symbol* vars[3] = {Global("x", i), Global("y", i), Global("z", i)};
        Node* args =
            k.args == 3 ? Args({SymNode(vars[0]), SymNode(vars[1]), SymNode(vars[2])}) : Args({SymNode(vars[0])});
        GenNode(CallOf(SymNode(f), args), cg.allRegs);
        std::string hex = HexOf(Emitted());
        EXPECT_TRUE(EndsWith(hex, k.tail)) << k.name << ": " << hex;
        EXPECT_EQ(cg.stackAdjust, 0) << k.name;
        // The pushes name the arguments: last first for cdecl and stdcall, first first for pascal.
        std::vector<Symbol*> order;
        for (const Fix& fx : EmittedFixes())
            if (fx.kind == 4) order.push_back(fx.target);
        ASSERT_EQ(order.size(), static_cast<std::size_t>(k.args)) << k.name;
        if (k.args == 3) {
            bool reversed = k.cc != kCallPascal;
            EXPECT_EQ(order.front(), reversed ? vars[2] : vars[0]) << k.name;
        }
    }
}

TEST_F(CallsTest, ANestedRoutineGetsTheFrameAsItsStaticLinkAndDropsIt) {
    TypeRecord* i = Std(kStdInteger);
    Symbol* nested = Routine("Nested", kCallRegister);
    nested->level = 1;
    GenNode(CallOf(SymNode(nested), Args({Var("a", i)})), cg.allRegs);
    EXPECT_EQ(HexOf(Emitted()), "55 A1 00 00 00 00 E8 00 00 00 00 59");
    EXPECT_EQ(cg.stackAdjust, 0);
    Restart();
    Symbol* nestedC = Routine("NestedC", kCallCdecl);
    nestedC->level = 1;
    GenNode(CallOf(SymNode(nestedC), Args({Var("b", i)})), cg.allRegs);
    // cdecl: the link is pushed before the stack arguments and removed with them.
    EXPECT_EQ(HexOf(Emitted()), "55 FF 35 00 00 00 00 E8 00 00 00 00 83 C4 08");
}

TEST_F(CallsTest, ASafecallMethodReleasesTheOldResultAndChecksTheStatus) {
    TypeRecord* cls = Class("TC");
    cls->size = 4;
    Symbol* m = Member(cls, kSymMethod, "M");
    m->type = RoutineType(kCallSafecall, NewUnicodeStringType());
    m->flags = 0x40;
    m->slot = 3;
    Node* self = Var("obj", cls);
    Node* call = CallOf(SymNode(m), Args({self}), NewUnicodeStringType());
    EXPECT_EQ(FailureOf([&] { GenNode(call, cg.allRegs); }), "");
    std::vector<std::string> names = CalledNames();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "@UStrClr");
    EXPECT_EQ(names[1], "@CheckAutoResult");
    std::string hex = HexOf(Emitted());
    // LEA EAX, result; CALL @UStrClr; PUSH EAX (the result's address, the last argument);
    // MOV EAX, [obj]; PUSH EAX (Self); MOV EDX, [EAX]; CALL [EDX + 3*4]; CALL @CheckAutoResult.
    EXPECT_EQ(hex, "8D 45 FC E8 00 00 00 00 50 A1 00 00 00 00 50 8B 10 FF 52 0C E8 00 00 00 00");
    EXPECT_EQ(call->kind, kNodeEmpty);
    EXPECT_EQ(cg.stackAdjust, 0);
}

TEST_F(CallsTest, DynamicMethodsGoThroughTheDispatchHelpers) {
    TypeRecord* cls = Class("TC");
    cls->size = 4;
    struct Case {
        const char* name;
        TypeRecord* instance;
        const char* helper;
    } cases[] = {
        {"instance", cls, "@CallDynaInst"},
        {"class reference", NewClassRefType(cls), "@CallDynaClass"},
    };
    for (const Case& k : cases) {
        Restart();
        Symbol* m = Member(cls, kSymMethod, "D");
        m->type = RoutineType(kCallRegister);
        m->flags = 0x80;
        m->slot = -7;
        GenNode(CallOf(SymNode(m), Args({Var("obj", k.instance)})), cg.allRegs);
        std::string hex = HexOf(Emitted());
        EXPECT_TRUE(Contains(hex, "66 BE F9 FF E8")) << k.name << ": " << hex;
        std::vector<std::string> names = CalledNames();
        ASSERT_EQ(names.size(), 1u) << k.name;
        EXPECT_EQ(names[0], k.helper) << k.name;
    }
}

TEST_F(CallsTest, StackPushesOfRealsRecordsWordsAndMethodPointers) {
    TypeRecord* ext = Std(kStdExtended);
    TypeRecord* mpType = RoutineType(kCallRegister);
    mpType->proc.routineFlags |= kProcFlagOfObject;
    mpType->size = 8;
    struct Case {
        const char* name;
        int cc;
        std::function<Node*()> arg;
        std::uint32_t freeRegs;  // 0: as the routine starts
        const char* expected;
    } cases[] = {
        {"extended on the x87 stack", kCallCdecl,
         [&] {
             cg.fpuDepth = 1;
             return At(kLocFpuTop, ext);
         },
         0, "83 C4 F4 DB 3C 24 9B E8 00 00 00 00 83 C4 0C"},
        {"28-byte record", kCallCdecl, [&] { return Var("r28", RecordOf(28)); }, 0,
         "B8 00 00 00 00 BA 06 00 00 00 FF 34 90 4A 79 FA E8 00 00 00 00 83 C4 1C"},
        {"16-byte record", kCallStdcall, [&] { return Var("r16", RecordOf(16)); }, 0,
         "FF 35 0C 00 00 00 FF 35 08 00 00 00 FF 35 04 00 00 00 FF 35 00 00 00 00 E8 00 00 00 00"},
        {"word, no free register", kCallStdcall, [&] { return Var("w", Std(kStdWord)); }, RegBit(kESI),
         "50 0F B7 05 00 00 00 00 87 04 24 E8 00 00 00 00"},
    };
    for (const Case& k : cases) {
        Restart();
        Symbol* f = Routine("F", k.cc);
        Node* arg = k.arg();
        if (k.freeRegs) FreeOnly(0);
        GenNode(CallOf(SymNode(f), Args({arg}), Std(kStdInteger)), cg.allRegs);
        EXPECT_EQ(HexOf(Emitted()), k.expected) << k.name;
    }
}

TEST_F(CallsTest, AMethodPointerUnderTheRegisterConventionLoadsSelfIntoEax) {
    TypeRecord* mpType = RoutineType(kCallRegister);
    mpType->proc.routineFlags |= kProcFlagOfObject;
    mpType->size = 8;
    Node* mp = Var("mp", mpType);
    GenNode(CallOf(mp, nullptr), cg.allRegs);
    EXPECT_EQ(HexOf(Emitted()), "8B 05 04 00 00 00 FF 15 00 00 00 00");
}

TEST_F(CallsTest, ZeroSizeArgumentsAreDroppedAndOutArgumentsReleasedFirst) {
    Symbol* f = Routine("F", kCallRegister);
    Node* s = Var("s", NewUnicodeStringType());
    Node* addr = x86::MakeAddrNode(s);
    Node* args = Args({addr});
    args->nodeFlags |= kParamOut;
    GenNode(CallOf(SymNode(f), args), cg.allRegs);
    std::vector<std::string> names = CalledNames();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "@UStrClr");
    EXPECT_EQ(names[1], "F");
}

TEST_F(CallsTest, StackParamBytesCountsWhatTheRegistersLeave) {
    struct Case {
        const char* name;
        int cc;
        int ints;
        bool self;
        std::int32_t bytes;
    } cases[] = {
        {"register, three", kCallRegister, 3, false, 0},  {"register, five", kCallRegister, 5, false, 8},
        {"register, self", kCallRegister, 3, true, 4},    {"stdcall, two", kCallStdcall, 2, false, 8},
        {"cdecl, two and self", kCallCdecl, 2, true, 12},
    };
    for (const Case& k : cases) {
        TypeRecord* t = RoutineType(k.cc);
        Symbol** link = &t->proc.params;
        for (int n = 0; n < k.ints; ++n) {
            Symbol* p = NewSymbol(kSymValParam, Std(kStdInteger), "p");
            *link = p;
            link = &p->next;
        }
        EXPECT_EQ(x86::StackParamBytes(t, k.self), k.bytes) << k.name;
    }
}

TEST_F(CallsTest, FinalizationCallsByForm) {
    struct Case {
        const char* name;
        TypeRecord* type;
        const char* helper;
        int args;
    } cases[] = {
        {"UnicodeString", NewUnicodeStringType(), "@UStrClr", 1},
        {"dynamic array", NewDynamicArrayType(Std(kStdInteger)), "@DynArrayClear", 2},
        {"Variant", NewVariantType(0), "@VarClr", 1},
    };
    for (const Case& k : cases) {
        Node* call = nullptr;
        EXPECT_EQ(FailureOf([&] { call = x86::MakeFinalizeCall(x86::MakeAddrNode(Var("v", k.type))); }), "");
        ASSERT_NE(call, nullptr) << k.name;
        ASSERT_EQ(call->kind, kNodeCall) << k.name;
        EXPECT_STREQ(NodeSym(call->op1)->name, k.helper) << k.name;
        int n = 0;
        for (Node* a = call->op2; a; a = a->op2) ++n;
        EXPECT_EQ(n, k.args) << k.name;
    }
    EXPECT_NE(FailureOf([&] { x86::MakeFinalizeCall(Var("i", Std(kStdInteger))); }), "");
}

}  // namespace

namespace {

TEST_F(CallsTest, HiddenResultsGoWhereEachConventionTakesThem) {
    TypeRecord* i = Std(kStdInteger);
    // Register convention: the temporary's address is the last argument (after a and b: ECX).
    Symbol* f = Routine("F", kCallRegister, NewUnicodeStringType());
    Node* call = CallOf(SymNode(f), Args({Var("a", i), Var("b", i)}), NewUnicodeStringType());
    GenNode(call, cg.allRegs);
    EXPECT_EQ(HexOf(Emitted()), "8D 4D FC 8B 15 00 00 00 00 A1 00 00 00 00 E8 00 00 00 00");
    EXPECT_EQ(call->kind, kNodeEmpty);
    EXPECT_EQ(LocOf(call), kLocFrame);
    EXPECT_EQ(DispOf(call), -4);
    // A stdcall method returning a record: the arguments right to left, then Self, then the result's
    // address, then the call through the table.
    Restart();
    TypeRecord* cls = Class("TC");
    cls->size = 4;
    Symbol* m = Member(cls, kSymMethod, "M");
    m->type = RoutineType(kCallStdcall, RecordOf(12));
    m->flags = 0x40;
    m->slot = 1;
    Node* mc = CallOf(SymNode(m), Args({Var("obj", cls), Var("x", i), Var("y", i)}), RecordOf(12));
    GenNode(mc, cg.allRegs);
    // PUSH [y]; PUSH [x]; MOV EAX, [obj]; PUSH EAX; LEA EDX, result; PUSH EDX; MOV EDX, [EAX];
    // CALL [EDX + 4].
    EXPECT_EQ(HexOf(Emitted()), "FF 35 00 00 00 00 FF 35 00 00 00 00 A1 00 00 00 00 50 8D 55 F4 52 8B 10 FF 52 04");
    EXPECT_EQ(cg.stackAdjust, 0);
}

TEST_F(CallsTest, FinalMethodsAndSealedClassesAreCalledDirectly) {
    struct Case {
        const char* name;
        std::uint32_t routineFlags;
        std::uint32_t classFlags;
        bool direct;
    } cases[] = {
        {"virtual", 0, 0, false},
        {"final", kProcFlagFinal, 0, true},
        {"sealed class", 0, 0x40, true},
        {"abstract in a sealed class", kProcFlagAbstract, 0x40, false},
    };
    for (const Case& k : cases) {
        Restart();
        TypeRecord* cls = Class("TC");
        cls->size = 4;
        cls->st.cls.classFlags = k.classFlags;
        Symbol* m = Member(cls, kSymMethod, "V");
        m->type = RoutineType(kCallRegister);
        m->type->proc.routineFlags |= k.routineFlags;
        m->flags = 0x40;
        m->slot = 2;
        GenNode(CallOf(SymNode(m), Args({Var("obj", cls)}), Std(kStdInteger)), cg.allRegs);
        std::string hex = HexOf(Emitted());
        EXPECT_EQ(hex, k.direct ? "A1 00 00 00 00 E8 00 00 00 00" : "A1 00 00 00 00 8B 10 FF 52 08") << k.name;
    }
}

// A method copied for another type has no name and no code: a call that is bound at compile time
// goes to the implementation in the copy's slot of the instance's class (or of its ancestor);
// an abstract implementation, or a class that leaves the call open, keeps the table call.
TEST_F(CallsTest, AnUnnamedCalleeIsBoundToTheImplementationInItsSlot) {
    struct Case {
        const char* name;
        std::uint32_t classFlags;
        std::uint32_t implFlags;
        bool inAncestor;
        const char* code;
        const char* called;
    } cases[] = {
        {"sealed class", 0x40, 0, false, "A1 00 00 00 00 E8 00 00 00 00", "V"},
        {"implemented by the ancestor", 0x40, 0, true, "A1 00 00 00 00 E8 00 00 00 00", "V"},
        {"abstract implementation", 0x40, kProcFlagAbstract, false, "A1 00 00 00 00 8B 10 FF 52 0C", nullptr},
        {"open class", 0, 0, false, "A1 00 00 00 00 8B 10 FF 52 0C", nullptr},
    };
    for (const Case& k : cases) {
        Restart();
        TypeRecord* base = Class("TB");
        base->size = 4;
        TypeRecord* cls = Class("TC");
        cls->size = 4;
        cls->st.ancestor = base;
        cls->st.cls.classFlags = k.classFlags;
        Symbol* impl = Member(k.inAncestor ? base : cls, kSymMethod, "V");
        impl->type = RoutineType(kCallRegister);
        impl->type->proc.routineFlags |= k.implFlags;
        impl->flags = 0x40;
        impl->slot = 3;
        Symbol* copy = NewSymbol(kSymMethod, RoutineType(kCallRegister), "");
        copy->flags = 0x40;
        copy->slot = 3;
        GenNode(CallOf(SymNode(copy), Args({Var("obj", cls)}), Std(kStdInteger)), cg.allRegs);
        EXPECT_EQ(HexOf(Emitted()), k.code) << k.name;
        std::vector<std::string> names = CalledNames();
        if (k.called) {
            ASSERT_EQ(names.size(), 1u) << k.name;
            EXPECT_EQ(names[0], k.called) << k.name;
        } else {
            EXPECT_TRUE(names.empty()) << k.name;
        }
    }
}

TEST_F(CallsTest, APascalMethodGetsSelfPushedLast) {
    TypeRecord* cls = Class("TC");
    cls->size = 4;
    Symbol* m = Member(cls, kSymMethod, "P");
    m->type = RoutineType(kCallPascal);
    GenNode(CallOf(SymNode(m), Args({Var("obj", cls), Var("x", Std(kStdInteger))}), Std(kStdInteger)), cg.allRegs);
    EXPECT_EQ(HexOf(Emitted()), "FF 35 00 00 00 00 A1 00 00 00 00 50 E8 00 00 00 00");
}

}  // namespace

namespace {

TEST_F(CallsTest, ARecordConstructorBuildsItsResultInPlace) {
    TypeRecord* rec = RecordOf(12);
    TypeRecord* ctorType = RoutineType(kCallRegister, rec);
    ctorType->proc.routineFlags |= kProcFlagConstructor;
    ctorType->outerType = rec;
    Symbol* ctor = Declare(kSymProc, "R.Create", ctorType);
    // A nil first argument: the call gets a temporary, whose address goes in its place.
    Node* intoTemp = CallOf(SymNode(ctor), Args({MakeIntConst(Std(kStdPointer), 0)}), rec);
    GenNode(intoTemp, cg.allRegs);
    EXPECT_EQ(HexOf(Emitted()), "8D 45 F4 E8 00 00 00 00");
    EXPECT_EQ(intoTemp->kind, kNodeEmpty);
    EXPECT_EQ(DispOf(intoTemp), -12);
    // Given a place, the record is at [EAX] afterwards.
    Restart();
    Node* there = CallOf(SymNode(ctor), Args({x86::MakeAddrNode(Var("r", rec))}), rec);
    GenNode(there, cg.allRegs);
    EXPECT_EQ(LocOf(there), kLocInd + kEAX);
    EXPECT_EQ(HexOf(Emitted()), "B8 00 00 00 00 E8 00 00 00 00");
}

}  // namespace

namespace {

TEST_F(CallsTest, AHeldTemporaryIsFreeDuringTheArgumentsAndHeldAgainAfterTheCall) {
    AllocTemp(4);
    TempSlot* slot = AllTemps();
    ASSERT_NE(slot, nullptr);
    HoldTemp(slot);
    // The call releases the slot while its argument (an Int64 register pair passed by address, which
    // needs a temporary of its own) is computed; the slot is held again once the call is done.
    Symbol* f = Routine("F", kCallRegister, Std(kStdInteger));
    Node* pair = At(kLocPairEdxEax, Std(kStdInt64));
    cg.freeRegs &= ~(RegBit(kEAX) | RegBit(kEDX));
    Node* call = CallOf(SymNode(f), Args({x86::MakeAddrNode(pair)}), Std(kStdInteger));
    GenNode(call, cg.allRegs);
    EXPECT_TRUE(slot->kind & kTempHeld);
}

}  // namespace

namespace {

TEST_F(CallsTest, OutArgumentsOfUnsafeInterfacesAreNotReleased) {
    TypeRecord* intf = NewInterfaceType(nullptr);
    intf->size = 4;
    MarkMustDestroy(intf);
    struct Case {
        const char* name;
        bool unsafe;
        std::vector<std::string> calls;
    } cases[] = {
        {"interface", false, {"@IntfClear", "F"}},
        {"[Unsafe] interface", true, {"F"}},
    };
    for (const Case& k : cases) {
        Restart();
        Symbol* f = Routine("F", kCallRegister);
        Symbol* v = Global("i", intf);
        if (k.unsafe) SetSymFlagsEx(v, kSymExUnsafe);
        Node* args = Args({x86::MakeAddrNode(SymNode(v))});
        args->nodeFlags |= kParamOut;
        GenNode(CallOf(SymNode(f), args), cg.allRegs);
        EXPECT_EQ(CalledNames(), k.calls) << k.name;
    }
}

}  // namespace
