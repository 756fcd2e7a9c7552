// An assignment of a type parameter's value from node trees: with the type made concrete it gets
// the code of that type's own assignment (the helper of a long string, the x87 store of a real,
// the pieces of a record, the register pair of an Int64, the move of an ordinal).

#include <gtest/gtest.h>

#include "assignments.h"
#include "codegen_fixture.h"
#include "codegen_state.h"
#include "locations.h"
#include "node_dispatch.h"
#include "register_needs.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_copies.h"
#include "type_records.h"

namespace {

class GenericAssignmentTest : public CodeGenTest {
protected:
    struct Code {
        std::string bytes;
        std::vector<Symbol*> targets;
    };
    Code Generate(int kind, Symbol* d, Symbol* s) {
        Restart();
        Node* n = MakeStatement(static_cast<std::uint8_t>(kind), SymNode(d), SymNode(s));
        n->type = VoidType();
        n->nodeFlags |= 0x10;  // the statement start is the test's
        SetNeed(n, kCallNeed);
        GenNode(n, 0);
        Code c{HexOf(Emitted()), {}};
        for (const Fix& f : EmittedFixes()) c.targets.push_back(f.target);
        return c;
    }
};

TEST_F(GenericAssignmentTest, TakesTheCodeOfTheConcreteTypesAssignment) {
    TypeRecord* ustring = NewTypeCopyTypeRecord(Std(kStdPointer));
    ustring->form = kFormUnicodeString;
    TypeRecord* record = NewTypeCopyTypeRecord(Std(kStdPointer));
    record->form = kFormRecord;
    record->size = 12;
    const struct {
        const char* what;
        TypeRecord* type;
        int kind;  // the concrete type's own assignment
    } rows[] = {
        {"Integer", Std(kStdInteger), kNodeAssignOrd},
        {"Extended", Std(kStdExtended), 36},
        {"UnicodeString", ustring, 39},
        {"record", record, 38},
        {"Int64", Std(kStdInt64), 69},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Symbol* d = Global("D", row.type);
        Symbol* s = Global("S", row.type);
        Code own = Generate(row.kind, d, s);
        Code generic = Generate(kNodeGenericAssign, d, s);
        ASSERT_FALSE(own.bytes.empty());
        EXPECT_EQ(generic.bytes, own.bytes);
        EXPECT_EQ(generic.targets, own.targets);
    }
}

}  // namespace
