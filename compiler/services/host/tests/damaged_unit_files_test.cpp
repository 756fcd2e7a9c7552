// A damaged unit file is a bad unit format. A program that uses a unit whose file (its source gone)
// is damaged where the compiler would follow a missing type gets "F2048 Bad unit format" naming the
// file, never a crash; with the source still there the unit is compiled again instead.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "memory.h"
#include "name_hash.h"
#include "started_library_fixture.h"
#include "symbol.h"
#include "symbol_lookup.h"
#include "type_records.h"
#include "unit_image.h"
#include "unit_symbols.h"

namespace {

using Reached = std::function<bool(UnitRecord*)>;

class DamagedUnitFilesTest : public StartedLibraryTest {
protected:
    // U's file as the compiler writes it when P is compiled from the sources.
    std::string CompiledUnitFile(const char* unit, const char* program) {
        UnitFile("U", unit);
        Source("P", program);
        EXPECT_EQ(CompileP(), std::vector<std::string>{});
        auto it = host.files.find("C:\\src\\U.xqu");
        return it == host.files.end() ? std::string() : it->second;
    }

    // The file with one one-byte integer made 0 (a reference to nothing, where it is one) such that
    // the unit, read as the compiler reads what it made itself, is damaged as the test wants.
    static std::string DamagedWhere(const std::string& good, const Reached& reached) {
        for (std::size_t at = 16; at < good.size(); ++at) {
            if (good[at] & 1 || good[at] == 0) continue;
            std::string bad = good;
            bad[at] = 0;
            UnitRecord* unit = nullptr;
            Protected([&] {
                unit = RdUnit(reinterpret_cast<const std::uint8_t*>(bad.data()), static_cast<std::int32_t>(bad.size()));
            });
            bool hit = unit && reached(unit);
            if (unit) HZDispose(unit->zone);
            if (hit) return bad;
        }
        return {};
    }

    static Symbol* Own(UnitRecord* unit, const char* name) {
        return SymLookupScope(unit->symTab, HashName(name), name);
    }
    static Symbol* Member(const TypeRecord* type, const char* name) {
        for (Symbol* m = type ? type->st.members : nullptr; m; m = m->next)
            if (std::string(m->name) == name) return m;
        return nullptr;
    }
};

struct DamageCase {
    const char* what;  // where the compiler followed the missing type
    const char* unit;
    const char* program;
    Reached reached;
    Reached further;  // when one byte is not enough: the damage after a second one
};

// This compiler's own version, platform and architecture, as the message names them.
std::string BadFormat() {
    std::uint32_t own = CurrentUnitMagic();
    std::string target = std::string("32.0, ") + CompilerPlatform(own) + "(" + CompilerArchitecture(own) + ")";
    return "P.pas 2:6 F2048 Bad unit format: 'C:\\src\\U.xqu' - Expected version: " + target +
           " Found version: " + target;
}

TEST_F(DamagedUnitFilesTest, AMissingTypeIsABadUnitFormatNeverACrash) {
    const DamageCase cases[] = {
        {"the type of a parameter, checked against the argument (assignment compatibility)",
         "unit U;\ninterface\nprocedure F(X: Integer);\nimplementation\nprocedure F(X: Integer);\nbegin\nend;\nend.\n",
         "program P;\nuses U;\nbegin\n  F(1);\nend.\n",
         [](UnitRecord* u) {
             Symbol* f = Own(u, "F");
             Symbol* x = f && f->type && f->type->form == kFormProcedure ? f->type->proc.params : nullptr;
             return x && std::string(x->name) == "X" && !x->type;
         },
         nullptr},
        {"the element type of an array, indexed (index expressions)",
         "unit U;\ninterface\ntype TArr = array[1..3] of Integer;\nvar V: TArr;\nimplementation\nend.\n",
         "program P;\nuses U;\nbegin\n  V[1] := 2;\nend.\n",
         [](UnitRecord* u) {
             Symbol* v = Own(u, "V");
             return v && v->type && v->type->form == kFormArray && !v->type->arr.elementType;
         },
         nullptr},
        {"the type of a field of a generic record, laid out for an instance (instance layout)",
         "unit U;\ninterface\ntype TBox<T> = record\n  Value: T;\n  Count: Integer;\nend;\nimplementation\nend.\n",
         "program P;\nuses U;\nvar B: TBox<Byte>;\nbegin\n  B.Count := 1;\nend.\n",
         [](UnitRecord* u) {
             Symbol* box = Own(u, "TBox`1");
             Symbol* count = box ? Member(box->type, "Count") : nullptr;
             return count && !count->type;
         },
         nullptr},
        {"the generic type of an instance of the unit, instantiated (type instantiation)",
         "unit U;\ninterface\ntype TBox<T> = record\n  Value: T;\nend;\nvar B: TBox<Integer>;\nimplementation\nend.\n",
         "program P;\nuses U;\nbegin\n  B.Value := 1;\nend.\n",
         [](UnitRecord* u) {
             Symbol* b = Own(u, "B");
             return b && b->type && b->type->form == kFormInstantiated && !b->type->gen.genericType;
         },
         [](UnitRecord* u) {
             Symbol* b = Own(u, "B");
             return b && b->type && b->type->form == kFormInstantiated && !b->type->gen.genericType &&
                    !b->type->inst.resolved;
         }},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string good = CompiledUnitFile(c.unit, c.program);
        ASSERT_FALSE(good.empty());
        std::string bad = DamagedWhere(good, c.reached);
        if (c.further && !bad.empty()) bad = DamagedWhere(bad, c.further);
        ASSERT_FALSE(bad.empty()) << "no damage of a byte or two leaves the type out";

        // Its source gone, the unit comes from the damaged file alone.
        Restart();
        DropUnitSource("U");
        host.Add("C:\\src\\U.xqu", bad, 0x5C000000);
        EXPECT_EQ(CompileP(), std::vector<std::string>{BadFormat()});

        // With the source there, the unit is compiled again and the program compiles.
        Restart();
        UnitFile("U", c.unit);
        host.Add("C:\\src\\U.xqu", bad, 0x5C000000);
        EXPECT_EQ(CompileP(), std::vector<std::string>{});
        EXPECT_TRUE(Progress(3, "U.pas")) << "U compiled again";
        Restart();
    }
}

}  // namespace
