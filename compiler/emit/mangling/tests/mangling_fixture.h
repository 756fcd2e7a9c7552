#pragma once
// Units compiled from source through the compiler's start-up, and the link names of their symbols.

#include <cstdint>
#include <string>

#include "compile_fixture.h"

struct HZDesc;
struct Symbol;
struct TypeRecord;
struct UnitRecord;

class ManglingTest : public CompileTest {
protected:
    void SetUp() override;
    // Compiles the unit (System and SysInit beside it); null with the messages reported on failure.
    UnitRecord* CompileUnit(const char* name, const std::string& source);
    // A symbol of the unit by its name, or a member "Type.Member" of one of its types.
    static Symbol* Find(UnitRecord* unit, const std::string& path);
    // The link name of the symbol in the mode, made for the unit.
    static std::string Mangled(UnitRecord* unit, Symbol* sym, int mode = 6);
    static std::string Mangled(UnitRecord* unit, const std::string& path, int mode = 6);
    // Runs make with the unit's zones in use and the unit current, as while it is compiled.
    template <typename Make>
    static auto InUnit(UnitRecord* unit, Make make) {
        UnitState saved = EnterUnit(unit);
        auto made = make();
        LeaveUnit(saved);
        return made;
    }
    // A generic type of the unit over one parameter T (the element of a dynamic array, the target
    // of a pointer, or a routine type's const parameter and result) and its instance over arg.
    static TypeRecord* GenericAliasInstance(UnitRecord* unit, std::uint8_t form, TypeRecord* arg, TypeRecord** generic);

private:
    struct UnitState {
        HZDesc* zone;
        HZDesc* tempZone;
        UnitRecord* unit;
    };
    static UnitState EnterUnit(UnitRecord* unit);
    static void LeaveUnit(const UnitState& saved);
};
