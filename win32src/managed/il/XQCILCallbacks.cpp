#include "XQCILCallbacks.h"

#include <cstring>
#include <string>
#include <vector>

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "SigFormat.h"
#include "WMCClass.h"
#include "WMCEvaluatorOstrel.h"
#include "WMCFunction.h"
#include "WMCMemberLookup.h"
#include "WMCModule.h"
#include "WMCPCntrlReply.h"
#include "WMCProcServices.h"
#include "WMCScopeLookup.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Calling conventions of a member signature (its first byte's low four bits).
constexpr uint8_t xqcilConvDefault = 0;
constexpr uint8_t xqcilConvVararg = 5;
constexpr uint8_t xqcilConvProperty = 8;

// A slot the compilation to IL must not call: traced and reported.
void xqcilRefused(const char* text) {
    if (dbkDebugEnabled) dbkOds("%s", text);
    std::string cond = std::string("!\"") + text + "\"";
    dbkAssertFct(cond.c_str(), __FILE__, __LINE__);
}

// The text in the system code page, terminated; empty when it converts to nothing.
std::string xqcilSystemText(const char* utf8, int length) {
    if (!utf8 || length <= 0) return std::string();
#ifdef _WIN32
    int nWide = MultiByteToWideChar(65001, 0, utf8, length, nullptr, 0);
    if (nWide <= 0) return std::string();
    std::vector<wchar_t> wide(static_cast<size_t>(nWide), L'\0');
    MultiByteToWideChar(65001, 0, utf8, length, wide.data(), nWide);
    int n = WideCharToMultiByte(0, 0, wide.data(), nWide, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(0, 0, wide.data(), nWide, out.data(), n, nullptr, nullptr);
    return std::string(out.c_str());
#else
    // The system code page here is UTF-8 itself.
    return std::string(utf8, strnlen(utf8, size_t(length)));
#endif
}

// The class namespace.className in the current application domain of the process's C#-syntax
// evaluator.
WMCClass* xqcilFindClass(WMCEvaluatorOstrel* owner, const char* nameSpace, const char* className) {
    WMCEvaluator* cs = owner && owner->services ? owner->services->defaultEvaluator() : nullptr;
    if (!cs || !cs->currAppDom) return nullptr;
    std::string qualified = std::string(nameSpace) + "." + className;
    return findClass(cs->currAppDom, qualified.c_str());
}

}  // namespace

unsigned XQCILCallbacks::version() { return dbeval32::DbEval32Version; }

void XQCILCallbacks::getRegisters(dbeval32::REGISTERS* regsArg) {
    if (dbkDebugEnabled) dbkOds("XQCILCallbacks::getRegisters");
    if (regsArg) std::memset(static_cast<void*>(regsArg), 0, sizeof *regsArg);
}

void XQCILCallbacks::setRegisters(dbeval32::REGISTERS*) { xqcilRefused("XQCILCallbacks::setegisters"); }

int XQCILCallbacks::setCurrentThread(int) {
    xqcilRefused("XQCILCallbacks::setCurrentThread");
    return 0;
}

unsigned XQCILCallbacks::setDebugMem(dbeval32::ADDRESS, void*, unsigned) {
    xqcilRefused("XQCILCallbacks::setDebugMem");
    return 0;
}

unsigned XQCILCallbacks::getDebugMem(dbeval32::ADDRESS, void*, unsigned) {
    if (dbkDebugEnabled) dbkOds("XQCILCallbacks::getDebugMem");
    return unsigned(-1);
}

dbeval32::ADDRESS XQCILCallbacks::startFuncCall() {
    xqcilRefused("XQCILCallbacks::startFuncCall");
    return 0;
}

void XQCILCallbacks::doneFuncCall() { xqcilRefused("XQCILCallbacks::doneFuncCall"); }

int XQCILCallbacks::callFunction(dbeval32::ADDRESS) {
    xqcilRefused("XQCILCallbacks::callFunction");
    return 0;
}

void XQCILCallbacks::terminateEval() { xqcilRefused("XQCILCallbacks::terminateEval"); }

dbeval32::ADDRESS XQCILCallbacks::reserveStackSpace(unsigned) {
    if (dbkDebugEnabled) dbkOds("XQCILCallbacks::reserveStackSpace");
    return 0;
}

void XQCILCallbacks::releaseStackSpace(dbeval32::ADDRESS) { xqcilRefused("XQCILCallbacks::releaseStackSpace"); }

int XQCILCallbacks::getEvalThreadID() {
    if (dbkDebugEnabled) dbkOds("XQCILCallbacks::getEvalThreadID()");
    return 1;
}

dbeval32::exceptRecordPtr XQCILCallbacks::getExceptionRecord() {
    if (dbkDebugEnabled) dbkOds("XQCILCallbacks::getExceptionRecord");
    return nullptr;
}

void XQCILCallbacks::dbkODS(char*) { xqcilRefused("XQCILCallbacks::dbkODS"); }

unsigned XQCILCallbacks::getNamedExports(dbeval32::STabIndx) {
    xqcilRefused("XQCILCallbacks::getNamedExports()");
    return 0;
}

