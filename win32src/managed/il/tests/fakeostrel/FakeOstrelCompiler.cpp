#include "FakeOstrelCompiler.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int fakeOstrelSyntaxError = 11;
constexpr int fakeOstrelUnknownMember = 6;
constexpr int fakeOstrelIlTooSmall = 3;
constexpr unsigned fakeOstrelNoToken = 0xEEFFFFFFu;

using Bytes = std::vector<unsigned char>;

void putToken(Bytes& il, unsigned tok) {
    for (int i = 0; i < 4; ++i) il.push_back(static_cast<unsigned char>(tok >> (8 * i)));
}

// Every expression's IL ends with the int32 0 under a calli.
void endIl(Bytes& il) {
    il.insert(il.end(), {0x16, 0x29});
    putToken(il, 0);
}

// The IL and result signature of the expression; the result code.
int compile(dbeval32::DbEval32ClntOps* ops, const std::string& e, Bytes& il, Bytes& sig) {
    if (e == "a + 1") {  // in Calc.Program.Add(int a, int b): a is argument 1
        il = {0x03, 0x17, 0x58};
        sig = {0x08};
    } else if (e == "a > 1") {
        il = {0x03, 0x17, 0xFE, 0x02};
        sig = {0x02};
    } else if (e == "Twice(3)") {
        unsigned char twiceSig[] = {0x00, 0x01, 0x08, 0x08};
        unsigned tok = fakeOstrelNoToken;
        ops->mkMemberRef(const_cast<char*>("Lib"), const_cast<char*>("Lib"), const_cast<char*>("Util"),
                         const_cast<char*>("Twice"), twiceSig, 4, &tok);
        if (tok == fakeOstrelNoToken) return fakeOstrelUnknownMember;
        il = {0x19, 0x28};
        putToken(il, tok);
        sig = {0x08};
    } else if (e == "'abc'") {
        unsigned tok = fakeOstrelNoToken;
        ops->mkStringLit(const_cast<char*>("abc"), 3, &tok);
        il = {0x72};
        putToken(il, tok);
        sig = {0x0E};
    } else if (e == "d") {  // in Calc.Program.Main: d is local 0
        il = {0x06};
        sig = {0x1C};
    } else if (e == "p.x") {  // in Calc.Program.Main: p is local 6
        unsigned char fieldSig[] = {0x06, 0x08};
        unsigned tok = fakeOstrelNoToken;
        ops->mkMemberRef(const_cast<char*>("Calc"), const_cast<char*>("Calc.Shapes"), const_cast<char*>("Point"),
                         const_cast<char*>("x"), fieldSig, 2, &tok);
        if (tok == fakeOstrelNoToken) return fakeOstrelUnknownMember;
        il = {0x11, 0x06, 0x7B};
        putToken(il, tok);
        sig = {0x08};
    } else {
        return fakeOstrelSyntaxError;
    }
    endIl(il);
    return 0;
}

}  // namespace

void fakeOstrelExprToIl(dbeval32::DbEval32ClntOps* ops, const char* expr, int, int, unsigned char* il, int ilSize,
                        unsigned char* sig, int sigSize, const char*, int, int, int* rc, int* ilLen, int* sigLen,
                        int* canModify, char** suffix) {
    Bytes code, type;
    int result = ops && expr ? compile(ops, expr, code, type) : fakeOstrelSyntaxError;
    if (result == 0 && (int(code.size()) > ilSize || int(type.size()) > sigSize)) result = fakeOstrelIlTooSmall;
    if (result == 0) {
        std::memcpy(il, code.data(), code.size());
        std::memcpy(sig, type.data(), type.size());
    }
    if (rc) *rc = result;
    if (ilLen) *ilLen = result == 0 ? int(code.size()) : 0;
    if (sigLen) *sigLen = result == 0 ? int(type.size()) : 0;
    if (canModify) *canModify = result == 0 ? 1 : 0;
    if (suffix) *suffix = const_cast<char*>("");
}

void fakeOstrelModifyExprToIl(dbeval32::DbEval32ClntOps* ops, const char* expr, const char* newVal, unsigned char* il,
                              int ilSize, const char*, int, int, int* rc, int* ilLen) {
    // "n" given a digit: the digit stored into local 0, then read back.
    Bytes code;
    int result = fakeOstrelSyntaxError;
    if (ops && expr && newVal && std::strcmp(expr, "n") == 0 && newVal[0] >= '0' && newVal[0] <= '8' && !newVal[1]) {
        code = {static_cast<unsigned char>(0x16 + (newVal[0] - '0')), 0x0A, 0x06};
        endIl(code);
        result = int(code.size()) > ilSize ? fakeOstrelIlTooSmall : 0;
    }
    if (result == 0) std::memcpy(il, code.data(), code.size());
    if (rc) *rc = result;
    if (ilLen) *ilLen = result == 0 ? int(code.size()) : 0;
}
