// Constants of generic types per instance: the value rebuilt from the generic constant's recorded
// body for the instance's arguments (through a decoder the test provides, which answers the size
// of the type it is given for the body's type parameter), the default value where that is not
// constant, nothing for open instances, and the data of typed constants with their shared flag.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "attributes.h"
#include "block_services.h"
#include "body_copies.h"
#include "compile_fixture.h"
#include "constant_expressions.h"
#include "data_emission_services.h"
#include "generic_constants.h"
#include "instantiated_code.h"
#include "routine_blocks.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_clones.h"
#include "type_records.h"
#include "type_replace_maps.h"
#include "unit.h"

namespace {

constexpr char kConstantTestSystem[] =
    "unit System; interface type TObject = class end; IInterface = interface end; implementation end.";

// The decoder: the recorded body stands for SizeOf(sizeOf), or for a variable when notConstant.
struct ConstDecoder {
    TypeRecord* sizeOf = nullptr;
    Symbol* notConstant = nullptr;
    TypeRecord* replaced = nullptr;
    std::vector<Symbol*> recalledFor;
    int replacedWithGicCallbacks = 0;
    // Whether the rebuild ran outside any routine and in a scope of its own.
    bool routineCleared = true;
    bool ownScope = true;
    Scope* outerScope = nullptr;
};
ConstDecoder* decoder = nullptr;

struct Emitted {
    std::vector<Symbol*> appended;
    std::vector<std::pair<Symbol*, Node*>> emitted;
    std::vector<std::string> blocks;
};
Emitted* emitted = nullptr;

// The right-hand sides of the assignments of routine P, as the compile hands its tree over.
// What an assignment of P's tree assigned, taken when the tree is handed over: the tree lives in
// the expression arena, which the compile resets afterwards.
struct AssignedValue {
    bool assignment;
    bool symbolLeaf;
    std::uint8_t kind;
    std::int64_t ivalue;
};
std::vector<AssignedValue>* assigned = nullptr;
// What a test runs while the unit's routine P is handed over, the unit's state live.
std::function<void()>* duringP = nullptr;

class GenericConstantsTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        savedDecoder = genericBodyDecoder;
        savedServices = genericConstServices;
        savedEmission = dataEmission;
        savedBlocks = blockServices;
        decoder = &seen;
        emitted = &data;
        assigned = &rhs;
        genericBodyDecoder.inlineReplaceGenericTypes =
            [](Symbol*, PortableBody*, TRMap* map, void (*replaceType)(TypeRecord**, CloneTypeContext*),
               void (*replaceSymbol)(Symbol**, CloneTypeContext*), CloneTypeContext* ctx) {
                if (map && replaceType == GICReplaceTypeCallBack && replaceSymbol == GICReplaceSymbolCallBack)
                    ++decoder->replacedWithGicCallbacks;
                decoder->replaced = decoder->sizeOf;
                if (decoder->replaced) replaceType(&decoder->replaced, ctx);
                decoder->outerScope = symtabState.curScope;
            };
        genericBodyDecoder.recallBody = [](Symbol*, Symbol* target, std::int32_t*, std::int32_t*) -> Node* {
            decoder->recalledFor.push_back(target);
            decoder->routineCleared = decoder->routineCleared && !symtabState.curMethod && !symtabState.bodyType &&
                                      !symtabState.contextType && !symtabState.selfParam;
            decoder->ownScope = decoder->ownScope && symtabState.curScope != decoder->outerScope;
            if (decoder->notConstant) return SymNode(decoder->notConstant);
            return MakeOrdinalConst(StdType(kStdInteger), decoder->replaced ? decoder->replaced->size : -1);
        };
        genericConstServices.appendUnitSymbol = [](Symbol* sym) { emitted->appended.push_back(sym); };
        genericConstServices.emitInstantiatedTypedConstant = [](Symbol* sym, Node* tree) {
            emitted->emitted.emplace_back(sym, tree);
        };
        dataEmission.genFixStart = [](Symbol* sym) { emitted->blocks.push_back(std::string("start ") + sym->name); };
        dataEmission.genFixEnd = [] { emitted->blocks.push_back("end"); };
        blockServices.flushProcBlockTree = [](ProcBlock* root) {
            if (!root || !root->routine || std::strcmp(root->routine->name, "P") != 0 || !root->tree) return;
            if (duringP) (*duringP)();
            for (Node* s = root->tree->kind == kNodeStmtList ? root->tree->op1 : root->tree; s; s = s->op4)
                if (s->kind != kNodeAssignOrd || !s->op2)
                    assigned->push_back({false, false, 0, 0});
                else if (IsSymbolLeaf(s->op2))
                    assigned->push_back({true, true, 0, 0});
                else
                    assigned->push_back({true, false, s->op2->kind, s->op2->ivalue});
        };
        Source("SysInit", "unit SysInit; interface implementation end.");
        Source("System", kConstantTestSystem);
    }
    void TearDown() override {
        blockServices = savedBlocks;
        dataEmission = savedEmission;
        genericConstServices = savedServices;
        genericBodyDecoder = savedDecoder;
        decoder = nullptr;
        emitted = nullptr;
        assigned = nullptr;
        duringP = nullptr;
        CompileTest::TearDown();
    }
    // Compiles unit U of the declarations, running check while its routine P is handed over.
    void WhileCompiling(const std::string& declarations, std::function<void()> check) {
        duringP = &check;
        CompileUnit("U", "unit U; interface " + declarations + "\nimplementation procedure P; begin end;\nend.");
        duringP = nullptr;
        EXPECT_EQ(ran, true);
    }
    static Symbol* Named(const char* name) { return Own(symtabState.curUnit, name); }
    UnitRecord* CompileUnit(const char* name, const std::string& text) {
        Source(name, text);
        UnitRecord* unit = Compile(name);
        EXPECT_NE(unit, nullptr) << (Messages().empty() ? "" : Messages()[0]);
        return unit;
    }
    static Symbol* MemberOf(TypeRecord* type, const char* name) {
        if (type && type->form == kFormInstantiated) type = type->inst.resolved;
        for (Symbol* m = type ? type->st.members : nullptr; m; m = m->next)
            if (std::strcmp(m->name, name) == 0) return m;
        return nullptr;
    }
    // Records a body for the constant that stands for SizeOf of the generic's first type parameter.
    void RecordBody(Symbol* constant, TypeRecord* generic) {
        SymbolAttr* attr = FetchSymAttr(constant);
        attr->inlineBody = &body;
        attr->flagsEx |= kSymExInlineBody | kSymExGenericBody;
        seen.sizeOf = generic->gen.typeParams->type;
    }
    // The map of an instance: the generic's parameters to its arguments.
    static void EnterInstance(TRMap* map, TypeRecord* instance) {
        TRMapInitNoHash(map, &UnitTempAllocator);
        TRMapEnterTypeArgs(map, instance->gen.genericType, instance->gen.typeArgs);
    }
    static std::int64_t OrdinalValue(const Symbol* constant) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(constant->value));
    }

    GenericBodyDecoder savedDecoder{};
    GenericConstServices savedServices{};
    DataEmissionServices savedEmission{};
    BlockServices savedBlocks{};
    PortableBody body{};
    ConstDecoder seen;
    Emitted data;
    std::vector<AssignedValue> rhs;
    bool ran = false;
};

