// A thread's current exception as its object, named by its class from the module's metadata.
#include <string>

#include "CorDebugType.h"
#include "DbkAssert.h"
#include "PcsRefused.h"
#include "DbkTrace.h"
#include "PCSModule.h"
#include "PCSProcState.h"
#include "PCSThread.h"
#include "PcsAlloc.h"
#include "PcsValues.h"

ICorDebugObjectValue* pcsExceptionObject(PCSThread& thread, ICorDebugValue* exception, std::string& className,
                                         const char* traceLead) {
    className.clear();
    bool isNull = false;
    doDerefs(exception, isNull, nullptr);
    dbkAssert(!isNull);
    auto* xValObject = isNull ? nullptr : pcsQuery<ICorDebugObjectValue>(exception, IID_ICorDebugObjectValue);
    HRESULT hr = xValObject ? S_OK : E_NOINTERFACE;
    if (!isNull) dbkAssert(!FAILED(hr) && xValObject);
    exception->Release();
    if (!xValObject) return nullptr;
    IUnknown* classUnk = nullptr;
    // An exception whose class or module the runtime does not name is kept without its class name.
    hr = xValObject->GetClass(&classUnk);
    auto* xClass = pcsRefused(hr, "GetClass") ? nullptr : pcsQuery<ICorDebugClass>(classUnk, IID_ICorDebugClass);
    pcsRelease(classUnk);
    if (!xClass) return xValObject;
    ICorDebugModule* classMod = nullptr;
    if (pcsRefused(xClass->GetModule(&classMod), "GetModule")) classMod = nullptr;
    PCSModule* pcsMod =
        classMod ? thread.owner.findModuleByBaseAddr(getModuleAddr(classMod), appDomIdOfModule(classMod)) : nullptr;
    if (classMod) dbkAssert(pcsMod);
    mdTypeDef classTok = 0;
    if (pcsMod && SUCCEEDED(xClass->GetToken(&classTok))) {
        // The metadata's failures keep the condition the runtime's own check names.
        if (!pcsMod->typeDefName(classTok, className)) dbkAssertFct("!FAILED(hr)", __FILE__, __LINE__);
        if (dbkDebugEnabled) dbkOds("%sexception class %s", traceLead, className.c_str());
    }
    pcsRelease(classMod);
    xClass->Release();
    return xValObject;
}
