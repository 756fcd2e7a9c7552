// Units compiled from source, and their symbols' link names.

#include "mangling_fixture.h"

#include "link_names.h"
#include "members.h"
#include "memory.h"
#include "name_hash.h"
#include "string_buffers.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"

namespace {

// A System with the classes, interfaces and generic alias the tests' declarations use, and the
// module handle a resource string's record refers to.
constexpr char kManglingSystem[] =
    "unit System; interface\n"
    "type TObject = class constructor Create; destructor Destroy; virtual; end;\n"
    "  TClass = class of TObject;\n"
    "  IInterface = interface end;\n"
    "var HInstance: NativeUInt;\n"
    "implementation\n"
    "constructor TObject.Create; begin end; destructor TObject.Destroy; begin end;\n"
    "end.\n";

}  // namespace

void ManglingTest::SetUp() {
    CompileTest::SetUp();
    Source("System", kManglingSystem);
    Source("SysInit", "unit SysInit; interface implementation end.");
}

UnitRecord* ManglingTest::CompileUnit(const char* name, const std::string& source) {
    Source(name, source);
    UnitRecord* unit = Compile(name);
    EXPECT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    return unit;
}

Symbol* ManglingTest::Find(UnitRecord* unit, const std::string& path) {
    std::size_t dot = path.find('.');
    Symbol* sym = Own(unit, path.substr(0, dot).c_str());
    if (!sym || dot == std::string::npos) return sym;
    std::string member = path.substr(dot + 1);
    TypeRecord* type = sym->type;
    return type ? FindFieldByName(type, HashName(member.c_str()), member.c_str()) : nullptr;
}

std::string ManglingTest::Mangled(UnitRecord* unit, Symbol* sym, int mode) {
    StrBuf out;
    StrBufInit(&out, &MemAllocator);
    int rc = Protected([&] { MangleNameSB(&out, sym, sym->kind, unit, static_cast<std::uint8_t>(mode)); });
    std::string name = rc == 0 ? std::string(out.data, static_cast<std::size_t>(StrBufLength(&out))) : "<fatal>";
    StrBufFree(&out);
    return name;
}

std::string ManglingTest::Mangled(UnitRecord* unit, const std::string& path, int mode) {
    Symbol* sym = Find(unit, path);
    if (!sym) return "<no symbol " + path + ">";
    return Mangled(unit, sym, mode);
}

ManglingTest::UnitState ManglingTest::EnterUnit(UnitRecord* unit) {
    UnitState saved{unitZone, utmpZone, symtabState.curUnit};
    unitZone = unit->zone;
    utmpZone = heapZone;
    symtabState.curUnit = unit;
    return saved;
}

void ManglingTest::LeaveUnit(const UnitState& saved) {
    unitZone = saved.zone;
    utmpZone = saved.tempZone;
    symtabState.curUnit = saved.unit;
}

TypeRecord* ManglingTest::GenericAliasInstance(UnitRecord* unit, std::uint8_t form, TypeRecord* arg,
                                               TypeRecord** generic) {
    return InUnit(unit, [&] {
        Symbol* t = NewSymbol(kSymType, nullptr, "T");
        t->type = NewGenericParamType(t, nullptr, nullptr);
        switch (form) {
            case kFormDynArray: *generic = NewDynamicArrayType(t->type); break;
            case kFormPointer: *generic = NewPointerType(t->type, nullptr); break;
            default: {
                *generic = NewProcedureType();
                Symbol* a = NewSymbol(kSymValParam, t->type, "A");
                a->flags = 0x01;  // const
                (*generic)->proc.params = a;
                (*generic)->proc.resultType = t->type;
            }
        }
        t->type->param.owner = *generic;
        (*generic)->gen.typeParams = CloneSymbol(t);
        (*generic)->gen.typeParams->next = nullptr;
        return NewGenericInstType(*generic, NewTypeList(arg));
    });
}
