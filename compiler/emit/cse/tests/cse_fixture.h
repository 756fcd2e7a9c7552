#pragma once
// Whole compiles whose routine bodies are taken where code generation receives them: the library's
// own body preparation runs (the common-subexpression walk, then the temporaries pass) and the test
// looks at the tree and the variable table before the expression arena forgets them.

#include <functional>
#include <string>
#include <vector>

#include "block_services.h"
#include "compile_fixture.h"

struct Node;
struct Symbol;

class CseTest : public CompileTest {
protected:
    void SetUp() override;
    void TearDown() override;

public:
    // Compiles a unit whose implementation part is the text; true when the routine was prepared.
    // before sees the body as the front end left it, after as the preparation left it.
    bool Prepare(const std::string& implementation, const char* routine, const std::function<void(Node*)>& after,
                 const std::function<void(Node*)>& before = {});
    // A local of the routine being prepared, and its weight in the variable table (or -2 when it
    // has no entry).
    static Symbol* Local(const char* name);
    static int WeightOf(const char* name);
    // The nodes of a kind in the tree, in walk order.
    static std::vector<Node*> All(Node* tree, int kind);
    // The tree in prefix form: "(kind parts...)", symbols by name, nameless temporaries as "t<n>"
    // with n their name byte, constants by value.
    static std::string Dump(Node* tree);

    std::string routineName;
    std::function<void(Node*)> inspector;
    std::function<void(Node*)> preparer;
    bool prepared = false;
    BlockServices savedBlocks{};
    static CseTest* active;
};
