// The type rewrite of anonymous-method bodies in generic routines over types made by hand: the
// memo of the parent's replacements (routine parameter -> record parameter) is followed through
// pointers and arrays, every rewritten type is made once, and nodes and symbols take the result.

#include <gtest/gtest.h>

#include "anonymous_type_rewrite.h"
#include "expression_fixture.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

class AnonymousTypeRewriteTest : public ExpressionTest {
protected:
    TypeRecord* Param(const char* name) {
        Symbol* s = NewSymbol(kSymType, nullptr, name);
        TypeRecord* t = NewGenericParamType(s, nullptr, nullptr);
        s->type = t;
        return t;
    }
};

TEST_F(AnonymousTypeRewriteTest, TypesOverTheRoutinesParameterAreRemadeOverTheRecordsOnce) {
    TypeRecord* routineParam = Param("T");
    TypeRecord* recordParam = Param("T");
    TypeReplaceList* memo = nullptr;
    EnterTypeReplaceList(&memo, routineParam, recordParam);

    TypeRecord* pointer = NewPointerType(routineParam, nullptr);
    TypeRecord* array = NewOpenArray2(routineParam, NewOpenIndexType());
    TypeRecord* plain = StdType(kStdInteger);

    TypeRecord* newPointer = AmTypeRewriteType(&memo, pointer);
    ASSERT_NE(newPointer, pointer);
    ASSERT_EQ(newPointer->form, kFormPointer);
    EXPECT_EQ(newPointer->ptr.baseType, recordParam);
    // A type met again takes the remembered result.
    EXPECT_EQ(AmTypeRewriteType(&memo, pointer), newPointer);

    TypeRecord* newArray = AmTypeRewriteType(&memo, array);
    ASSERT_NE(newArray, array);
    EXPECT_EQ(newArray->arr.elementType, recordParam);
    EXPECT_EQ(AmTypeRewriteType(&memo, array), newArray);

    // Types that do not mention the parameter stay.
    EXPECT_EQ(AmTypeRewriteType(&memo, plain), plain);
    EXPECT_EQ(AmTypeRewriteType(&memo, NewPointerType(plain, nullptr))->ptr.baseType, plain);

    // A tree node is retyped in place; a variable symbol takes the new type.
    Node* node = MakeOp(kNodeAddressOf, pointer, SymNode(Var("M", routineParam)), nullptr);
    EXPECT_EQ(AmTypeRewriteNode(&memo, node), node);
    EXPECT_EQ(node->type, newPointer);
    Symbol* local = Var("L", routineParam);
    EXPECT_EQ(AmTypeRewriteNode(&memo, SymNode(local)), SymNode(local));
    EXPECT_EQ(local->type, recordParam);
    // A type symbol of the parameter becomes the record parameter's symbol.
    EXPECT_EQ(AmTypeRewriteSym(&memo, routineParam->typeSym), recordParam->typeSym);
}

}  // namespace
