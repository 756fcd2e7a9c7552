// The expression engine of C#-syntax expressions: it parses the request's text into a tree, binds
// every name of the tree to a managed value in the current scope and folds the tree bottom-up,
// reading values, running calls and property getters in the debuggee and computing operators on
// the scalars read. The modify request assigns the value of its new text to its target.
#pragma once
#include <cstdint>

#include "ExprEng.h"

class WMCEvaluatorCS;
class WMCModule;
struct Node;

class CSExprEng : public ExprEng {
public:
    explicit CSExprEng(WMCEvaluatorCS* owner);
    WMCVal* mkVal() override;
    // The base's reset; the parser needs no registration, each parse gets the engine it reports to.
    void reset() override;
    WMCEvaluator* evaluator() override;
    // The node's value after its children's, a clone the caller owns, or null. fetch reads the
    // value from the debuggee; a call runs whatever it says.
    WMCVal* foldVal(Node* p, bool fetch);
    // The cast's target type as a typed null, or null when the type names nothing castable to.
    WMCVal* resolveCast(Node* vec, WMCModule* mod);
    // Stores the second child value into the first (combined with it by the operator of a
    // compound assignment); the node's value becomes what was stored.
    bool applyAssignment(Node* p, WMCVal* const* childVals, int nChildren);

    WMCEvaluatorCS* eval;
    bool parseError = false;

private:
    // Binds the tree at slot (which an implicit "this." may replace).
    bool bindNode(Node*& slot, Node* parent, bool implicitThis);
    bool bindMember(Node* p);
    bool bindList(Node* p);
    void flattenList(Node* p);
    // A tree parsed, its option suffix taken and bound; null (and the tree freed) when the parse
    // gives none; *bound tells whether it bound.
    Node* parseAndBind(const char* text, bool implicitThis, bool* bound, const char* boundTrace);
    WMCVal* foldCall(Node* p, WMCVal* const* childVals, int nChildren);
    WMCVal* foldElement(Node* p, WMCVal* const* childVals, int nChildren, bool fetch);
    // "invalid operand(s) for" the operator.
    void setOperandErr(int tok);
    int32_t foldDepth = 0;
};

// Whether the token is "=" or a compound assignment.
bool csIsAssignOp(int tok);
