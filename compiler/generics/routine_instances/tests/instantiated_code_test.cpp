// Code of instantiated routines: rebuilt from the generic's recorded body through a decoder the
// test provides, generated with hints and warnings off, waiting while the generic has no body yet,
// and no code for open instances.

#include "instantiated_code.h"

#include <string>
#include <vector>

#include "generic_constants.h"
#include "generic_fixture.h"
#include "generic_routine_instances.h"
#include "instantiated_proc_lists.h"
#include "portable_bodies.h"
#include "type_clones.h"

#include "attributes.h"
#include "block_services.h"
#include "options.h"
#include "routine_blocks.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

struct GenBodyCall {
    Node* tree;
    Symbol* routine;
    std::uint8_t kind;
    std::uint8_t hintsAndWarnings;
    Symbol* scopeOwner;
    std::int32_t tempVars;
};

struct Seen {
    std::vector<GenBodyCall> genBody;
    std::vector<Symbol*> emptyCode;
    std::vector<std::int32_t> lines;
    std::vector<PortableBody*> replaced;
    int replacedWithGicCallbacks = 0;
    Node tree{};
} seen;

class InstantiatedCodeTest : public GenericTest {
protected:
    void SetUp() override {
        GenericTest::SetUp();
        StartInstProcLists();
        savedServices = blockServices;
        savedDecoder = genericBodyDecoder;
        savedBuildFlags = compOptions.buildFlags;
        savedTempVars = tempVarCounter;
        seen = Seen{};
        blockServices.genBody = [](Node* tree, Symbol* routine, std::uint8_t kind) {
            seen.genBody.push_back({tree, routine, kind,
                                    static_cast<std::uint8_t>(compOptions.buildFlags & (kBuildHints | kBuildWarnings)),
                                    symtabState.curScope ? symtabState.curScope->owner : nullptr, tempVarCounter});
        };
        blockServices.genEmptyCodeRange = [](Symbol* routine) { seen.emptyCode.push_back(routine); };
        blockServices.genLineNum = [](std::int32_t line) { seen.lines.push_back(line); };
        genericBodyDecoder.inlineReplaceGenericTypes =
            [](Symbol*, PortableBody* body, TRMap* map, void (*replaceType)(TypeRecord**, CloneTypeContext*),
               void (*replaceSymbol)(Symbol**, CloneTypeContext*), CloneTypeContext* ctx) {
                seen.replaced.push_back(body);
                if (ctx && map && replaceType == GICReplaceTypeCallBack && replaceSymbol == GICReplaceSymbolCallBack)
                    ++seen.replacedWithGicCallbacks;
            };
        genericBodyDecoder.recallBody = [](Symbol*, Symbol*, std::int32_t* first, std::int32_t* last) {
            *first = 10;
            *last = 20;
            return &seen.tree;
        };
        compOptions.buildFlags |= kBuildHints | kBuildWarnings;
    }
    void TearDown() override {
        compOptions.buildFlags = savedBuildFlags;
        tempVarCounter = savedTempVars;
        genericBodyDecoder = savedDecoder;
        blockServices = savedServices;
        GenericTest::TearDown();
    }
    // A generic routine Swap<T>(A: T) of the unit, compiled (kind 10) or still forward.
    Symbol* GenericRoutine(const char* name, std::uint8_t kind) {
        Symbol* t = nullptr;
        Symbol* r = NewSymbol(kind, GenericMethodType(0, &t), name);
        r->type->proc.routineFlags = 0;
        r->type->proc.params = NewSymbol(kSymValParam, t->type, "A");
        return r;
    }
    static void AttachBody(Symbol* routine, PortableBody* body) {
        SymbolAttr* attr = FetchSymAttr(routine);
        attr->inlineBody = body;
        attr->flagsEx |= kSymExInlineBody | kSymExGenericBody;
    }

    BlockServices savedServices{};
    GenericBodyDecoder savedDecoder{};
    std::uint8_t savedBuildFlags = 0;
    std::int32_t savedTempVars = 0;
    PortableBody body{};
};

TEST_F(InstantiatedCodeTest, AnInstanceIsGeneratedOnceFromItsGenericsBody) {
    Symbol* swap = GenericRoutine("Swap`1", kSymProc);
    AttachBody(swap, &body);
    Symbol* routine = InstantiateGenericProc(swap, Args({foo}));
    ASSERT_EQ(routine->kind, kSymForwardProc);

    // The temporaries of the routine being compiled when the instance is made are not its own.
    tempVarCounter = 5;
    EXPECT_EQ(GenerateInstantiatedProcs(), kInstProcsGenerated);
    ASSERT_EQ(seen.genBody.size(), 1u);
    EXPECT_EQ(seen.genBody[0].tempVars, 0);
    EXPECT_EQ(seen.genBody[0].tree, &seen.tree);
    EXPECT_EQ(seen.genBody[0].routine, routine);
    EXPECT_EQ(seen.genBody[0].kind, kSymProc);
    EXPECT_EQ(seen.genBody[0].hintsAndWarnings, 0);
    EXPECT_EQ(seen.genBody[0].scopeOwner, routine);
    EXPECT_EQ(seen.replaced, std::vector<PortableBody*>{&body});
    EXPECT_EQ(seen.replacedWithGicCallbacks, 1);
    EXPECT_EQ(seen.lines, std::vector<std::int32_t>{10});
    // The switches are back, and the routine is complete with the instantiated mark.
    EXPECT_EQ(compOptions.buildFlags & (kBuildHints | kBuildWarnings), kBuildHints | kBuildWarnings);
    EXPECT_EQ(routine->kind, kSymProc);
    EXPECT_NE(routine->extraFlags & kSymExGenerated, 0);
    EXPECT_EQ(routine->value, 0u);
    // A routine outside any type, not declared in the interface section, is not shared.
    EXPECT_EQ(routine->extraFlags & kSymExShared, 0);

    // Nothing is generated twice.
    EXPECT_EQ(GenerateInstantiatedProcs(), 0);
    EXPECT_EQ(seen.genBody.size(), 1u);
}

