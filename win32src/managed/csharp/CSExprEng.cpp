#include "CSExprEng.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CSNode.h"
#include "CSParse.h"
#include "CSTokens.h"
#include "DbkAssert.h"
#include "DbkTrace.h"
#include "ElementTypes.h"
#include "ElementVal.h"
#include "KernelResStrings.h"
#include "SigFormat.h"
#include "WMCAggrVal.h"
#include "WMCCallVals.h"
#include "WMCClass.h"
#include "WMCEvalArgs.h"
#include "WMCEvaluatorCS.h"
#include "WMCFunction.h"
#include "WMCPCntrlReply.h"
#include "WMCScopeLookup.h"
#include "WMCSingleVals.h"

namespace {

constexpr unsigned csInvalidCastRes = 2079;        // "invalid cast"
constexpr unsigned csInvalidIdentifierRes = 2081;  // "invalid identifier"
constexpr unsigned csNoScopeRes = 2082;            // "no current scope"
constexpr unsigned csCannotAssignRes = 2053;       // "could not assign value"

char* csCopyText(const char* text) {
    size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(std::malloc(n));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

bool csIsIdent(const Node* p) { return p && p->nodeTy == NodeTy_IDENT; }

// Whether p is the member name on the right of a ".".
bool csIsMemberName(const Node* p, const Node* parent) {
    return parent && parent->nodeTy == NodeTy_OP && parent->tok == Tok_DOT && parent->chVec.size() == 2 &&
           parent->chVec[1] == p;
}

// The scope function's signature says the function has an instance.
bool csScopeHasThis(WMCFunction* f) {
    const WMCFuncReply* info = f && f->auxInfo ? f->auxInfo->funcInfo : nullptr;
    return info && info->sig.data && info->sig.size > 0 && sigHasThis(static_cast<const uint8_t*>(info->sig.data)[0]);
}

// Appends the elements of an argument or index list, a "," tree nested to the left, in source
// order; the "," nodes are freed.
void csCollectList(Node* p, std::vector<Node*>& out) {
    if (p && p->nodeTy == NodeTy_OP && p->tok == Tok_COMMA && p->chVec.size() == 2) {
        csCollectList(p->chVec[0], out);
        csCollectList(p->chVec[1], out);
        p->chVec.clear();
        freeTree(p);
        return;
    }
    out.push_back(p);
}

}  // namespace

bool csIsAssignOp(int tok) {
    return tok == Tok_ASSIGN || (tok >= Tok_PLUS_ASSIGN && tok <= Tok_BAR_ASSIGN) || tok == Tok_SHR_ASSIGN ||
           tok == Tok_SHL_ASSIGN;
}

CSExprEng::CSExprEng(WMCEvaluatorCS* owner) : ExprEng("C#ExprEng"), eval(owner) {
    fEvalAllocated = false;
    optStr = nullptr;
    CSExprEng::reset();
}

void CSExprEng::reset() {
    ExprEng::reset();
    parseError = false;
}

WMCEvaluator* CSExprEng::evaluator() { return eval; }

Node* CSExprEng::parseAndBind(const char* text, bool implicitThis, bool* bound, const char* boundTrace) {
    *bound = false;
    Node* root = parseExpr(*this, text, &parseError);
    if (!root) return nullptr;
    csDumpTree(root);
    // "expr, name": the name is the option text of the request.
    if (root->nodeTy == NodeTy_OP && root->tok == Tok_COMMA && root->chVec.size() == 2 && csIsIdent(root->chVec[1]) &&
        root->chVec[0]) {
        std::free(optStr);
        optStr = csCopyText(root->chVec[1]->text ? root->chVec[1]->text : "");
        Node* left = root->chVec[0];
        root->chVec[0] = nullptr;
        freeTree(root);
        root = left;
    }
    if (!haveCurrScope) return root;
    *bound = bindNode(root, nullptr, implicitThis);
    if (dbkDebugEnabled) dbkOds(boundTrace, int(*bound));
    return root;
}

WMCVal* CSExprEng::mkVal() {
    if (dbkDebugEnabled) dbkOds("CSExprEng::mkVal()");
    WMCEvalArgs& args = eval->evalArgs;
    bool implicitThis = haveCurrScope && csScopeHasThis(function);
    bool bound = false;
    Node* root = parseAndBind(args.expression.c_str(), implicitThis, &bound, "values bound %d");
    if (!root) return nullptr;
    WMCVal* result = nullptr;
    if (!haveCurrScope) {
        setErr(kernelResString(csNoScopeRes));
    } else if (eval->evalThreadOp == WMCEvalOp_MODIFY) {
        bool newBound = false;
        // The new value's parse starts a fresh error; the target's error, if any, comes first.
        std::string targetErr = errText;
        Node* newRoot = parseAndBind(args.newValue.c_str(), implicitThis, &newBound, "newVal values bound %d");
        if (!targetErr.empty()) {
            errText[0] = '\0';
            setErr(targetErr.c_str());
        }
        if (newRoot && bound && newBound) {
            WMCVal* newVal = foldVal(newRoot, true);
            WMCVal* target = newVal ? foldVal(root, false) : nullptr;
            auto* single = dynamic_cast<SingleVal*>(target);
            if (newVal && single) {
                // A refused assignment leaves the target as it was: no value is shown as its new one.
                if (single->setValue(newVal)) {
                    single->getValue();
                    result = single;
                    target = nullptr;
                } else {
                    setErr(kernelResString(csCannotAssignRes));
                }
            }
            delete target;
            delete newVal;
        } else if (newRoot || !parseError) {
            if (!bound || !newBound) setErr(kernelResString(csInvalidIdentifierRes));
        }
        freeTree(newRoot);
    } else if (bound) {
        result = foldVal(root, true);
    } else {
        setErr(kernelResString(csInvalidIdentifierRes));
    }
    freeTree(root);
    return result;
}

bool CSExprEng::bindNode(Node*& slot, Node* parent, bool implicitThis) {
    Node* p = slot;
    if (!p) return true;
    if (!haveCurrScope) {
        dbkAssertFct("haveCurrScope", __FILE__, __LINE__);
        return false;
    }
    p->parent = parent;
    if (p->nodeTy == NodeTy_OP && p->tok == Tok_CAST) {
        if (p->chVec.size() != 2) {
            dbkAssertFct("p->chVec.nElem() == 2", __FILE__, __LINE__);
            return false;
        }
        p->val = resolveCast(p->chVec[0], module);
        if (!p->val) {
            setErr(kernelResString(csInvalidCastRes));
            return false;
        }
        freeTree(p->chVec[0]);
        p->chVec[0] = nullptr;
    }
    if (p->nodeTy == NodeTy_LIST) flattenList(p);
    for (Node*& child : p->chVec)
        if (!bindNode(child, p, implicitThis)) return false;
    switch (p->nodeTy) {
        case NodeTy_IDENT: {
            if (csIsMemberName(p, parent)) return true;
            p->val = eval->bindVar(p->text, *this);
            if (p->val) return true;
            if (!implicitThis) return false;
            // A member of the instance the scope function runs on, as if written "this.name".
            Node* dot = mkOp(Tok_DOT);
            dot->chVec.push_back(mkIdent("this"));
            dot->chVec.push_back(mkIdent(p->text));
            // In its place while it binds, so that a call sees its callee.
            slot = dot;
            if (!bindNode(slot, parent, false)) {
                slot = p;
                freeTree(dot);
                return false;
            }
            freeTree(p);
            return true;
        }
        case NodeTy_CONST:
            if (!p->constant) return false;
            p->val = new SConstVal(eval, p->constant->elemTy, *p->constant);
            return true;
        case NodeTy_RESERVED:
            if (p->tok == Tok_NULL) p->val = new NullVal(eval);
            return true;
        case NodeTy_OP:
            if (p->tok == Tok_DOT && p->chVec.size() == 2) return bindMember(p);
            return true;
        case NodeTy_LIST: return bindList(p);
        default: return true;
    }
}

void CSExprEng::flattenList(Node* p) {
    if (p->chVec.size() != 2) return;
    std::vector<Node*> items{p->chVec[0]};
    csCollectList(p->chVec[1], items);
    p->chVec = std::move(items);
    if (dbkDebugEnabled) dbkOds("expr-list size %d", int(p->chVec.size()));
}

bool CSExprEng::bindMember(Node* p) {
    Node* left = p->chVec[0];
    Node* right = p->chVec[1];
    if (!csIsIdent(right)) {
        dbkAssertFct("right->nodeTy == NodeTy_IDENT", __FILE__, __LINE__);
        return false;
    }
    // A keyword on the left ("int.MaxValue") binds to nothing; folding reports it.
    if (!left || !left->val) return true;
    auto* leftVal = dynamic_cast<SingleVal*>(left->val);
    const uint8_t* ty = left->val->typeSig();
    int32_t tyLen = left->val->typeSigLen();
    WMCClass* cls = leftVal && ty && tyLen > 0 && left->val->sigFormat
                        ? classFromSig(eval, ty, ty + tyLen, left->val->sigFormat->module())
                        : nullptr;
    if (!cls) return false;
    const char* name = right->text;
    bool isField = false;
    // Only the callee of a call names a method; an argument "a.b" is a field or property.
    if (isCallNode(p->parent) && p->parent->chVec[0] == p) {
        p->val = eval->bindMethod(name, cls, *this, leftVal, int32_t(p->parent->chVec.size()) - 1);
    } else {
        AggrVal owner(eval, leftVal->originKind, leftVal);
        p->val = eval->bindField(name, cls, &owner);
        isField = p->val != nullptr;
        if (!p->val) p->val = eval->bindProp(name, cls, *this, leftVal);
    }
    if (!p->val) return false;
    if (isField && csIsIdent(left)) {
        freeTree(left);
        p->chVec[0] = nullptr;
    }
    freeTree(right);
    p->chVec[1] = nullptr;
    return true;
}

bool CSExprEng::bindList(Node* p) {
    Node* first = p->chVec.empty() ? nullptr : p->chVec[0];
    if (p->tok == Tok_LBRACKET) {
        auto* single = first ? dynamic_cast<SingleVal*>(first->val) : nullptr;
        if (!single) return false;
        const uint8_t* ty = single->typeSig();
        int32_t tyLen = single->typeSigLen();
        if (!ty || tyLen <= 0) return false;
        if (isArrayType(ty[0])) {
            ArrayVal array(eval, single);
            p->val = new ArrayItemVal(eval, nullptr, &array);
            return true;
        }
        if (isClassType(ty[0]) && single->sigFormat) {
            WMCClass* cls = classFromSig(eval, ty, ty + tyLen, single->sigFormat->module());
            if (cls) p->val = eval->bindProp("Item", cls, *this, single);
            return p->val != nullptr;
        }
        return false;
    }
    if (!first) {
        dbkAssertFct("p->chVec[0]", __FILE__, __LINE__);
        return false;
    }
    if (!dynamic_cast<FuncVal*>(first->val)) return false;
    p->val = first->val;
    first->val = nullptr;
    if (!(first->nodeTy == NodeTy_OP && first->tok == Tok_DOT && first->chVec.size() == 2 && !first->chVec[1])) {
        dbkAssertFct("l->chVec.nElem() == 2 && l->chVec[1] == 0", __FILE__, __LINE__);
        return false;
    }
    // The call's instance expression takes the place of the member access.
    Node* instance = first->chVec[0];
    first->chVec[0] = nullptr;
    freeTree(first);
    p->chVec[0] = instance;
    if (instance) instance->parent = p;
    return true;
}
