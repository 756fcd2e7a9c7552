// The target type of a C#-syntax cast: a class named by a dotted name, or an element type named by
// a keyword, as a typed null.
#include <cstdint>
#include <string>
#include <vector>

#include "CSExprEng.h"
#include "CSNode.h"
#include "CSTokens.h"
#include "DbkTrace.h"
#include "ElementTypes.h"
#include "SigFormat.h"
#include "WMCClass.h"
#include "WMCEvaluatorCS.h"
#include "WMCScopeLookup.h"
#include "WMCSingleVals.h"

namespace {

constexpr size_t csMaxCastName = 1023;

// The element type a keyword names as a cast target; 0 for a keyword that names none.
uint8_t csKeywordElemTy(int tok) {
    switch (tok) {
        case Tok_BOOL: return 0x02;
        case Tok_BYTE: return 0x05;
        case Tok_CHAR: return 0x03;
        case Tok_DOUBLE: return 0x0D;
        case Tok_FLOAT: return 0x0C;
        case Tok_INT: return 0x08;
        case Tok_LONG: return 0x0A;
        case Tok_OBJECT: return 0x1C;
        case Tok_SBYTE: return 0x04;
        case Tok_SHORT: return 0x06;
        case Tok_STRING: return 0x0E;
        case Tok_UINT: return 0x09;
        case Tok_ULONG: return 0x0B;
        case Tok_USHORT: return 0x07;
        case Tok_VOID: return 0x01;
        default: return 0;
    }
}

// The dotted name of an identifier or a "." tree; false for anything else in it.
bool csDottedName(const Node* p, std::string& out) {
    if (!p) return false;
    if (p->nodeTy == NodeTy_IDENT) {
        out += p->text ? p->text : "";
        return true;
    }
    if (p->nodeTy != NodeTy_OP || p->tok != Tok_DOT || p->chVec.size() != 2) return false;
    if (!csDottedName(p->chVec[0], out)) return false;
    out += '.';
    return csDottedName(p->chVec[1], out);
}

// A TypeDef, TypeRef or TypeSpec token as a compressed TypeDefOrRef coded index.
void csAppendTypeToken(std::vector<uint8_t>& sig, uint32_t token) {
    uint32_t table = token >> 24;
    uint32_t tag = table == 0x01 ? 1 : table == 0x1B ? 2 : 0;
    uint32_t coded = ((token & 0xFFFFFFu) << 2) | tag;
    if (coded < 0x80) {
        sig.push_back(uint8_t(coded));
    } else if (coded < 0x4000) {
        sig.push_back(uint8_t(0x80 | (coded >> 8)));
        sig.push_back(uint8_t(coded));
    } else {
        sig.push_back(uint8_t(0xC0 | (coded >> 24)));
        sig.push_back(uint8_t(coded >> 16));
        sig.push_back(uint8_t(coded >> 8));
        sig.push_back(uint8_t(coded));
    }
}

}  // namespace

WMCVal* CSExprEng::resolveCast(Node* vec, WMCModule* mod) {
    size_t nCh = vec ? vec->chVec.size() : 0;
    if (dbkDebugEnabled) dbkOds("resolveCast nCh %d", int(nCh));
    std::vector<uint8_t> sig;
    for (size_t i = 0; i < nCh; ++i) {
        Node* c = vec->chVec[i];
        if (!c) continue;
        if (c->nodeTy == NodeTy_RESERVED) {
            uint8_t ty = csKeywordElemTy(c->tok);
            if (!ty) return nullptr;
            sig.push_back(ty);
            continue;
        }
        std::string name;
        if (!csDottedName(c, name)) continue;  // a "*" adds nothing
        if (name.empty() || name.size() > csMaxCastName) continue;
        WMCClass* cls = findClass(eval->primary()->currAppDom, name.c_str());
        if (!cls) continue;
        sig.push_back(ELEMENT_TYPE_CLASS);
        csAppendTypeToken(sig, cls->token);
        mod = cls->module;
    }
    if (sig.empty()) return nullptr;
    SigFormat type(0, mod, sig.data(), uint32_t(sig.size()), nullptr);
    if (dbkDebugEnabled) dbkOds("cast type resolved to %s", type.getBuf());
    return new NullVal(eval, type);
}
