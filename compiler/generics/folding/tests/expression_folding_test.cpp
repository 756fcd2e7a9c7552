// The expression rules of body folding over trees as binding and instantiation leave them: type
// comparisons, addresses of dereferences and fields of constants.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "compile_fixture.h"
#include "compiler_library.h"
#include "constant_folding_of_bodies.h"
#include "decoding_fixture.h"
#include "generic_type_args.h"
#include "inline_expansion.h"
#include "statement_parser.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unit.h"

namespace {

// Builds small expression and statement trees by hand, runs them through CFOptExpr or CFOptStmt,
// and compares the BdDump text of the result with the expected one. A compiled unit U supplies the
// generic type and the integer variable the trees refer to, while ordinary types come from
// System's symbols or StdType. The last test feeds malformed trees to the folder and to
// ExpandInlineStmt instead, and checks the reported message. SetUp has to finish before a tree is
// made, because the helpers look symbols up in units that are already compiled.
class ExpressionFoldingTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        AddRuntimeUnits();
        Source("System", BdSystemSource());
        Source("U", "unit U; interface\ntype TG<T> = class end;\nvar Z: Integer;\nimplementation\nend.");
        unit = Compile("U");
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use unit
        // without checking it.
        ASSERT_NE(unit, nullptr);
    }
    // System's type symbol of that name.
    static Node* Type(const char* name) {
        Symbol* s = Own(FindCompiledUnit("System"), name);
        EXPECT_NE(s, nullptr) << name;
        return SymNode(s);
    }
    // The operand is the second one; the byte offset travels in ivalue, which is why the first is
    // passed as null.
    static Node* Field(TypeRecord* type, std::intptr_t offset, Node* operand) {
        Node* n = MakeOp(kNodeField, type, nullptr, operand);
        n->ivalue = offset;
        n->op2 = operand;
        return n;
    }
    UnitRecord* unit = nullptr;
};

TEST_F(ExpressionFoldingTest, ComparingConcreteTypeSymbolsFoldsAndAnOpenParameterStays) {
    Symbol* generic = nullptr;
    // Walks the 256 hash buckets and matches by prefix, since a generic's stored name can carry an
    // arity suffix after the declared name, and comparing with plain "TG" would then miss it.
    for (int h = 0; h < 256 && !generic; ++h)
        for (Symbol* s = unit->symTab[h]; s && !generic; s = s->hashNext)
            if (s->kind == kSymType && std::string(s->name).rfind("TG", 0) == 0) generic = s;
    ASSERT_NE(generic, nullptr);
    Symbol* param = GetGenericParamList(generic->type);
    ASSERT_NE(param, nullptr);
    TypeRecord* boolean = StdType(kStdBoolean);
    struct Case {
        const char* what;
        std::uint8_t kind;
        Node* a;
        Node* b;
        const char* folded;
    };
    // Kind 114 tests for equality and 115 for inequality, so the same pair of types gives #1 under
    // one and #0 under the other. A type symbol under a field node at offset 0 still counts as
    // that type. T has no concrete type yet, so its comparison must survive folding.
    const Case cases[] = {
        {"same, equal", 114, Type("Integer"), Type("Integer"), "(28 #1)"},
        {"same, unequal", 115, Type("Integer"), Type("Integer"), "(28 #0)"},
        {"different, equal", 114, Type("Integer"), Type("Boolean"), "(28 #0)"},
        {"different, unequal", 115, Type("Integer"), Type("Boolean"), "(28 #1)"},
        {"through a reinterpretation", 114, Field(NodeSym(Type("Integer"))->type, 0, Type("Integer")), Type("Integer"),
         "(28 #1)"},
        {"open parameter", 114, SymNode(param), Type("Integer"), "(114 T Integer)"},
    };
    for (const Case& c : cases) {
        Node* e = MakeOp(c.kind, boolean, c.a, c.b);
        EXPECT_EQ(BdDump(CFOptExpr(e)), c.folded) << c.what;
    }
}

