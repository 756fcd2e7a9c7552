// Units compiled from source, written and read back: what the parser keeps beside its types (the
// branches and labels of variant records, the resolution clauses and delegations of implemented
// interfaces) comes back as the parser keeps it.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "compile_fixture.h"
#include "interface_entries.h"
#include "method_resolutions.h"
#include "memory.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"
#include "unit_image.h"
#include "unit_symbols.h"
#include "variant_parts.h"

namespace {

class CompiledImageTest : public CompileTest {
protected:
    void TearDown() override {
        for (UnitRecord* u : readUnits_) HZDispose(u->zone);
        readUnits_.clear();
        CompileTest::TearDown();
    }

    // The unit compiled from the source after System and SysInit, without messages.
    UnitRecord* CompileClean(const char* name, const std::string& text) {
        AddRuntimeUnits();
        Source(name, text);
        UnitRecord* unit = Compile(name);
        EXPECT_NE(unit, nullptr);
        EXPECT_TRUE(Messages().empty()) << (Messages().empty() ? "" : Messages()[0]);
        return unit;
    }

    // The image of the unit; empty when writing stopped (trap holds the result).
    std::vector<std::uint8_t> Write(UnitRecord* unit) {
        std::vector<std::uint8_t> out;
        trap = Protected([&] {
            std::uint8_t* image = WrUnit(unit, kSectUnitFile);
            std::uint32_t length;
            std::memcpy(&length, image + 4, sizeof length);
            out.assign(image, image + length);
            MemFree(image);
        });
        return out;
    }

    UnitRecord* WriteAndRead(UnitRecord* unit) {
        std::vector<std::uint8_t> image = Write(unit);
        EXPECT_EQ(trap, 0);
        if (image.empty()) return nullptr;
        UnitRecord* back = nullptr;
        trap = Protected([&] { back = RdUnit(image.data(), static_cast<std::int32_t>(image.size())); });
        EXPECT_EQ(trap, 0);
        EXPECT_NE(back, nullptr) << "the image is accepted";
        if (back) readUnits_.push_back(back);
        return back;
    }

    static const char* NameOf(const Symbol* s) { return s ? s->name : "-"; }

    // Branches in list order, each with its labels (value, tag field, member before, count).
    static std::string Branches(const VariantPart* branches, const VariantLabel* labels) {
        std::ostringstream o;
        for (const VariantPart* v = branches; v; v = v->next) {
            o << "[end " << v->endOffset;
            for (const VariantLabel* l = labels; l; l = l->next)
                if (l->variant == v)
                    o << " " << l->value << ":" << NameOf(l->tagField) << "/" << NameOf(l->membersBefore) << "/"
                      << l->fieldCount;
            if (v->nestedVariants) o << " " << Branches(v->nestedVariants, v->nestedLabels);
            o << "]";
        }
        return o.str();
    }

    static std::string Variants(const TypeRecord* record) {
        return Branches(RecordVariants(record), RecordLabels(record));
    }

    // Each implemented interface: its delegating property, slot offset and resolution clauses.
    static std::string Interfaces(const TypeRecord* cls) {
        std::ostringstream o;
        for (const InterfaceEntry* e = cls->st.interfaces; e; e = e->next) {
            o << "[" << NameOf(e->interfaceType->typeSym) << " by " << NameOf(ImplementsPropertyOf(e)) << " at "
              << InterfaceSlotOffsetOf(e);
            for (const MethodResolution* r = MethodResolutionsOf(e); r; r = r->next)
                o << " " << NameOf(r->interfaceMethod) << "=" << NameOf(r->implementingMethod) << "/"
                  << (r->name ? r->name : "-");
            o << "]";
        }
        return o.str();
    }

