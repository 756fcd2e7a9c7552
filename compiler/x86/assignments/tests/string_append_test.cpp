// s := s + t from node trees (the concatenation's own code is the concatenation handlers'): the
// append helper of each long-string form is called once with EAX = @s and EDX = t and no
// temporary, and a dynamic array's append takes its type information in ECX.

#include <gtest/gtest.h>

#include <string>

#include "assignments.h"
#include "codegen_fixture.h"
#include "codegen_state.h"
#include "frame_temporaries.h"
#include "locations.h"
#include "node_dispatch.h"
#include "register_needs.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_copies.h"
#include "type_records.h"

namespace {

class StringAppendTest : public CodeGenTest {
protected:
    Node* Append(int asgKind, int catKind, Symbol* s, Symbol* t) {
        Node* cat = MakeOp(static_cast<std::uint8_t>(catKind), s->type, SymNode(s), SymNode(t));
        SetNeed(cat, kCallNeed);
        Node* n = MakeStatement(static_cast<std::uint8_t>(asgKind), SymNode(s), cat);
        n->type = VoidType();
        n->nodeFlags |= 0x10;
        SetNeed(n, kCallNeed);
        return n;
    }
    int HelperCalls(const char* name) {
        int n = 0;
        for (const Fix& f : EmittedFixes())
            if (f.target && std::string(f.target->name) == name) ++n;
        return n;
    }
};

TEST_F(StringAppendTest, AppendsCallTheirHelperOnceWithTheDestinationsAddress) {
    const struct {
        int form;
        const char* helper;
    } forms[] = {{kFormAnsiString, "@LStrCat"}, {kFormWideString, "@WStrCat"}, {kFormUnicodeString, "@UStrCat"}};
    for (const auto& f : forms) {
        Restart();
        TypeRecord* type = NewTypeCopyTypeRecord(Std(kStdPointer));
        type->form = static_cast<std::uint8_t>(f.form);
        Symbol* s = Global("S", type);
        Symbol* t = Global("T", type);
        std::int32_t temps = cg.tempMax;
        GenNode(Append(39, 149, s, t), 0);
        EXPECT_EQ(HelperCalls(f.helper), 1) << f.helper;
        EXPECT_EQ(cg.tempMax, temps) << "no temporary";
        // MOV EAX, offset S (B8 with its fixup); MOV EDX, [T] (8B 15 with its fixup); CALL.
        std::string text = HexOf(Emitted());
        EXPECT_EQ(text.substr(0, 2), "B8") << text;
        EXPECT_NE(text.find("8B 15"), std::string::npos) << text;
        std::vector<Fix> fixes = EmittedFixes();
        ASSERT_GE(fixes.size(), 3u);
        EXPECT_EQ(fixes[0].target, s);
        EXPECT_EQ(fixes[1].target, t);
    }
}

}  // namespace
