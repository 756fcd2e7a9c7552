// The expression tree of a C#-syntax expression and the operations that build it. The parser's
// actions make the nodes; the engine binds a managed value to each and folds the tree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ElementVal;
class WMCVal;

enum NodeTy_t : int32_t {
    NodeTy_IDENT = 0,
    NodeTy_OP = 1,
    NodeTy_CONST = 2,
    NodeTy_LIST = 3,  // element access (tok "[") or call (tok "(")
    NodeTy_RESERVED = 4,
    NodeTy_VEC = 5,  // the elements of a cast's target type
};

struct Node {
    Node(NodeTy_t kind, int32_t token) : nodeTy(kind), tok(token) {}
    // Frees the node's text, constant and value, not its children.
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    NodeTy_t nodeTy;
    int32_t tok;                     // operator, list bracket, keyword or literal kind
    Node* parent = nullptr;          // set by the engine's binding
    char* text = nullptr;            // an identifier's text
    int32_t isIdent = 0;             // 1 for identifier nodes
    ElementVal* constant = nullptr;  // a constant's value
    int32_t prefix = 1;              // 0 for postfix "++" and "--"
    std::vector<Node*> chVec;        // children in order; an entry may be null
    WMCVal* val = nullptr;           // the value the engine bound to the node
};

// Frees the children depth-first, then the node.
void freeTree(Node* p);
bool isCallNode(const Node* p);

Node* mkIdent(const char* text);
Node* mkOp(int32_t tok);
// Appends left, then right, to op and returns op.
Node* mkBinOp(Node* left, Node* op, Node* right);
Node* mkUnOp(int32_t tok, Node* operand, int32_t prefix);
// A list node with first and, when not null, second.
Node* mkList(int32_t tok, Node* first, Node* second);
// vec when it is a vector, else a new vector (holding vec when vec is not null); item's children
// move over when it is a vector (the emptied item is freed), any other item (null too) is appended.
Node* mkVec(Node* vec, Node* item);
// A constant of the literal's token and text (see CSLiterals.cpp).
Node* mkLit(int32_t tok, const char* text);
Node* mkReserved(int32_t tok);
// Builds a qualified name: an OP(".") with one child takes an identifier as its second; otherwise b
// must be an OP(".") without children, which takes a as its first child.
Node* dotJoin(Node* a, Node* b);

// The node's line of the tree dump: its kind and token or text, then its children's addresses.
std::string csNodeLine(const Node* p);
// Traces the tree depth-first, a line per node (only when tracing is on).
void csDumpTree(const Node* p);
