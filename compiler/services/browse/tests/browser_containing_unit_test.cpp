// The unit owning a pointer: a unit's own symbols, an import entry's home, and the internal
// error for pointers no accepted unit owns.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser_containing_unit.h"
#include "diagnostics.h"
#include "job_fixture.h"
#include "memory.h"
#include "symbol.h"
#include "unit.h"
#include "unit_list.h"

namespace {

class BrowserContainingUnitTest : public CompileJobsTest {
protected:
    void SetUp() override {
        CompileJobsTest::SetUp();
        CompileResult result{};
        CompilerCompileCmdLine(kOptions, "P", &result, 0);
        EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
        Forget();
    }
    // The unit found under a trap, or null with the error's text.
    UnitRecord* Owner(const void* p, std::string* error) {
        struct Call {
            const void* p;
            UnitRecord* unit;
        } call{p, nullptr};
        Forget();
        ClearMultipleMessageSupressionCache();  // each case reports its own error
        int trapped = UnwindProtect(
            [](void* arg) {
                auto* c = static_cast<Call*>(arg);
                c->unit = BrowserContainingUnit(c->p);
                return 0;
            },
            &call);
        *error = trapped && !host.messages.empty() ? host.messages.back().text : "";
        return trapped ? nullptr : call.unit;
    }
};

TEST_F(BrowserContainingUnitTest, AZoneNamesItsUnitAndOtherPointersAreInternalErrors) {
    UnitRecord* a = UnitFindByAlias("A");
    UnitRecord* p = UnitFindByAlias("P");
    ASSERT_TRUE(a && p);
    std::string error;
    EXPECT_EQ(Owner(Own(a, "Go"), &error), a);
    EXPECT_EQ(Owner(a->unitSym, &error), a);
    EXPECT_EQ(Owner(p->unitSym, &error), p);

    // An import entry lies in the importing unit; its home is the unit of what it stands for.
    Symbol* imported = nullptr;
    for (Symbol* entry = p->unitSyms; entry && !imported; entry = entry->next)
        if (std::string(entry->name) == "A")
            for (Symbol* s = entry->symLink; s; s = s->next)
                if (std::string(s->name) == "Go") imported = s;
    ASSERT_NE(imported, nullptr);
    ASSERT_TRUE(imported->level & 0x80);
    EXPECT_EQ(Owner(imported, &error), p);
    EXPECT_EQ(HomeUnitOfSymbol(imported), a);

    std::vector<std::uint64_t> outside(8);
    struct Case {
        const char* what;
        const void* pointer;
        const char* error;
    };
    const Case cases[] = {
        {"outside every zone", outside.data(), "F2084 Internal Error: BR1"},
        {"the general heap", HeapZAlloc(16), "F2084 Internal Error: BR1"},
        {"null", nullptr, "F2084 Internal Error: BR1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Owner(c.pointer, &error), nullptr) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
    // A zone whose owner fails the unit check.
    const std::uint32_t magic = a->magic;
    a->magic ^= 0x1;
    EXPECT_EQ(Owner(Own(a, "Go"), &error), nullptr);
    EXPECT_EQ(error, "F2084 Internal Error: BR2");
    a->magic = magic;
}

}  // namespace
