// A damaged unit file is a bad unit format. A program that uses a unit whose file (its source gone)
// is damaged where the compiler would follow a missing type gets "F2048 Bad unit format" naming the
// file, never a crash; with the source still there the unit is compiled again instead. Undamaged,
// the file alone serves the program.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "attributes.h"
#include "memory.h"
#include "method_binding_kinds.h"
#include "name_hash.h"
#include "routine_flags.h"
#include "started_library_fixture.h"
#include "symbol.h"
#include "symbol_lookup.h"
#include "type_records.h"
#include "unit_image.h"
#include "unit_symbols.h"

namespace {

using Reached = std::function<bool(UnitRecord*)>;

struct DamageCase {
    const char* what;  // where the compiler followed the missing type
    const char* unit;
    const char* program;
    Reached reached;
    Reached further;  // when one byte is not enough: the damage after a second one
    // Or the damage is a one-byte integer made another: its place is the one where 0 does this
    // (and this many bytes on).
    Reached locate = nullptr;
    int shift = 0;
};

// This compiler's own version, platform and architecture, as the message names them.
std::string BadFormat() {
    std::uint32_t own = CurrentUnitMagic();
    std::string target = std::string("32.0, ") + CompilerPlatform(own) + "(" + CompilerArchitecture(own) + ")";
    return "P.pas 2:6 F2048 Bad unit format: 'C:\\src\\U.xqu' - Expected version: " + target +
           " Found version: " + target;
}

// System with the base its helpers need.
constexpr char kHelpersSystem[] =
    "unit System; interface type TObject = class end; IInterface = interface end; "
    "TClassHelperBase = class(TObject) end; " QX_TEST_HELPER_DECLARATIONS "implementation " QX_TEST_HELPER_BODIES
    "end.";

class DamagedUnitFilesTest : public StartedLibraryTest {
protected:
    const char* SystemSource() const override { return kHelpersSystem; }

    // U's file as the compiler writes it when P is compiled from the sources.
    std::string CompiledUnitFile(const char* unit, const char* program) {
        UnitFile("U", unit);
        Source("P", program);
        EXPECT_EQ(CompileP(), std::vector<std::string>{});
        auto it = host.files.find("C:\\src\\U.xqu");
        return it == host.files.end() ? std::string() : it->second;
    }

    // The unit of the image, read as the compiler reads what it made itself, damaged as wanted. The
    // owners of generic parameters are not restored: that step follows references that the damage
    // may have made to entries of any kind.
    static bool Reaches(const std::string& image, const Reached& reached) {
        UnitRecord* unit = nullptr;
        auto restore = unitImageServices.restoreGenericParamOwners;
        unitImageServices.restoreGenericParamOwners = nullptr;
        Protected([&] {
            unit = RdUnit(reinterpret_cast<const std::uint8_t*>(image.data()), static_cast<std::int32_t>(image.size()));
        });
        unitImageServices.restoreGenericParamOwners = restore;
        bool hit = unit && reached(unit);
        if (unit) HZDispose(unit->zone);
        return hit;
    }

    // The first place where one one-byte integer made 0 (a reference to nothing, where it is one)
    // damages the unit as wanted.
    static std::size_t ZeroedAt(const std::string& good, const Reached& reached) {
        for (std::size_t at = 16; at < good.size(); ++at) {
            if (good[at] & 1 || good[at] == 0) continue;
            std::string bad = good;
            bad[at] = 0;
            if (Reaches(bad, reached)) return at;
        }
        return std::string::npos;
    }
    static std::string DamagedWhere(const std::string& good, const Reached& reached) {
        std::size_t at = ZeroedAt(good, reached);
        if (at == std::string::npos) return {};
        std::string bad = good;
        bad[at] = 0;
        return bad;
    }
    // The one-byte integer at the place made another one (a reference to another entry, a flag set)
    // that damages the unit as wanted. Only a place found first is tried: any value anywhere could
    // damage the image where the compiler, trusting what it made itself, does not look.
    static std::string ChangedAt(const std::string& good, std::size_t at, const Reached& reached) {
        if (at >= good.size() || good[at] & 1) return {};
        for (int value = 0; value < 256; value += 2) {
            std::string bad = good;
            bad[at] = static_cast<char>(value);
            if (Reaches(bad, reached)) return bad;
        }
        return {};
    }

