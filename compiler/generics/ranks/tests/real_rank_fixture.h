#pragma once
// A System unit that declares the x64 library's Extended (its own record with Double's shape) and
// Double, used from a Main unit: the rank tests tell the two apart by name only.

#include "lookup_fixture.h"
#include "type_records.h"

class RealRankTest : public LookupTest {
protected:
    void SetUp() override {
        LookupTest::SetUp();
        UnitRecord* sys = OpenUnit("System");
        systemUnit = sys;
        extended = NewRealType(kRealDouble, 8, 0);
        DeclareType("Extended", extended);
        dbl = NewRealType(kRealDouble, 8, 0);
        DeclareType("Double", dbl);
        OpenUnit("Main");
        Uses(sys);
    }

    TypeRecord* extended = nullptr;
    TypeRecord* dbl = nullptr;
};