    int trap = 0;

private:
    std::vector<UnitRecord*> readUnits_;
};

constexpr char kVariantRecords[] =
    "unit U; interface type\n"
    "  TShape = record\n"
    "    Id: Byte;\n"
    "    case Kind: Integer of\n"
    "      0, 1: (X, Y: Integer);\n"
    "      2: (R: Double; case Boolean of True: (F: Byte); False: (W, Z: Word));\n"
    "      3: ();\n"
    "  end;\n"
    "  TFree = record case Byte of 0: (A: Int64); 1: (B: Byte) end;\n"
    "  TPlain = record A: Integer; end;\n"
    "implementation end.\n";

// Every branch and label of a variant record, nested ones too, comes back in the parser's order
// with its tag field, the member before its fields, its field count and its end offset.
TEST_F(CompiledImageTest, VariantRecordsKeepTheirBranchesAndLabels) {
    UnitRecord* unit = CompileClean("U", kVariantRecords);
    ASSERT_NE(unit, nullptr);
    const TypeRecord* shape = Own(unit, "TShape")->type;
    const TypeRecord* free = Own(unit, "TFree")->type;
    // The compile's structure, newest first, as the layout reads it: a branch's fields follow the
    // member before them.
    EXPECT_EQ(Variants(shape),
              "[end 8 3:Kind/Z/0][end 20 2:Kind/Y/1 [end 20 0:-/F/2][end 17 1:-/R/1]][end 16 1:Kind/Kind/2 "
              "0:Kind/Kind/2]");
    UnitRecord* back = WriteAndRead(unit);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Variants(Own(back, "TShape")->type), Variants(shape));
    EXPECT_EQ(Variants(Own(back, "TFree")->type), Variants(free));
    EXPECT_EQ(Variants(Own(back, "TPlain")->type), "");
    // The layout of the read record finds its branches again.
    EXPECT_EQ(Own(back, "TShape")->type->size, shape->size);
}

// A label that selects a branch of another case stops writing with internal error URW.
TEST_F(CompiledImageTest, ALabelOfAnotherCaseStopsWriting) {
    UnitRecord* unit = CompileClean("U", kVariantRecords);
    ASSERT_NE(unit, nullptr);
    TypeRecord* shape = Own(unit, "TShape")->type;
    VariantPart* nested = nullptr;
    for (VariantPart* v = RecordVariants(shape); v; v = v->next)
        if (v->nestedVariants) nested = v->nestedVariants;
    ASSERT_NE(nested, nullptr);
    RecordLabels(shape)->variant = nested;
    host.messages.clear();
    EXPECT_TRUE(Write(unit).empty());
    EXPECT_NE(trap, 0);
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back(), "F2084 Internal Error: URW141");
}

constexpr char kInterfaceSystem[] =
    "unit System; interface type TObject = class end; IInterface = interface end; implementation end.";

// Resolution clauses name their methods again after reading, an inherited interface method and an
// inherited implementing method too; a delegating property and the slots come back as compiled.
TEST_F(CompiledImageTest, ImplementedInterfacesKeepTheirClausesAndDelegation) {
    Source("System", kInterfaceSystem);
    Source("SysInit", "unit SysInit; interface implementation end.");
    Source("U",
           "unit U; interface type\n"
           "  IFoo = interface procedure Run; function Count: Integer; end;\n"
           "  IBar = interface(IFoo) procedure Stop; end;\n"
           "  TBase = class(TObject) procedure Halt; end;\n"
           "  TFoo = class(TBase, IBar)\n"
           "    procedure IBar.Run = Go; procedure IBar.Stop = Halt;\n"
           "    procedure Go; function Count: Integer; procedure Run; procedure Stop;\n"
           "  end;\n"
           "  TDeleg = class(TObject, IFoo) FImpl: IFoo; property Impl: IFoo read FImpl implements IFoo; end;\n"
           "implementation\n"
           "procedure TBase.Halt; begin end;\n"
           "procedure TFoo.Go; begin end; function TFoo.Count: Integer; begin Result := 0; end;\n"
           "procedure TFoo.Run; begin end; procedure TFoo.Stop; begin end;\n"
           "end.\n");
    UnitRecord* unit = Compile("U");
    ASSERT_NE(unit, nullptr);
    EXPECT_TRUE(Messages().empty()) << (Messages().empty() ? "" : Messages()[0]);
    TypeRecord* foo = Own(unit, "TFoo")->type;
    const TypeRecord* deleg = Own(unit, "TDeleg")->type;
    EXPECT_EQ(Interfaces(foo), "[IBar by - at 0 Stop=-/Halt Run=-/Go]");
    EXPECT_EQ(Interfaces(deleg), "[IFoo by Impl at 0]");
    // The implementing methods, as completing the class finds them: Halt is TBase's.
    for (MethodResolution* r = MethodResolutionsOf(foo->st.interfaces); r; r = r->next)
        for (const TypeRecord* t = foo; t && !r->implementingMethod; t = t->st.ancestor)
            for (Symbol* m = t->st.members; m && !r->implementingMethod; m = m->next)
                if (std::strcmp(m->name, r->name) == 0) r->implementingMethod = m;
    EXPECT_EQ(Interfaces(foo), "[IBar by - at 0 Stop=Halt/Halt Run=Go/Go]");
    UnitRecord* back = WriteAndRead(unit);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Interfaces(Own(back, "TFoo")->type), Interfaces(foo));
    EXPECT_EQ(Interfaces(Own(back, "TDeleg")->type), Interfaces(deleg));
}