    // Each case: its file refused, its source gone; compiled again, its source there.
    template <std::size_t N>
    void ExpectRefused(const DamageCase (&cases)[N]) {
        for (const DamageCase& c : cases) {
            SCOPED_TRACE(c.what);
            std::string good = CompiledUnitFile(c.unit, c.program);
            ASSERT_FALSE(good.empty());

            // Undamaged, the file alone serves the program.
            Restart();
            DropUnitSource("U");
            host.Add("C:\\src\\U.xqu", good, 0x5C000000);
            EXPECT_EQ(CompileP(), std::vector<std::string>{});
            Restart();

            std::string bad;
            if (c.locate) {
                std::size_t at = ZeroedAt(good, c.locate);
                if (at != std::string::npos) bad = ChangedAt(good, at + c.shift, c.reached);
            } else {
                bad = DamagedWhere(good, c.reached);
                if (c.further && !bad.empty()) bad = DamagedWhere(bad, c.further);
            }
            ASSERT_FALSE(bad.empty()) << "no damage of a byte or two damages the unit as the case wants";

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

    static Symbol* Own(UnitRecord* unit, const char* name) {
        return SymLookupScope(unit->symTab, HashName(name), name);
    }
    // A member of a type of a form with members (a damaged image may give the name another form).
    static Symbol* Member(const TypeRecord* type, const char* name) {
        if (!type || (type->form != kFormClass && type->form != kFormRecord && type->form != kFormHelper))
            return nullptr;
        for (Symbol* m = type->st.members; m; m = m->next)
            if (std::string(m->name) == name) return m;
        return nullptr;
    }
};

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
        {"the base of an enumeration, compared in a set operation (type compatibility)",
         "unit U;\ninterface\ntype\n  TColor = (Red, Green, Blue);\n  TColors = set of TColor;\nvar C: TColors;\n"
         "implementation\nend.\n",
         "program P;\nuses U;\nbegin\n  C := C + [Green];\nend.\n",
         [](UnitRecord* u) {
             Symbol* color = Own(u, "TColor");
             const TypeRecord* t = color ? color->type : nullptr;
             return t && t->form == kFormEnum && !t->ord.baseType;
         },
         nullptr},
    };
    ExpectRefused(cases);
}

// A reference of the right kind that leads where the compiler cannot go: each is refused where the
// image is checked, and the compiler, had it taken it, would misbehave as named.
TEST_F(DamagedUnitFilesTest, AReferenceToAnEntryOfTheWrongFormIsABadUnitFormat) {
    const DamageCase cases[] = {
        {"a constructor whose routine names an interface as its owner (the import of a method: internal "
         "error SY7396)",
         "unit U;\ninterface\ntype\n  IShape = interface\n    function Area: Integer;\n  end;\n"
         "  TThing = class\n    constructor Create;\n  end;\nimplementation\n"
         "constructor TThing.Create;\nbegin\nend;\nend.\n",
         "program P;\nuses U;\nvar T: TThing;\nbegin\n  T := TThing.Create;\nend.\n",
         [](UnitRecord* u) {
             Symbol* thing = Own(u, "TThing");
             Symbol* create = thing ? Member(thing->type, "Create") : nullptr;
             const TypeRecord* t = create ? create->type : nullptr;
             return t && t->form == kFormProcedure && t->outerType && t->outerType->form == kFormInterface;
         },
         nullptr,
         [](UnitRecord* u) {
             Symbol* thing = Own(u, "TThing");
             Symbol* create = thing ? Member(thing->type, "Create") : nullptr;
             const TypeRecord* t = create ? create->type : nullptr;
             return t && t->form == kFormProcedure && !t->outerType;
         }},
        {"a class variable whose storage is another entry (imported as its storage: internal error SY1209, or a "
         "wrong message)",
         "unit U;\ninterface\ntype\n  TThing = class\n    class var Made: Integer;\n  end;\n"
         "implementation\nend.\n",
         "program P;\nuses U;\nbegin\n  TThing.Made := 1;\nend.\n",
         [](UnitRecord* u) {
             Symbol* thing = Own(u, "TThing");
             Symbol* made = thing ? Member(thing->type, "Made") : nullptr;
             const auto* storage =
                 made ? reinterpret_cast<const Symbol*>(static_cast<std::uintptr_t>(made->value)) : nullptr;
             return storage && storage->kind != kSymClassVarStorage;
         },
         nullptr,
         [](UnitRecord* u) {
             Symbol* thing = Own(u, "TThing");
             Symbol* made = thing ? Member(thing->type, "Made") : nullptr;
             return made && made->kind == kSymClassVar && !made->value;
         }},
        {"a helper's method made virtual without the interface the helper's virtual methods make (the helper "
         "call: internal error E1463)",
         "unit U;\ninterface\ntype\n  TThing = record\n    A: Integer;\n  end;\n  THelp = record helper for TThing\n"
         "    function Twice: Integer;\n  end;\nimplementation\nfunction THelp.Twice: Integer;\nbegin\n"
         "  Result := 2;\nend;\nend.\n",
         "program P;\nuses U;\nvar T: TThing; I: Integer;\nbegin\n  I := T.Twice;\nend.\n",
         [](UnitRecord* u) {
             Symbol* help = Own(u, "THelp");
             Symbol* twice = help ? Member(help->type, "Twice") : nullptr;
             return twice && (twice->flags & kBindKinds) == kBindVirtual && twice->type &&
                    twice->type->form == kFormProcedure && (twice->type->proc.routineFlags & kProcFlagInHelper) &&
                    !GetAttr(twice, kAttrHelper);
         },
         nullptr,
         [](UnitRecord* u) {
             Symbol* help = Own(u, "THelp");
             Symbol* twice = help ? Member(help->type, "Twice") : nullptr;
             return twice && (twice->memberFlags & 0x0F) == kVisPrivate;
         },
         -1},
        {"a class whose class table is a unit's entry (accepted without the check; the owners of generic "
         "parameters, restored through it, can end in a segmentation fault)",
         "unit U;\ninterface\ntype\n  TThing = class\n    A: Integer;\n  end;\nimplementation\nend.\n",
         "program P;\nuses U;\nvar T: TThing;\nbegin\n  T := nil;\nend.\n",
         [](UnitRecord* u) {
             Symbol* thing = Own(u, "TThing");
             const TypeRecord* t = thing ? thing->type : nullptr;
             return t && t->form == kFormClass && t->st.cls.vmtSym && t->st.cls.vmtSym->kind == kSymUnit;
         },
         nullptr,
         [](UnitRecord* u) {
             Symbol* thing = Own(u, "TThing");
             const TypeRecord* t = thing ? thing->type : nullptr;
             return t && t->form == kFormClass && !t->st.cls.vmtSym;
         }},
        {"a procedural variable whose type is an array property's (the assignment of a routine: internal error "
         "E1285)",
         "unit U;\ninterface\ntype\n  TProc = procedure(X: Integer);\n  TThing = class\n"
         "    function Get(I: Integer): Integer;\n    property Items[I: Integer]: Integer read Get;\n  end;\n"
         "var F: TProc;\nimplementation\nfunction TThing.Get(I: Integer): Integer;\nbegin\n  Result := I;\nend;\n"
         "end.\n",
         "program P;\nuses U;\nbegin\n  F := nil;\nend.\n",
         [](UnitRecord* u) {
             Symbol* f = Own(u, "F");
             return f && f->type && f->type->form == kFormProcedure && f->type->size == 0;
         },
         nullptr,
         [](UnitRecord* u) {
             Symbol* f = Own(u, "F");
             return f && !f->type;
         }},
        {"a property's field path whose first field the type does not have (the field's place: internal error "
         "D4422 where it is laid out; here a read of the property accepted)",
         "unit U;\ninterface\ntype\n  TRec = record\n    A: Integer;\n  end;\n  TThing = class\n"
         "    FRec: TRec;\n    property A: Integer read FRec.A;\n  end;\nimplementation\nend.\n",
         "program P;\nuses U;\nvar V: TThing; I: Integer;\nbegin\n  I := V.A;\nend.\n",
         [](UnitRecord* u) {
             Symbol* thing = Own(u, "TThing");
             for (Symbol* m = thing && thing->type && thing->type->form == kFormClass ? thing->type->st.members
                                                                                      : nullptr;
                  m; m = m->next) {
                 const FieldSelector* first = m->kind == kSymField && !m->name[0] ? GetFieldSelectorList(m) : nullptr;
                 if (first && first->selKind == 0 && first->name && std::string(first->name) != "FRec") return true;
             }
             return false;
         },
         nullptr},
        {"a subrange whose ordinal base is a record (the base of an enumeration, followed in an assignment)",
         "unit U;\ninterface\ntype\n  TColor = (Red, Green, Blue);\n  TRec = record\n    A: Integer;\n  end;\n"
         "  TSub = Green..Blue;\nvar S: TSub;\nimplementation\nend.\n",
         "program P;\nuses U;\nbegin\n  S := Blue;\nend.\n",
         [](UnitRecord* u) {
             Symbol* sub = Own(u, "TSub");
             const TypeRecord* t = sub ? sub->type : nullptr;
             return t && t->form == kFormEnum && t->ord.baseType && t->ord.baseType->form == kFormRecord;
         },
         nullptr,
         [](UnitRecord* u) {
             Symbol* sub = Own(u, "TSub");
             const TypeRecord* t = sub ? sub->type : nullptr;
             return t && t->form == kFormEnum && !t->ord.baseType;
         }},
    };
    ExpectRefused(cases);
}

// An instance that a generic method's body names is a declaration of the unit, once: entered also
// among the method's locals, it was written twice and the file refused.
TEST_F(DamagedUnitFilesTest, AGenericMethodsInstanceIsWrittenOnce) {
    const char* unit =
        "unit U;\ninterface\ntype\n  TList<T> = class\n    Items: array of T;\n    Count: Integer;\n"
        "    procedure Add(const X: T);\n  end;\nvar Ints: TList<Integer>;\nimplementation\n"
        "procedure TList<T>.Add(const X: T);\nbegin\n  Count := Count + 1;\nend;\nend.\n";
    const char* program = "program P;\nuses U;\nbegin\n  Ints.Add(1);\nend.\n";
    std::string good = CompiledUnitFile(unit, program);
    ASSERT_FALSE(good.empty());
    Restart();
    DropUnitSource("U");
    host.Add("C:\\src\\U.xqu", good, 0x5C000000);
    EXPECT_EQ(CompileP(), std::vector<std::string>{});
}

}  // namespace
