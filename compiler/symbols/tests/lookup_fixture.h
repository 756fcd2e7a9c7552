#pragma once
// Test scaffolding for name and member lookup: units built in code (System, SysInit,
// System.Variants and user units with chosen state bytes and visibility flags), a unit manager
// that answers from them, overload sets kept in plain lists, and a scanner whose conditional
// mode and current token the test sets.

#include <map>
#include <string>
#include <vector>

#include "compiler_fixture.h"
#include "symbol.h"

struct TypeRecord;
struct UnitRecord;

class LookupTest : public CompilerTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new unit, current from now on; registered with the stand-in unit manager.
    UnitRecord* OpenUnit(const char* name, std::uint8_t state = 8);
    // Makes an earlier unit current again (its zones and symbol table).
    void Resume(UnitRecord* unit);
    // Names a unit in the current unit's uses clause.
    Symbol* Uses(UnitRecord* unit);

    // A unit-level symbol of the current unit; flags 0x40 makes it visible to other units.
    Symbol* Declare(std::uint8_t kind, const char* name, TypeRecord* type, std::uint8_t flags = kSymFlagInterface);
    Symbol* DeclareType(const char* name, TypeRecord* type, std::uint8_t flags = kSymFlagInterface);
    Symbol* DeclareRoutine(const char* name, bool overloaded, std::uint8_t flags = kSymFlagInterface);
    TypeRecord* Class(const char* name, TypeRecord* ancestor = nullptr, TypeRecord* outer = nullptr);
    TypeRecord* Record(const char* name);
    // A helper for a type, entered in the current unit's helper list (newest first).
    TypeRecord* Helper(const char* name, TypeRecord* extended, std::uint8_t flags = kSymFlagInterface,
                       TypeRecord* ancestor = nullptr);
    Symbol* Member(TypeRecord* type, std::uint8_t kind, const char* name, std::uint8_t visibility = kVisPublic);

    std::vector<std::string> Texts() const;
    static std::vector<Symbol*>& SetMembers(Symbol* set);

public:
    RecordingHost host;
    std::map<std::string, UnitRecord*> units;
    std::vector<std::string> unitUseCalls;
    bool conditional = false;
    std::string token;
    static LookupTest* active;
    static std::map<Symbol*, std::vector<Symbol*>> overloadSets;
};
