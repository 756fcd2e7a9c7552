#pragma once
// Recorded bodies decoded at their call sites in a whole compile: the inline routines' bodies are
// recorded at the end of their blocks, and when the caller's block is about to be generated each of
// its calls is decoded as inline expansion does, with the expander's binding of parameters and locals.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "block_services.h"
#include "body_decoder.h"
#include "compile_fixture.h"

struct Node;
struct PortableBody;
struct Symbol;
struct UnitRecord;

// A System that declares and implements the run-time routines finalization calls.
std::string BdSystemSource();
// Kinds, marks (contains exit 0x04, contains break 0x20, cleanup 0x80) and operands: "(kind/marks op ...)"; symbols by
// name (a temporary as "tmp"), constants as "#value", breaks as "(191/marks ^loop)" with the loop's kind.
std::string BdDump(Node* n);

struct BdExpansion {
    std::string callee;
    std::string statement;
    std::string result;
    std::int32_t callLine = 0;
    std::vector<std::int32_t> lines;
    int expanded = 0;
    // The temporaries and labels the decoding made, in creation order.
    std::vector<Symbol*> created;
    // The nodes standing for an argument bound by copy, one per use.
    std::vector<Node*> argumentUses;
    // The same call decoded from the body written and read back in its unit-file form.
    int readBackExpanded = 0;
    std::string readBackStatement;
    std::string readBackResult;
};

// Set: each call is decoded a second time from its body's unit-file form.
extern bool bdReadBack;
// Run on each body before it is decoded; may give another body to decode.
extern std::function<PortableBody*(PortableBody*)> bdBeforeDecode;
// Run on each routine block before its calls are decoded, the block's unit and scope current.
extern std::function<void(Node* tree)> bdOnBlock;

class BodyDecodingTest : public CompileTest {
protected:
    void SetUp() override;
    void TearDown() override;
    UnitRecord* CompileUnit(const std::string& text);
    const BdExpansion* Of(const char* callee) const;

    BlockServices savedBlockServices{};
    std::vector<BdExpansion> made;
};