TEST_F(InstantiatedCodeTest, AnInstanceWaitsForItsGenericsBody) {
    Symbol* later = GenericRoutine("Later`1", kSymForwardProc);
    Symbol* ready = GenericRoutine("Ready`1", kSymProc);
    AttachBody(ready, &body);
    Symbol* waiting = InstantiateGenericProc(later, Args({foo}));
    Symbol* generated = InstantiateGenericProc(ready, Args({foo}));
    InstProcList* waitingList = CurrentInstProcLists()->head;

    // The list after the waiting one is generated, but the cursor stays before the waiting one.
    EXPECT_EQ(GenerateInstantiatedProcs(), kInstProcsGenerated | kInstProcsBodyMissing);
    EXPECT_EQ(waiting->kind, kSymForwardProc);
    EXPECT_EQ(generated->kind, kSymProc);
    EXPECT_EQ(CurrentInstProcLists()->cursor, nullptr);
    EXPECT_EQ(GenerateInstantiatedProcs(), kInstProcsBodyMissing);
    EXPECT_EQ(seen.genBody.size(), 1u);

    // Once the generic is compiled, the next pass generates the instance and moves past it.
    later->kind = kSymProc;
    AttachBody(later, &body);
    EXPECT_EQ(GenerateInstantiatedProcs(), kInstProcsGenerated);
    EXPECT_EQ(waiting->kind, kSymProc);
    ASSERT_EQ(seen.genBody.size(), 2u);
    EXPECT_EQ(seen.genBody[1].routine, waiting);
    EXPECT_EQ(CurrentInstProcLists()->cursor, CurrentInstProcLists()->tail);
    EXPECT_NE(CurrentInstProcLists()->cursor, waitingList);
    EXPECT_EQ(GenerateInstantiatedProcs(), 0);
}

TEST_F(InstantiatedCodeTest, AnOpenInstanceGetsAnEmptyCodeRangeAndSizeZero) {
    Symbol* swap = GenericRoutine("Swap`1", kSymProc);
    AttachBody(swap, &body);
    Symbol* u = TypeParam("U", foo, 0);
    Symbol* routine = InstantiateGenericProc(swap, Args({u->type}));
    routine->type->size = 8;
    EXPECT_EQ(GenerateInstantiatedCode(CurrentInstProcLists()->head, routine, swap, Args({u->type})), 1);
    EXPECT_EQ(seen.emptyCode, std::vector<Symbol*>{routine});
    EXPECT_EQ(routine->type->size, 0);
    EXPECT_TRUE(seen.genBody.empty());
    EXPECT_TRUE(seen.replaced.empty());
}

TEST_F(InstantiatedCodeTest, AMethodOfAnInterfaceTypeWithPublicArgumentsIsShared) {
    TypeRecord* tc = Class("TC");
    Symbol* find = Member(tc, kSymMethod, "Find`1");
    Symbol* t = nullptr;
    find->type = GenericMethodType(0, &t);
    find->type->outerType = tc;
    find->type->proc.params = NewSymbol(kSymValParam, t->type, "A");
    AttachBody(find, &body);
    Symbol* routine = InstantiateGenericProc(find, Args({foo}));
    EXPECT_EQ(GenerateInstantiatedProcs(), kInstProcsGenerated);
    EXPECT_EQ(routine->kind, kSymProc);
    EXPECT_NE(routine->extraFlags & kSymExShared, 0);
    ASSERT_EQ(seen.genBody.size(), 1u);
    EXPECT_EQ(seen.genBody[0].kind, kSymMethod);
    EXPECT_EQ(seen.genBody[0].scopeOwner, routine);
}

// A method's body is recorded for the routine that implements it; until that routine is compiled
// the method's instances wait, and the cursor stays before them.
TEST_F(InstantiatedCodeTest, AMethodsInstanceIsGeneratedFromItsImplementationOnceCompiled) {
    TypeRecord* tc = Class("TC");
    Symbol* find = Member(tc, kSymMethod, "Find`1");
    Symbol* t = nullptr;
    find->type = GenericMethodType(0, &t);
    find->type->outerType = tc;
    find->type->proc.params = NewSymbol(kSymValParam, t->type, "A");
    Symbol* impl = NewSymbol(kSymForwardProc, find->type, "TC.Find`1");
    find->value = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(impl));
    Symbol* routine = InstantiateGenericProc(find, Args({foo}));

    EXPECT_EQ(GenerateInstantiatedProcs(), kInstProcsBodyMissing);
    EXPECT_EQ(routine->kind, kSymForwardProc);
    EXPECT_EQ(CurrentInstProcLists()->cursor, nullptr);

    impl->kind = kSymProc;
    AttachBody(impl, &body);
    EXPECT_EQ(GenerateInstantiatedProcs(), kInstProcsGenerated);
    EXPECT_EQ(routine->kind, kSymProc);
    EXPECT_EQ(seen.replaced, std::vector<PortableBody*>{&body});
    ASSERT_EQ(seen.genBody.size(), 1u);
    EXPECT_EQ(seen.genBody[0].routine, routine);
    EXPECT_EQ(CurrentInstProcLists()->cursor, CurrentInstProcLists()->tail);
}

}  // namespace