// A unit that uses instances of its own generic type is written when its compile ends, and reads
// back with each instance over the same generic type and arguments (an imported argument as the
// type of its import entry).
TEST_F(CompiledImageTest, InstancesOfAGenericTypeAreWrittenAndReadBack) {
    UnitRecord* unit = CompileClean("U",
                                    "unit U; interface type G<X> = record F: X; end;\n"
                                    "var V: G<Byte>; W: G<G<Word>>;\n"
                                    "implementation end.\n");
    ASSERT_NE(unit, nullptr);
    UnitRecord* back = WriteAndRead(unit);
    ASSERT_NE(back, nullptr);
    auto import = [back](const char* name) -> const TypeRecord* {
        for (Symbol* used = back->unitSyms; used; used = used->next)
            for (Symbol* e = ImportListOf(used); e; e = e->next)
                if (std::strcmp(e->name, name) == 0) return e->type;
        return nullptr;
    };
    const TypeRecord* generic = Own(back, "G`1")->type;
    const TypeRecord* v = Own(back, "V")->type;
    ASSERT_EQ(v->form, kFormInstantiated);
    EXPECT_EQ(v->gen.genericType, generic);
    ASSERT_NE(v->gen.typeArgs, nullptr);
    EXPECT_EQ(v->gen.typeArgs->type, import("Byte"));
    EXPECT_EQ(v->gen.typeArgs->next, nullptr);
    const TypeRecord* w = Own(back, "W")->type;
    ASSERT_EQ(w->form, kFormInstantiated);
    EXPECT_EQ(w->gen.genericType, generic);
    ASSERT_NE(w->gen.typeArgs, nullptr);
    const TypeRecord* inner = w->gen.typeArgs->type;
    ASSERT_EQ(inner->form, kFormInstantiated);
    EXPECT_EQ(inner->gen.genericType, generic);
    ASSERT_NE(inner->gen.typeArgs, nullptr);
    EXPECT_EQ(inner->gen.typeArgs->type, import("Word"));
    EXPECT_NE(import("Word"), nullptr);
}

// A unit's own symbol ends its compile as the routine of its initialization block. Read back it is
// that routine again, as the link and the debug information take it (it read back as a unit's
// symbol, whose block the linker and the debug information took for no routine's), and its entry
// imports nothing (the writer took the routine's type for an import list: one import of an empty
// name came back under it).
TEST_F(CompiledImageTest, AUnitsOwnSymbolReadsBackAsTheRoutineOfItsInitialization) {
    UnitRecord* unit = CompileClean("U",
                                    "unit U; interface var X: Integer; implementation\n"
                                    "initialization X := 1; finalization X := 0; end.\n");
    ASSERT_NE(unit, nullptr);
    const Symbol* own = unit->unitSym;
    ASSERT_EQ(own->kind, kSymProc);
    ASSERT_NE(own->type, nullptr);
    static std::vector<std::string> ownImports;
    static void (*nextFinish)(UnitRecord*);
    ownImports.clear();
    nextFinish = unitImageServices.finishRead;
    unitImageServices.finishRead = [](UnitRecord* read) {
        for (Symbol* e = ImportListOf(read->unitSym); e; e = e->next) ownImports.push_back(e->name);
        if (nextFinish) nextFinish(read);
    };
    UnitRecord* back = WriteAndRead(unit);
    unitImageServices.finishRead = nextFinish;
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(ownImports, std::vector<std::string>{});
    const Symbol* read = back->unitSym;
    EXPECT_STREQ(read->name, "U");
    EXPECT_EQ(read->kind, kSymProc);
    ASSERT_NE(read->type, nullptr);
    EXPECT_EQ(read->type->form, kFormProcedure);
    EXPECT_EQ(read->type->proc.routineFlags, own->type->proc.routineFlags);
    EXPECT_EQ(read->type->proc.callConv, own->type->proc.callConv);
    EXPECT_EQ(read->type->proc.params, nullptr);
    EXPECT_TRUE(!read->type->proc.resultType || read->type->proc.resultType->form == kFormUntyped);
    EXPECT_EQ(read->type->proc.declUnit, back);
    EXPECT_EQ(read->type->size, own->type->size);
    EXPECT_EQ(read->type->align, own->type->align);
}

}  // namespace