// The constant of an instance named in an expression of another unit is its value for the
// instance's arguments; a constant without a recorded body keeps its own value.
TEST_F(GenericConstantsTest, AnInstancesConstantInAnExpressionHasItsArgumentsValue) {
    UnitRecord* gen = CompileUnit("Gen",
                                  "unit Gen; interface type TC<T> = class const Size = 5; Count = 2; end;\n"
                                  "implementation end.");
    ASSERT_NE(gen, nullptr);
    TypeRecord* tc = Own(gen, "TC`1")->type;
    Symbol* size = MemberOf(tc, "Size");
    ASSERT_NE(size, nullptr);
    // What recording SizeOf(T) would keep: System declares no standard routines yet, so the source
    // cannot name SizeOf.
    RecordBody(size, tc);
    UnitRecord* unit = CompileUnit("Main",
                                   "unit Main; interface implementation uses Gen;\n"
                                   "var X: TC<Integer>;\n"
                                   "procedure P; var I: Integer; begin I := TC<Integer>.Size; I := TC<Int64>.Size; "
                                   "I := TC<Integer>.Count; end;\nend.");
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(rhs.size(), 3u);
    const std::int64_t expected[] = {4, 8, 2};
    for (std::size_t i = 0; i < rhs.size(); ++i) {
        ASSERT_TRUE(rhs[i].assignment) << i;
        ASSERT_FALSE(rhs[i].symbolLeaf) << i;
        EXPECT_EQ(rhs[i].kind, kNodeConst) << i;
        EXPECT_EQ(rhs[i].ivalue, expected[i]) << i;
    }
    EXPECT_TRUE(seen.routineCleared);
    EXPECT_TRUE(seen.ownScope);
    EXPECT_GT(seen.replacedWithGicCallbacks, 0);
    // The instance's own member took its value when the instance was made; the generic keeps its
    // placeholder.
    Symbol* member = MemberOf(Own(unit, "X")->type, "Size");
    ASSERT_NE(member, nullptr);
    EXPECT_NE(member, size);
    EXPECT_EQ(OrdinalValue(member), 4);
    EXPECT_NE(member->extraFlags & kSymExGenerated, 0);
    EXPECT_EQ(OrdinalValue(size), 5);
}

