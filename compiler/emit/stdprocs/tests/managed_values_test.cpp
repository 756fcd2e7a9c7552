// Memory and managed values in whole compiles: allocation and release through the run-time
// routines, and the initialisation and finalisation of each form.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "attributes.h"
#include "lowering/managed_values.h"
#include "standard_routine_fixture.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "variable_addresses.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The run-time routines the lowering calls, declared and implemented by the test System.
const char* const kRuntime[] = {
    "_GetMem",           "_New",           "_FreeMem",         "_Dispose",       "_ReallocMem",    "_FillChar",
    "_LStrClr",          "_UStrClr",       "_WStrClr",         "_IntfClear",     "_IntfWeakClear", "_FinalizeRecord",
    "_InitializeRecord", "_FinalizeArray", "_InitializeArray", "_DynArrayClear", "_Finalize",      "_Initialize"};

class ManagedValuesTest : public StdProcTest {
protected:
    bool Compile(const std::string& text) {
        std::string declarations, bodies;
        for (const char* r : kRuntime) {
            declarations += std::string("procedure ") + r + "; ";
            bodies += std::string("procedure ") + r + "; begin end; ";
        }
        return CompileMainUnit(text, declarations, bodies);
    }
};

#ifdef QX_TARGET_X86
#define POINTER_SIZE "4"
#else
#define POINTER_SIZE "8"
#endif

struct MemoryCase {
    const char* source;  // declares routine P
    const char* body;    // P's tree, every operand written out
    std::vector<std::string> messages;
};

TEST_F(ManagedValuesTest, RoutinesLowerToTheirRunTimeCalls) {
    const MemoryCase cases[] = {
        // A target that needs no finalisation is plain memory of its size.
        {"type PI = ^Integer; procedure P; var Q: PI; begin New(Q); Dispose(Q); end;",
         "{(35 Q (173 @GetMem (34 #4))) (173 @FreeMem (34 Q))}",
         {}},
        {"type TR = record S: string; end; PR = ^TR; procedure P; var Q: PR; begin New(Q); Dispose(Q); end;",
         "{(35 Q (173 @New (34 #" POINTER_SIZE " (34 (29 @0 TR))))) (173 @Dispose (34 Q (34 (29 @0 TR))))}",
         {}},
        // The run-time routine knows the size of a block it frees.
        {"procedure P; var Q: Pointer; begin GetMem(Q, 16); FreeMem(Q, 16); ReallocMem(Q, 32); end;",
         "{(35 Q (173 @GetMem (34 #16))) (173 @FreeMem (34 Q)) (173 @ReallocMem (34 (33 Q) (34 #32)))}",
         {}},
        {"procedure P; var A: array[0..3] of Byte; begin FillChar(A, 4, 0); end;",
         "(173 @FillChar (34 (33 A) (34 #4 (34 #0))))",
         {}},
        {"procedure P; var I: Integer; begin Finalize(I); end;",
         "(27)",
         {"H2243 Expression needs no Initialize/Finalize"}},
        {"procedure P; var Q: Pointer; begin Finalize(Q); end;",
         "(27)",
         {"H2244 Pointer expression needs no Initialize/Finalize - need ^ operator?"}},
        // Strings and interfaces are cleared by their own routines; initialised through their type.
        {"procedure P; var S: string; A: AnsiString; I: IInterface; begin Finalize(S); Finalize(A); Finalize(I); "
         "Initialize(S); end;",
         "{(173 @UStrClr (34 (33 S))) (173 @LStrClr (34 (33 A))) (173 @IntfClear (34 (33 I))) "
         "(173 @Initialize (34 (33 S) (34 (29 @0 string))))}",
         {}},
        {"type TR = record S: string; end; procedure P; var R: TR; begin Finalize(R); Finalize(R, 2); end;",
         "{(173 @FinalizeRecord (34 (33 R) (34 (29 @0 TR)))) (173 @FinalizeArray (34 (33 R) (34 (29 @0 TR) (34 #2))))}",
         {}},
        // An open array's element count is its hidden high bound + 1.
        {"procedure P(const A: array of string); begin Finalize(A); end;",
         "(173 @FinalizeArray (34 (33 A) (34 (29 @0 string) (34 (42 . #1)))))",
         {}},
        // A for-in loop's record enumerator holding a string is finalised after the loop.
        {"type TE = record S: string; I: Integer; function MoveNext: Boolean; property Current: Integer read I; "
         "end;\nTL = record function GetEnumerator: TE; end;\nfunction TE.MoveNext: Boolean; begin Result := False; "
         "end;\nfunction TL.GetEnumerator: TE; begin end;\nprocedure P; var L: TL; I: Integer; begin for I in L do ; "
         "end;",
         "{(38  (173 GetEnumerator (34 (33 L)))) (180) (187 (173 @FinalizeRecord (34 (33 ) (34 (29 @0 TE)))))}",
         {}},
        {"procedure P; var D: array of Integer; begin New(D); end;",
         "",
         {"E2255 New not supported for dynamic arrays - use SetLength"}},
        {"type TObj = object X: Integer; constructor Init; procedure M; end; PObj = ^TObj;\n"
         "constructor TObj.Init; begin end; procedure TObj.M; begin end;\n"
         "procedure P; var Q: PObj; begin New(Q, M); New(Q, Nope); end;",
         "",
         {"E2079 Procedure NEW needs constructor",
          "E2601 Procedure NEW needs constructor identifier of 'TObj', but undeclared identifier 'Nope' found"}},
        {"type TObj = object X: Integer; constructor Init; destructor Done; end; PObj = ^TObj;\n"
         "constructor TObj.Init; begin end; destructor TObj.Done; begin end;\n"
         "procedure P; var Q: PObj; begin New(Q, Init); Dispose(Q, Done); end;",
         // The object's constructor allocates: it is called on a null instance; the destructor runs
         // on the target before the memory is released.
         "{(35 Q (173 TObj.Init (34 (33 (203 (35 .3 (27)) .3)) (34 .TObj)))) "
         "(173 @FreeMem (34 (173 TObj.Done (34 (174 Q)))))}",
         {}},
        {"type TR = record X: Integer; end; PR = ^TR; procedure P; var Q: PR; begin New(Q, Init); end;",
         "",
         {"E2601 Procedure NEW needs constructor identifier of 'TR', but undeclared identifier 'Init' found"}},
        {"type PI = ^Integer; procedure P; var Q: PI; begin New(Q, Init); end;",
         "",
         {"E2467 Record or object type required"}},
    };
    for (const MemoryCase& c : cases) {
        Compile(c.source);
        EXPECT_EQ(Messages(), c.messages) << c.source;
        if (*c.body) EXPECT_EQ(Body("P+"), c.body) << c.source;
    }
}

