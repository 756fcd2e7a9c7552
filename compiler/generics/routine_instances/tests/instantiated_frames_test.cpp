// The frame of a routine generated from a generic body: parameter flags around the allocator and
// the 2 GB limit on its locals.

#include "instantiated_frames.h"

#include <string>
#include <vector>

#include "generic_fixture.h"

#include "block_services.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"

namespace {

std::vector<std::uint8_t> flagsSeenByAllocator;
Symbol* firstOfScope = nullptr;

class InstantiatedFramesTest : public GenericTest {
protected:
    void SetUp() override {
        GenericTest::SetUp();
        savedServices = blockServices;
        savedScope = symtabState.curScope;
        flagsSeenByAllocator.clear();
        blockServices.allocParms = [](Scope*) {
            for (Symbol* s = firstOfScope; s; s = s->next) flagsSeenByAllocator.push_back(s->flags);
        };
        routine = NewSymbol(kSymProc, NewProcedureType(), "FillBuffer");
        scope = Scope{};
        scope.owner = routine;
        symtabState.curScope = &scope;
    }
    void TearDown() override {
        symtabState.curScope = savedScope;
        blockServices = savedServices;
        GenericTest::TearDown();
    }
    // A symbol list of locals of the given sizes after one parameter.
    Symbol* Frame(std::initializer_list<std::int32_t> sizes) {
        Symbol* param = NewSymbol(kSymValParam, foo, "A");
        Symbol** tail = &param->next;
        for (std::int32_t size : sizes) {
            TypeRecord* t = NewArrayType(NewIndexType(StdType(kStdInteger), 0, 0), StdType(kStdByte), 1);
            t->size = size;
            *tail = NewSymbol(kSymVar, t, "L");
            tail = &(*tail)->next;
        }
        firstOfScope = param;
        return param;
    }
    int Reports() const {
        int n = 0;
        for (const auto& m : host.messages)
            if (m.text.find("E2615 Stack frame too large: exceeds 2 GB in ") != std::string::npos &&
                m.text.find("FillBuffer") != std::string::npos)
                ++n;
        return n;
    }

    BlockServices savedServices{};
    Scope* savedScope = nullptr;
    Scope scope{};
    Symbol* routine = nullptr;
};

TEST_F(InstantiatedFramesTest, LocalsOverTwoGigabytesAreReportedOnce) {
    struct Case {
        const char* what;
        std::initializer_list<std::int32_t> sizes;
        int reports;
    } cases[] = {
        {"exactly the limit", {0x40000000, 0x3FFFFFFF}, 0},
        {"one byte over", {0x40000000, 0x40000000}, 1},
        {"over, and over again with more locals", {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF}, 1},
        {"one local at the limit", {0x7FFFFFFF}, 0},
        {"no locals", {}, 0},
    };
    for (const Case& c : cases) {
        host.messages.clear();
        GenericAllocParms(Frame(c.sizes));
        EXPECT_EQ(Reports(), c.reports) << c.what;
    }
}

TEST_F(InstantiatedFramesTest, TheAllocatorSeesParametersUnusedAndTheReferencedBitComesBack) {
    Symbol* first = Frame({4});
    first->flags = kSymFlagUsed | kSymFlagReferenced | kSymFlagValueValid;
    first->next->flags = kSymFlagUsed | kSymFlagReferenced;
    GenericAllocParms(first);
    ASSERT_EQ(flagsSeenByAllocator.size(), 2u);
    EXPECT_EQ(flagsSeenByAllocator[0], kSymFlagValueValid);
    // A local keeps its flags.
    EXPECT_EQ(flagsSeenByAllocator[1], kSymFlagUsed | kSymFlagReferenced);
    EXPECT_EQ(first->flags, kSymFlagReferenced | kSymFlagValueValid);
    EXPECT_EQ(first->next->flags, kSymFlagUsed | kSymFlagReferenced);
    // A parameter the body did not reference stays unreferenced.
    Symbol* second = Frame({4});
    second->flags = kSymFlagUsed;
    GenericAllocParms(second);
    EXPECT_EQ(second->flags, 0);
}

}  // namespace
