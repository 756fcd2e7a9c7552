#pragma once
// Test scaffolding for records and field lists: the type-parser fixture with the record parser
// installed, $A8 in force, and type sections read from source.

#include <string>
#include <vector>

#include "declaration_fixture.h"

struct Symbol;
struct TypeRecord;

class RecordTest : public DeclarationTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Parses text as a type section at unit level.
    void Section(const std::string& text);
    Symbol* Find(const char* name);
    TypeRecord* TypeOf(const char* name);
    // System's root class TObject with the size of its one VMT pointer, as its declaration leaves it.
    TypeRecord* SizedRootClass();
    // A member of a type by name (null when missing).
    Symbol* MemberOf(TypeRecord* type, const char* name);
    // The offset a field of the named record type was placed at.
    std::int64_t Offset(const char* typeName, const char* field);
    void SetAlign(int value);
    // A clean fixture for the next case: the derived fixture's own tear-down and set-up, no messages.
    void Restart() {
        TearDown();
        SetUp();
        host.messages.clear();
    }
    // The messages of one source read as a type section, from a clean fixture.
    std::vector<std::string> SectionErrors(const std::string& text) {
        Restart();
        Section(text);
        return Errors();
    }
};