// A [Weak] interface is cleared without a release; a dynamic array's length of 0 finalises it, any
// other length is set by the intrinsic call.
TEST_F(ManagedValuesTest, WeakInterfacesAndDynamicArrayLengths) {
    std::vector<std::string> made;
    duringP = [&] {
        Symbol* weak = Own(symtabState.curUnit, "W");
        Symbol* strong = Own(symtabState.curUnit, "I");
        FetchSymAttr(weak)->flagsEx |= kSymExWeak;
        for (Symbol* s : {weak, strong})
            made.push_back(DumpFullTree(MakeInitializeValueNode(kFinalizeValue, TakeVarAddress(SymNode(s)), s->type,
                                                                nullptr, nullptr, nullptr, 0)));
        Symbol* d = Own(symtabState.curUnit, "D");
        made.push_back(DumpFullTree(SetDynArrayLength(SymNode(d), MakeIntConst(StdType(kStdInteger), 0))));
        made.push_back(DumpFullTree(SetDynArrayLength(SymNode(d), MakeIntConst(StdType(kStdInteger), 3))));
    };
    ASSERT_TRUE(Compile("type TA = array of Integer; var W, I: IInterface; D: TA; procedure P; begin end;"));
    EXPECT_THAT(Messages(), IsEmpty());
    ASSERT_EQ(made.size(), 4u);
    EXPECT_EQ(made[0], "(173 @IntfWeakClear (34 (33 W)))");
    EXPECT_EQ(made[1], "(173 @IntfClear (34 (33 I)))");
    EXPECT_EQ(made[2], "(173 @DynArrayClear (34 (33 D) (34 (29 @0 TA))))");
    EXPECT_EQ(made[3], "(172 SetLength (34 (33 D) (34 #3)))");
}

}  // namespace
