#pragma once
// Whole compiles whose routine bodies are taken where code generation receives them: the named
// routine's locals are entered into the variable table (in their declaration order, with the weights
// a test gives), the temporaries pass prepares the body, and the test looks at the prepared tree
// before the expression arena forgets it.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "array_constructor_services.h"
#include "block_services.h"
#include "compile_fixture.h"

struct Node;
struct Symbol;

class TempsTest : public CompileTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Compiles a unit whose implementation part is the text; true when the routine was prepared.
    // before runs with the body after the locals are entered, just before the pass.
    bool Prepare(const std::string& implementation, const char* routine, const std::function<void(Node*)>& inspect,
                 const std::function<void(Node*)>& before = {});
    // The latest internal error reported, or "".
    std::string FatalText() const;

public:
    // A local of the routine being prepared.
    static Symbol* Local(const char* name);
    // The nodes of a kind in the tree, in walk order.
    static std::vector<Node*> All(Node* tree, int kind);
    static Node* First(Node* tree, int kind);

    std::map<std::string, int> weights;
    std::string routineName;
    std::function<void(Node*)> inspector;
    std::function<void(Node*)> preparer;
    bool prepared = false;
    BlockServices savedBlocks{};
    ArrayConstructorServices savedArrays{};
    static TempsTest* active;
};
