#pragma once
// Test scaffolding for declaration blocks and routine bodies: the unit "Main" of the type-parser
// fixture with recording stand-ins for the sections, statements and code generation that other
// parts of the compiler supply, and helpers that declare classes with methods from source.

#include <string>
#include <vector>

#include "declaration_fixture.h"

struct Node;
struct ProcBlock;

class BlockTest : public DeclarationTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Parses text as the declarations of the current unit's implementation (or interface) part,
    // up to its END or IMPLEMENTATION.
    void Unit(const std::string& text, bool inInterface = false);
    // A method declared in type (as its class declaration would): member and forward routine.
    Symbol* DeclareMethod(TypeRecord* type, const char* name, const std::string& heading, std::uint8_t kind = 16,
                          std::uint32_t flags = 0);
    Symbol* Find(const char* name);
    // A fresh unit "Main" and no messages or errors, for the next case of a table.
    void NextCase();
    std::vector<int> ErrorLines() const;

public:
    // What the stand-ins saw.
    struct Generated {
        std::string routine;
        int kind;
        Node* tree;
    };
    std::vector<Generated> generated;
    struct FlushedTree {
        Symbol* routine;
        int kind;
        int flags;
        Node* tree;
        std::vector<Symbol*> children;
        int sequence;
        int heapSize;  // of the heap zone while the tree was handed over
    };
    std::vector<FlushedTree> flushedTrees;
    std::vector<std::string> calls;
    std::vector<int> bodyLines;
    static BlockTest* active;
};
