// The managed process's evaluator of Ostrel expressions. It parses nothing itself: it binds the
// managed-code build of the Ostrel compiler, QUORLEXIL26.DLL, loaded by full path from the kernel
// library's own directory (never through the library search order), tells its evaluator object of
// every module, and has it compile each expression to IL, which the IL interpreter runs. Without
// the library, its entry or an evaluator object, init answers false and the process goes on with
// its C#-syntax evaluator only.
#pragma once

#include <cstdint>
#include <string>

#include "OstrelExprEng.h"
#include "WMCEvaluator.h"
#include "XQCILCallbacks.h"
#include "dbeval32.h"

constexpr char wmcOstrelLibraryName[] = "QUORLEXIL26.DLL";

class WMCEvaluatorOstrel : public WMCEvaluator {
public:
    // libraryPath: the library to bind; null for QUORLEXIL26.DLL beside the kernel library.
    WMCEvaluatorOstrel(IProc* proc, WMCProcServices* services, const char* libraryPath = nullptr);
    ~WMCEvaluatorOstrel() override;

    // True once the library gave an evaluator object; else traces why not.
    bool init() override;
    // The library's entry, null when it has none.
    static DbEval32InitProc_t load(void* module);
    // The library's symbol table of a module: made when it is loaded, deleted when it goes.
    void moduleDelta(ExeFile* image, const WMCModuleReply* reply, WMCModule* mod, bool isAdd,
                     const char* symDirs) override;
    const char* identString() override { return "WMCEvaluatorOstrel"; }
    ExprEng* exprEng() override { return &engine; }

    // The library "QUORLEXIL26.DLL" in the directory of the kernel library.
    static std::string defaultLibraryPath();

    XQCILCallbacks callbacks;
    OstrelEv::OstrelExprEng engine;
    dbeval32::DbEval32* compEval = nullptr;
    void* library = nullptr;
    std::string notBoundWhy;  // empty once bound
};