TEST_F(ExpressionFoldingTest, TheAddressOfADereferenceIsThePointerAndFieldsOfConstantsAreTheirBytes) {
    Symbol* z = Own(unit, "Z");
    ASSERT_NE(z, nullptr);
    TypeRecord* integer = z->type;
    TypeRecord* pointer = StdType(kStdPointer);
    // Builds a new address node per call, so the cases do not share one that folding might
    // rewrite.
    auto address = [&] { return MakeOp(kNodeAddressOf, pointer, SymNode(z), nullptr); };
    // Reuses the field layout and changes just the kind; the offset starts at 0, and a case may
    // overwrite it.
    auto indir = [&](TypeRecord* type, Node* p) {
        Node* n = Field(type, 0, p);
        n->kind = kNodeIndir;
        return n;
    };
    struct Case {
        const char* what;
        Node* e;
        const char* folded;
    };
    // Stored as bytes 08 07 06 05 04 03 02 01, so the four bytes at offset 4 read as 0x01020304,
    // which is 16909060. In the word case below, the low half of 0x11223344 is 0x3344, or 13124.
    std::int64_t wide = 0x0102030405060708;
    const Case cases[] = {
        {"the variable itself", indir(integer, address()), "Z"},
        {"through a pointer-size reinterpretation", indir(integer, Field(pointer, 0, address())), "Z"},
        {"another type reinterprets it", indir(StdType(kStdCardinal), address()), "(29 +0 Z)"},
        {"a dereference at an offset stays",
         [&] {
             // With a nonzero offset the access no longer starts at Z, so dropping the address and
             // dereference pair would read the wrong place.
             Node* n = indir(integer, address());
             n->ivalue = 4;
             return n;
         }(),
         "(30 +4 (33 Z))"},
        // Little-endian bytes: the field at offset 1 of 0x11223344 is 0x33.
        {"a byte of an integer", Field(StdType(kStdByte), 1, MakeIntConst(integer, 0x11223344)), "(28 #51)"},
        {"the low word of an integer", Field(StdType(kStdWord), 0, MakeIntConst(integer, 0x11223344)), "(28 #13124)"},
        {"the high half of an Int64", Field(integer, 4, MakeLongConst(StdType(kStdInt64), wide)), "(28 #16909060)"},
        {"the same size at offset 0 is the constant", Field(integer, 0, MakeIntConst(integer, 5)), "(28 #5)"},
    };
    for (const Case& c : cases) EXPECT_EQ(BdDump(CFOptExpr(c.e)), c.folded) << c.what;
}

}  // namespace

namespace {

// An assignment through a same-size reinterpretation of an ordinal variable assigns the variable.
TEST_F(ExpressionFoldingTest, AnAssignmentThroughASameSizeReinterpretationAssignsTheVariable) {
    Symbol* z = Own(unit, "Z");
    ASSERT_NE(z, nullptr);
    struct Case {
        const char* what;
        TypeRecord* seenAs;
        const char* folded;
    };
    // At equal size the reinterpretation moves from the target to the value, leaving Z itself as
    // the target. A Byte covers one of Z's four bytes; moving it would turn a one-byte store into
    // a store of the whole variable, so the tree stays as built.
    const Case cases[] = {
        {"same size", StdType(kStdCardinal), "(35 Z (29 +0 (28 #5)))"},
        {"smaller", StdType(kStdByte), "(35 (29 +0 Z) (28 #5))"},
    };
    // The constant takes the type the target is seen as, so both sides of the assignment agree
    // before folding.
    for (const Case& c : cases) {
        Node* assignment = MakeStatement(kNodeAssignOrd, Field(c.seenAs, 0, SymNode(z)), MakeIntConst(c.seenAs, 5));
        EXPECT_EQ(BdDump(CFOptStmt(assignment)), c.folded) << c.what;
    }
}

}  // namespace

namespace {

// Nodes no expanded or folded body holds stop the compile instead of being walked past.
TEST_F(ExpressionFoldingTest, NodesNoExpandedBodyHoldsStopWithAnInternalError) {
    struct Case {
        const char* what;
        // A plain function pointer, which the lambdas convert to because they capture nothing. The
        // bad tree is built when the pointer is called, inside Protected and after the job has
        // started, not while the table is filled.
        void (*misuse)();
        const char* message;
    };
    // In the two cases of kind 172 the first operand is the integer 1 in pointer form, not the
    // address of a node, so it must not be followed.
    const Case cases[] = {
        {"folding a statement of an unexpected class", [] { CFOptStmt(MakeStatement(206, nullptr, nullptr)); },
         "F2084 Internal Error: I3706"},
        {"folding a condition wrapper as a value", [] { CFOptExpr(Nop(MakeBoolConst(1), 1)); },
         "F2084 Internal Error: I3702"},
        {"folding a standard routine that cannot stand as a statement",
         [] { CFOptStmt(MakeOp(172, VoidType(), reinterpret_cast<Node*>(std::uintptr_t{1}), nullptr)); },
         "F2084 Internal Error: I3705"},
        {"folding a call statement marked as a sequence",
         [] {
             Node* call = MakeOp(kNodeCall, VoidType(), nullptr, nullptr);
             call->nodeFlags = kNodeSequence;
             CFOptStmt(call);
         },
         "F2084 Internal Error: I3703"},
        {"expanding a statement of an unexpected class",
         [] { ExpandInlineStmt(NewExpandContext(nullptr), MakeStatement(206, nullptr, nullptr)); },
         "F2084 Internal Error: I3624"},
        {"expanding a standard routine that cannot stand as a statement",
         [] {
             ExpandInlineStmt(NewExpandContext(nullptr),
                              MakeOp(172, VoidType(), reinterpret_cast<Node*>(std::uintptr_t{1}), nullptr));
         },
         "F2084 Internal Error: I3622"},
    };
    for (const Case& c : cases) {
        // Each misuse as a job of its own: a fatal error ends the reporting of its job.
        StartCompileJob();
        // Emptied for each case so that the last message belongs to this misuse; the emptiness
        // check below must come before back(), which is undefined on an empty container.
        host.messages.clear();
        EXPECT_NE(Protected(c.misuse), 0) << c.what;
        ASSERT_FALSE(host.messages.empty()) << c.what;
        EXPECT_EQ(host.messages.back().text, c.message) << c.what;
    }
}

}  // namespace
