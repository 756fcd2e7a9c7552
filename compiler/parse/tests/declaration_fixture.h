#pragma once
// Test scaffolding for the type parsers: a System unit built in code with the predeclared types
// the parsers import, a unit "Main" using it, and a string source read through the real scanner.

#include <cstdint>
#include <string>
#include <vector>

#include "lookup_fixture.h"
#include "symbol_table.h"
#include "type_section_items.h"

struct Node;
struct Symbol;
struct TypeRecord;

// Stands in for the type-parameter parser: names separated by ",", without constraints.
Symbol* PlainTypeParams(std::uint8_t hash, const char* declaredName, int constraintsAllowed);

class DeclarationTest : public LookupTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens text as the source and scans its first token.
    void Open(const std::string& text);
    // Parses text as one type; the token after it must be the end of the source unless the parse
    // failed.
    TypeRecord* Type(const std::string& text);
    // Folds text as a constant expression.
    Node* Constant(const std::string& text);
    // Error and warning texts received so far.
    std::vector<std::string> Errors() const { return Texts(); }
    // Runs fn inside a type section.
    template <typename F>
    void InTypeSection(F fn);
    // The names of a chain of symbols (parameters, type parameters) in order.
    static std::vector<std::string> Names(const Symbol* first);

    UnitRecord* sys = nullptr;
    UnitRecord* main = nullptr;
    std::string source;
};

template <typename F>
void DeclarationTest::InTypeSection(F fn) {
    std::int32_t saved = symtabState.typeSectionState;
    symtabState.typeSectionState = 1;
    BeginTypeSection();
    fn();
    symtabState.typeSectionState = saved;
}
