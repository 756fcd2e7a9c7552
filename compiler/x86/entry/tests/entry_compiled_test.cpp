// Through a whole compile: routines of the conventions that pass records on the stack by value
// take a record of 1100 bytes where it arrived, whatever else their entry brings home.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "compiled_bodies_fixture.h"

namespace {

using namespace compiled_bodies;

class EntryCompiledTest : public CompiledBodiesTest {};

std::string Hex(const Bytes& b) {
    std::string s;
    char buf[4];
    for (std::uint8_t x : b) {
        std::snprintf(buf, sizeof buf, s.empty() ? "%02X" : " %02X", x);
        s += buf;
    }
    return s;
}

TEST_F(EntryCompiledTest, ALargeRecordByValueStaysWhereItArrived) {
    const struct {
        const char* declarations;
        std::uint32_t paramBytes;  // of Take's frame
    } rows[] = {
        {"function Take(R: TBig; X: Integer): Integer; cdecl; begin Result := R.B[X] + X; end;", 1104},
        {"function Take(R: TBig): Int64; cdecl; begin Result := R.B[2]; end;", 1100},
        {"function Take(R: TBig): TBig; cdecl; begin Result.B[0] := R.B[1099]; end;", 1104},
        {"function Take(X: Integer; R: TBig): Integer; stdcall; begin Result := R.B[X]; end;", 1104},
        {"function Take(R: TBig; const A: array of Integer): Integer; cdecl; begin Result := R.B[3] + A[0]; end;",
         1108},
        {"type TC = class function Take(R: TBig): Integer; cdecl; end;\n"
         "function TC.Take(R: TBig): Integer; begin Result := R.B[1]; end;",
         1104},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.declarations);
        Source("E", std::string("unit E; interface implementation\n"
                                "type TBig = record B: array[0..1099] of Byte; end;\n") +
                        row.declarations + "\nend.");
        UnitRecord* unit = Compile("E");
        ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
        EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
        auto body = bodies.begin();
        while (body != bodies.end() && body->first.find("Take") == std::string::npos) ++body;
        ASSERT_NE(body, bodies.end());
        EXPECT_EQ(body->second.frameParamBytes, row.paramBytes);
        // No copy of the record: it is read where the caller put it.
        EXPECT_EQ(Hex(body->second.code).find("F3 A5"), std::string::npos) << Hex(body->second.code);
        ReleaseCompiledUnits();
        host.messages.clear();
        bodies.clear();
    }
}

}  // namespace