// Constants of a generic type are read by the expression parser, which folds what the declaration
// folder leaves to it (a value typecast), and kept plain when they do not depend on the parameter.
TEST_F(GenericConstantsTest, AGenericTypesConstantsAreReadByTheExpressionParser) {
    UnitRecord* gen =
        CompileUnit("Gen",
                    "unit Gen; interface type TC<T> = class const Low = Word(65537); Count = 2 + 1; end;\n"
                    "implementation end.");
    ASSERT_NE(gen, nullptr) << ::testing::PrintToString(Messages());
    TypeRecord* tc = Own(gen, "TC`1")->type;
    const std::uint32_t bodyFlags = kSymExInlineBody | kSymExGenericBody;
    struct Case {
        const char* name;
        std::int64_t value;
    } cases[] = {{"Low", 1}, {"Count", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Symbol* constant = MemberOf(tc, c.name);
        ASSERT_NE(constant, nullptr);
        EXPECT_EQ(constant->kind, kSymConst);
        EXPECT_EQ(OrdinalValue(constant), c.value);
        EXPECT_EQ(GetSymFlagsEx(constant) & bodyFlags, 0u);
    }
}

// A constant of a closed instance takes its rebuilt value, or its type's default when that is not
// constant for the arguments; one of an open instance is not rebuilt and keeps its value. Each is
// marked instantiated.
TEST_F(GenericConstantsTest, PlainConstantsOfClosedAndOpenInstances) {
    WhileCompiling(
        "type TB<T> = class const K = 5; end; TUse<V> = class F: TB<V>; end;\n"
        "var X: TB<Word>; N: Integer;",
        [&] {
            ran = true;
            TypeRecord* tb = Named("TB`1")->type;
            Symbol* k = MemberOf(tb, "K");
            ASSERT_NE(k, nullptr);
            RecordBody(k, tb);
            TypeRecord* closed = Named("X")->type;
            TypeRecord* open = MemberOf(Named("TUse`1")->type, "F")->type;
            ASSERT_TRUE(closed && open);
            struct Case {
                const char* name;
                TypeRecord* container;
                bool notConstant;
                std::int64_t value;
                bool rebuilt;
            } cases[] = {
                {"closed", closed, false, 2, true},
                {"not constant", closed, true, 0, true},
                {"open", open, false, 5, false},
            };
            for (const Case& c : cases) {
                SCOPED_TRACE(c.name);
                seen.recalledFor.clear();
                seen.notConstant = c.notConstant ? Named("N") : nullptr;
                Symbol* target = CloneSymbol(k);
                target->extraFlags = 0;
                TRMap map;
                EnterInstance(&map, closed);
                EXPECT_EQ(InstantiateGenericConst(target, k, c.container, &map), target);
                TRMapFinalize(&map);
                EXPECT_EQ(OrdinalValue(target), c.value);
                EXPECT_NE(target->extraFlags & kSymExGenerated, 0);
                EXPECT_EQ(seen.recalledFor, c.rebuilt ? std::vector<Symbol*>{target} : std::vector<Symbol*>{});
            }
            EXPECT_TRUE(seen.routineCleared);
        });
}

// A constant of a body copied for an instance takes its value under the copy's map, the map the
// copy's clone context carries.
TEST_F(GenericConstantsTest, ACopiedBodysConstantTakesItsValueUnderTheCopysMap) {
    WhileCompiling("type TB<T> = class const K = 5; end;\nvar X: TB<Word>; Y: TB<Int64>;", [&] {
        ran = true;
        TypeRecord* tb = Named("TB`1")->type;
        Symbol* k = MemberOf(tb, "K");
        ASSERT_NE(k, nullptr);
        RecordBody(k, tb);
        ASSERT_NE(bodyCopyServices.generateInstantiatedConst, nullptr);
        for (auto [instance, value] : {std::pair{"X", 2}, std::pair{"Y", 8}}) {
            SCOPED_TRACE(instance);
            seen.recalledFor.clear();
            // The body's own constant: local to the copy, of no type.
            Symbol* target = CloneSymbol(k);
            target->extraFlags = 0;
            SetContainerType(target, nullptr);
            TRMap map;
            EnterInstance(&map, Named(instance)->type);
            CloneTypeContext ctx;
            InitCloneTypeContext(&ctx);
            ctx.replaceMap = &map;
            CloneBodyOps ops{};
            ops.attrCtx = &ctx;
            bodyCopyServices.generateInstantiatedConst(target, k, &ops);
            FinalizeCloneTypeContext(&ctx);
            TRMapFinalize(&map);
            EXPECT_EQ(OrdinalValue(target), value);
            EXPECT_NE(target->extraFlags & kSymExGenerated, 0);
            EXPECT_EQ(seen.recalledFor, std::vector<Symbol*>{target});
        }
    });
}

// Without a recorded body nothing is rebuilt, the placeholder stays and an expression gets none.
TEST_F(GenericConstantsTest, AConstantWithoutABodyKeepsItsPlaceholder) {
    WhileCompiling("type TB<T> = class const K = 5; end;\nvar X: TB<Word>;", [&] {
        ran = true;
        Symbol* k = MemberOf(Named("TB`1")->type, "K");
        TypeRecord* x = Named("X")->type;
        ASSERT_TRUE(k && x);
        Symbol* target = CloneSymbol(k);
        TRMap map;
        EnterInstance(&map, x);
        EXPECT_EQ(InstantiateGenericConstBody(target, k, &map), nullptr);
        InstantiateGenericConst(target, k, x, &map);
        TRMapFinalize(&map);
        EXPECT_EQ(OrdinalValue(target), 5);
        EXPECT_TRUE(seen.recalledFor.empty());
        EXPECT_EQ(GetGenericConstExpr(MemberOf(x, "K")), nullptr);
    });
}

// A typed constant of a closed instance is shared when its generic type is declared in the
// interface section and the arguments allow it, appended to the unit's symbols and written from
// the rebuilt tree; an open instance (arguments that cannot be shared) gets an empty data block
// without a rebuild.
TEST_F(GenericConstantsTest, TypedConstantsAreWrittenPerInstanceAndSharedFromTheInterface) {
    Source("U",
           "unit U; interface type TB<T> = class const K = 5; end; TUse<V> = class F: TB<V>; end;\n"
           "var X: TB<Word>;\n"
           "implementation type TL<T> = class const K = 5; end;\n"
           "var Y: TL<Word>;\nprocedure P; begin end;\nend.");
    std::function<void()> check = [&] {
        ran = true;
        TypeRecord* tb = Named("TB`1")->type;
        TypeRecord* tl = Named("TL`1")->type;
        Symbol* k = MemberOf(tb, "K");
        ASSERT_TRUE(tb && tl && k);
        RecordBody(k, tb);
        TypeRecord* x = Named("X")->type;
        TypeRecord* open = MemberOf(Named("TUse`1")->type, "F")->type;
        struct Case {
            const char* name;
            TypeRecord* instance;
            TypeRecord* declaring;
            bool shared;
            std::vector<std::string> blocks;
            bool written;
        } cases[] = {
            {"interface", x, tb, true, {}, true},
            {"implementation", Named("Y")->type, tl, false, {}, true},
            {"open", open, tb, false, {"start D", "end"}, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            data = Emitted{};
            seen.recalledFor.clear();
            Symbol* target = NewSymbol(kSymTypedConst, StdType(kStdInteger), "D");
            TRMap map;
            EnterInstance(&map, x);
            InstantiateGenericStructConst(target, k, c.instance, c.declaring, c.instance->gen.typeArgs, &map);
            TRMapFinalize(&map);
            EXPECT_NE(target->extraFlags & kSymExGenerated, 0);
            EXPECT_EQ((target->extraFlags & kSymExShared) != 0, c.shared);
            EXPECT_EQ(data.appended, std::vector<Symbol*>{target});
            EXPECT_EQ(data.blocks, c.blocks);
            ASSERT_EQ(data.emitted.size(), c.written ? 1u : 0u);
            if (c.written) {
                EXPECT_EQ(data.emitted[0].first, target);
                ASSERT_FALSE(IsSymbolLeaf(data.emitted[0].second));
                EXPECT_EQ(data.emitted[0].second->ivalue, 2);
            }
            EXPECT_EQ(seen.recalledFor.size(), c.written ? 1u : 0u);
        }
    };
    // U compiled for a use, not as the main file (where everything counts as public).
    Source("Main", "unit Main; interface uses U; implementation end.");
    duringP = &check;
    EXPECT_NE(Compile("Main"), nullptr) << (Messages().empty() ? "" : Messages()[0]);
    duringP = nullptr;
    EXPECT_TRUE(ran);
}

// A closed instance whose constant cannot be rebuilt writes nothing and is left unmarked.
TEST_F(GenericConstantsTest, ATypedConstantThatCannotBeRebuiltWritesNothing) {
    WhileCompiling("type TB<T> = class const K = 5; end;\nvar X: TB<Word>;", [&] {
        ran = true;
        Symbol* k = MemberOf(Named("TB`1")->type, "K");
        TypeRecord* x = Named("X")->type;
        ASSERT_TRUE(k && x);
        Symbol* target = NewSymbol(kSymTypedConst, StdType(kStdInteger), "D");
        TRMap map;
        EnterInstance(&map, x);
        InstantiateGenericStructConst(target, k, x, Named("TB`1")->type, x->gen.typeArgs, &map);
        TRMapFinalize(&map);
        EXPECT_EQ(target->extraFlags & (kSymExGenerated | kSymExShared), 0);
        EXPECT_TRUE(data.appended.empty());
        EXPECT_TRUE(data.emitted.empty());
        EXPECT_TRUE(data.blocks.empty());
    });
}

}  // namespace