dbeval32::ADDRESS XQCILCallbacks::getNamedExportItem(dbeval32::STabIndx, unsigned, const char**) {
    xqcilRefused("XQCILCallbacks::getNamedExportItem()");
    return 0;
}

dbeval32::ADDRESS XQCILCallbacks::getExportAddress(dbeval32::STabIndx, const char*, expCmpFunc) {
    xqcilRefused("XQCILCallbacks::getExportAddress");
    return 0;
}

const char* XQCILCallbacks::getExportName(dbeval32::STabIndx, dbeval32::ADDRESS) {
    xqcilRefused("XQCILCallbacks::getExportName");
    return nullptr;
}

dbeval32::ADDRESS XQCILCallbacks::lookupSymbolAddress(dbeval32::STabIndx, const char*, dbeval32::STabIndx*) {
    xqcilRefused("XQCILCallbacks::lookupSymbolAddress");
    return 0;
}

void XQCILCallbacks::mkStringLit(char* text, int length, unsigned* token) {
    std::string converted = xqcilSystemText(text, length);
    int32_t size = int32_t(converted.size()) + 1;
    if (dbkDebugEnabled) dbkOds("XQCILCallbacks::mkStringLit %s len %d", converted.c_str(), int(size));
    if (token && owner) *token = owner->engine.addStringLitTok(converted.c_str(), size);
}

void XQCILCallbacks::mkTypeRef(char* assembly, char* nameSpace, char* className, unsigned* token) {
    if (dbkDebugEnabled)
        dbkOds("XQCILCallbacks::mkTypeRef %s %s %s", assembly ? assembly : "", nameSpace ? nameSpace : "",
               className ? className : "");
    unsigned tok = ilPseudoTokNone;
    if (nameSpace && nameSpace[0] && className && className[0]) {
        if (WMCClass* cls = xqcilFindClass(owner, nameSpace, className)) {
            tok = owner->engine.addTypeRefTok(cls);
            if (dbkDebugEnabled)
                dbkOds("XQCILCallbacks::mkTypeRef() class %s mod %s", cls->name(),
                       cls->module && cls->module->imagePath() ? cls->module->imagePath() : "");
        }
        if (dbkDebugEnabled) dbkOds("XQCILCallbacks::mkTypeRef(%s)->0x%x", className, tok);
    }
    if (token) *token = tok;
}

void XQCILCallbacks::mkMemberRef(char* assembly, char* nameSpace, char* className, char* member, unsigned char* sig,
                                 int sigLen, unsigned* token) {
    if (dbkDebugEnabled)
        dbkOds("XQCILCallbacks::mkMemberRef assemb %s ns %s class %s memb %s", assembly ? assembly : "",
               nameSpace ? nameSpace : "", className ? className : "", member ? member : "");
    unsigned tok = ilPseudoTokNone;
    // The unit class of an Ostrel module is named "$Unit" by the compiler and "Unit" in metadata.
    const char* name = className && std::strcmp(className, "$Unit") == 0 ? className + 1 : className;
    if (nameSpace && nameSpace[0] && name && name[0] && member) {
        WMCClass* cls = xqcilFindClass(owner, nameSpace, name);
        if (cls && sig && sigLen > 0) {
            uint8_t conv = sig[0] & 0x0F;
            WMCClass* declaring = nullptr;
            int32_t ix = 0;
            if (conv == xqcilConvProperty) {
                if (dbkDebugEnabled) dbkOds("propRef");
                const WMCNamedWords* prop = nullptr;
                if (findProp(cls, member, &prop, &declaring, &ix) && prop) tok = prop->w[0];
            } else if (conv == xqcilConvDefault || conv == xqcilConvVararg) {
                if (dbkDebugEnabled) {
                    dbkOds("methRef");
                    SigFormat text(1, owner->engine.module, sig, uint32_t(sigLen), member);
                    dbkOds("sig %s", text.getBuf());
                }
                WMCFunction* func = nullptr;
                if (findMeth(cls, member, &func, &declaring, &ix, sig, sigLen) && func)
                    tok = owner->engine.addMethodRefTok(func);
            } else {
                if (dbkDebugEnabled) dbkOds("FieldRef");
                const WMCFieldRec* field = nullptr;
                if (findField(cls, member, &field, &declaring, &ix) && field)
                    tok = owner->engine.addFieldRefTok(field, declaring, ix);
            }
        }
        if (dbkDebugEnabled) dbkOds("XQCILCallbacks::mkMemeberRef(%s.%s)->0x%x", nameSpace, name, tok);
    } else if (dbkDebugEnabled) {
        dbkOds("XQCILCallbacks::mkMemeberRef->0x%x", tok);
    }
    if (token) *token = tok;
}

void XQCILCallbacks::notifyTempVarSig(int varNo, unsigned char*, int sigLen) {
    if (dbkDebugEnabled) dbkOds("XQCILCallbacks::notifyTempVarSig varNo %d sigLen %d", varNo, sigLen);
}
