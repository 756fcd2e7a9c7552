// A package's information getter and entries in position-independent code: EBX saved, made the
// global offset table's address and the table's address formed from it, restored before the
// return; the stack adjustment back where it was.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen_state.h"
#include "options.h"
#include "stubs.h"
#include "stubs_fixture.h"

namespace position_independent_stubs {

TEST_F(StubsTest, PositionIndependentPackageRoutinesSaveEbxAroundTheTable) {
    compOptions.codeFlags |= kCodePositionIndependent;
    Symbol* table = Global("PackageInfo", Std(kStdInteger));
    const struct {
        const char* what;
        const char* stub;
        std::function<void(Symbol*)> make;
        const char* code;
        std::vector<std::pair<std::int32_t, std::string>> fixups;  // offset and target
    } cases[] = {
        {"the getter",
         "@GetPackageInfoTable",
         [&](Symbol* s) { x86::GenGetPackageInfoTable(s, table); },
         // PUSH EBX; CALL @GetCallerEIP; ADD EBX, GOT; LEA EAX, [EBX + table]; POP EBX; RET.
         "53 E8 00 00 00 00 81 C3 06 00 00 00 8D 83 00 00 00 00 5B C3",
         {{2, "@GetCallerEIP"}, {8, "_GLOBAL_OFFSET_TABLE_"}, {14, "PackageInfo"}}},
        {"the load entry",
         "@PackageLoad",
         [&](Symbol* s) { x86::GenDynaPackageEntry(s, table); },
         "53 E8 00 00 00 00 81 C3 06 00 00 00 8D 83 00 00 00 00 E8 00 00 00 00 5B C3",
         {{2, "@GetCallerEIP"}, {8, "_GLOBAL_OFFSET_TABLE_"}, {14, "PackageInfo"}, {19, "@PackageLoad"}}},
    };
    for (const auto& c : cases) {
        std::int32_t adjust = cg.stackAdjust;
        Block b = Made([&] { c.make(Stub(c.stub)); });
        EXPECT_EQ(HexOf(b.bytes), c.code) << c.what;
        std::vector<std::pair<std::int32_t, std::string>> fixups;
        for (const Fix& f : b.fixups)
            if (f.kind > 2) fixups.push_back({f.offset, f.target->name});
        EXPECT_EQ(fixups, c.fixups) << c.what;
        EXPECT_EQ(cg.stackAdjust, adjust) << c.what;
    }
    compOptions.codeFlags &= static_cast<std::uint8_t>(~kCodePositionIndependent);
}

}  // namespace position_independent_stubs
