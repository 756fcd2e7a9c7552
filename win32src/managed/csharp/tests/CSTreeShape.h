// A C#-syntax tree as compact text for the tests: identifiers by name, constants as "type value",
// operators as OP(spelling) with "post" after a postfix one, lists as LIST(bracket), reserved
// words by keyword, vectors as VEC, absent children as null.
#pragma once

#include <cinttypes>
#include <cstdio>
#include <string>

#include "CSConversions.h"
#include "CSNode.h"
#include "CSTokens.h"
#include "ElementTypes.h"
#include "ElementVal.h"

namespace cstreeshape {

inline const char* elemTyName(uint8_t ty) {
    switch (ty) {
        case ELEMENT_TYPE_BOOLEAN: return "BOOLEAN";
        case ELEMENT_TYPE_CHAR: return "CHAR";
        case ELEMENT_TYPE_I1: return "I1";
        case ELEMENT_TYPE_U1: return "U1";
        case ELEMENT_TYPE_I2: return "I2";
        case ELEMENT_TYPE_U2: return "U2";
        case ELEMENT_TYPE_I4: return "I4";
        case ELEMENT_TYPE_U4: return "U4";
        case ELEMENT_TYPE_I8: return "I8";
        case ELEMENT_TYPE_U8: return "U8";
        case ELEMENT_TYPE_R4: return "R4";
        case ELEMENT_TYPE_R8: return "R8";
        case ELEMENT_TYPE_STRING: return "STRING";
        default: return "?";
    }
}

// Reals as the hexadecimal bits of their own width, integers in decimal, strings as written.
inline std::string valueText(const ElementVal& v) {
    char buf[64];
    switch (v.elemTy) {
        case ELEMENT_TYPE_STRING: return v.strVal ? std::string(v.strVal) : std::string();
        case ELEMENT_TYPE_BOOLEAN: return csIntOf(v) ? "true" : "false";
        case ELEMENT_TYPE_R4: {
            uint32_t bits = 0;
            for (int k = 0; k < 4; ++k) bits |= uint32_t(v.inlineVal[k]) << (8 * k);
            std::snprintf(buf, sizeof buf, "0x%08" PRIx32, bits);
            return buf;
        }
        case ELEMENT_TYPE_R8: {
            uint64_t bits = 0;
            for (int k = 0; k < 8; ++k) bits |= uint64_t(v.inlineVal[k]) << (8 * k);
            std::snprintf(buf, sizeof buf, "0x%016" PRIx64, bits);
            return buf;
        }
        case ELEMENT_TYPE_U8: std::snprintf(buf, sizeof buf, "%" PRIu64, uint64_t(csIntOf(v))); return buf;
        default: std::snprintf(buf, sizeof buf, "%" PRId64, csIntOf(v)); return buf;
    }
}

inline std::string keyword(int tok) {
    switch (tok) {
        case Tok_BOOL: return "bool";
        case Tok_DECIMAL: return "decimal";
        case Tok_INT: return "int";
        case Tok_NEW: return "new";
        case Tok_NULL: return "null";
        case Tok_OBJECT: return "object";
        case Tok_OUT: return "out";
        case Tok_REF: return "ref";
        case Tok_STRING: return "string";
        case Tok_VOID: return "void";
        case Tok_RANK_SPECIFIER: return "rank_specifier";
        default: return "kw" + std::to_string(tok);
    }
}

inline std::string shape(const Node* p) {
    if (!p) return "null";
    std::string s;
    switch (p->nodeTy) {
        case NodeTy_IDENT: return p->text;
        case NodeTy_CONST: return std::string(elemTyName(p->constant->elemTy)) + " " + valueText(*p->constant);
        case NodeTy_RESERVED: return keyword(p->tok);
        case NodeTy_OP: s = std::string("OP(") + csTokSpelling(p->tok) + ")" + (p->prefix ? "" : "post"); break;
        case NodeTy_LIST: s = std::string("LIST(") + csTokSpelling(p->tok) + ")"; break;
        case NodeTy_VEC: s = "VEC"; break;
    }
    if (p->chVec.empty()) return s;
    s += "[";
    for (size_t i = 0; i < p->chVec.size(); ++i) s += (i ? ", " : "") + shape(p->chVec[i]);
    return s + "]";
}

}  // namespace cstreeshape
