// Tree nodes: lifetime, the makers the grammar's actions call, and the trace dump.
#include "CSNode.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CSTokens.h"
#include "DbkAssert.h"
#include "DbkTrace.h"
#include "ElementVal.h"
#include "WMCVal.h"

namespace {

char* csNodeCopyText(const char* text) {
    size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(std::malloc(n));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

// Trace addresses are 32 bits wide, as the dump has always printed them.
unsigned csNodeAddr(const void* p) { return unsigned(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

Node::~Node() {
    if (dbkDebugEnabled) dbkOds("Node::~Node()");
    std::free(text);
    delete constant;
    delete val;
}

void freeTree(Node* p) {
    if (!p) return;
    for (Node* c : p->chVec) freeTree(c);
    delete p;
}

bool isCallNode(const Node* p) { return p && p->nodeTy == NodeTy_LIST && p->tok == Tok_LPAREN; }

Node* mkIdent(const char* text) {
    if (dbkDebugEnabled) dbkOds("mkIdent \"%s\"", text);
    auto* p = new Node(NodeTy_IDENT, Tok_IDENT);
    p->text = csNodeCopyText(text);
    p->isIdent = 1;
    return p;
}

Node* mkOp(int32_t tok) {
    if (dbkDebugEnabled) dbkOds("mkOp %s", csTokSpelling(tok));
    return new Node(NodeTy_OP, tok);
}

Node* mkBinOp(Node* left, Node* op, Node* right) {
    if (dbkDebugEnabled) dbkOds("mkBinOp %s", csTokSpelling(op->tok));
    op->chVec.push_back(left);
    op->chVec.push_back(right);
    return op;
}

Node* mkUnOp(int32_t tok, Node* operand, int32_t prefix) {
    if (dbkDebugEnabled) dbkOds("mkUnOp %s", csTokSpelling(tok));
    auto* p = new Node(NodeTy_OP, tok);
    p->prefix = prefix;
    p->chVec.push_back(operand);
    return p;
}

Node* mkList(int32_t tok, Node* first, Node* second) {
    if (dbkDebugEnabled) dbkOds("mkList(%s) 0x%x 0x%x", csTokSpelling(tok), csNodeAddr(first), csNodeAddr(second));
    auto* p = new Node(NodeTy_LIST, tok);
    p->chVec.push_back(first);
    if (second) p->chVec.push_back(second);
    return p;
}

Node* mkVec(Node* vec, Node* item) {
    if (!vec || vec->nodeTy != NodeTy_VEC) {
        Node* made = new Node(NodeTy_VEC, 0);
        if (vec) made->chVec.push_back(vec);
        vec = made;
    }
    if (item && item->nodeTy == NodeTy_VEC) {
        vec->chVec.insert(vec->chVec.end(), item->chVec.begin(), item->chVec.end());
        item->chVec.clear();
        // Nothing refers to the emptied item any more.
        delete item;
    } else {
        vec->chVec.push_back(item);
    }
    if (dbkDebugEnabled) dbkOds("mkVec() vecSize %d", int(vec->chVec.size()));
    return vec;
}

Node* mkReserved(int32_t tok) { return new Node(NodeTy_RESERVED, tok); }

Node* dotJoin(Node* a, Node* b) {
    Node* p1 = a;
    Node* p2 = b;
    // The grammar never breaks these rules; should it, every node stays in the tree and is freed with it.
    if (p1 && p1->nodeTy == NodeTy_OP && p1->tok == Tok_DOT && p1->chVec.size() == 1) {
        if (!(p2 && p2->nodeTy == NodeTy_IDENT))
            dbkAssertFct(
                "p1->nodeTy == NodeTy_OP && p1->tok == Tok_DOT && p2->nodeTy == NodeTy_IDENT && "
                "p1->chVec.nElem() == 1",
                __FILE__, __LINE__);
        if (p2) p1->chVec.push_back(p2);
        return p1;
    }
    if (!(p2 && p2->nodeTy == NodeTy_OP && p2->tok == Tok_DOT && p2->chVec.empty())) {
        dbkAssertFct("p2->nodeTy == NodeTy_OP && p2->tok == Tok_DOT && p2->chVec.nElem() == 0", __FILE__, __LINE__);
        if (!p2) return p1;
    }
    p2->chVec.push_back(p1);
    return p2;
}

std::string csNodeLine(const Node* p) {
    char head[600];
    unsigned addr = csNodeAddr(p);
    switch (p->nodeTy) {
        case NodeTy_IDENT: std::snprintf(head, sizeof head, "0x%x id %s", addr, p->text ? p->text : ""); break;
        case NodeTy_OP: std::snprintf(head, sizeof head, "0x%x op %s", addr, csTokSpelling(p->tok)); break;
        case NodeTy_CONST: {
            char value[512] = "";
            if (p->constant) p->constant->valueStr(value, int(sizeof value), 0);
            std::snprintf(head, sizeof head, "0x%x const %s", addr, value);
            break;
        }
        case NodeTy_LIST: std::snprintf(head, sizeof head, "0x%x LIST-%s", addr, csTokSpelling(p->tok)); break;
        case NodeTy_RESERVED: std::snprintf(head, sizeof head, "0x%x RESERVED-%s", addr, csTokSpelling(p->tok)); break;
        default: std::snprintf(head, sizeof head, "0x%x VEC", addr); break;
    }
    std::string line = head;
    std::snprintf(head, sizeof head, " ch %d( ", int(p->chVec.size()));
    line += head;
    for (const Node* c : p->chVec) {
        std::snprintf(head, sizeof head, "0x%x ", csNodeAddr(c));
        line += head;
    }
    line += ")";
    return line;
}

void csDumpTree(const Node* p) {
    if (!p || !dbkDebugEnabled) return;
    dbkOds("%s", csNodeLine(p).c_str());
    for (const Node* c : p->chVec) csDumpTree(c);
}
