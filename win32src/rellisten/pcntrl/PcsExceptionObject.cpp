// A thread's current exception as its object, named by its class from the module's metadata.
#include <string>

#include "CorDebugType.h"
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
    // An exception the runtime gives as a null reference or as no object is no object to keep.
    auto* xValObject = isNull ? nullptr : pcsQuery<ICorDebugObjectValue>(exception, IID_ICorDebugObjectValue);
    exception->Release();
    if (!xValObject) {
        if (dbkDebugEnabled) dbkOds("%sexception is %s", traceLead, isNull ? "a null reference" : "no object");
        return nullptr;
    }
    IUnknown* classUnk = nullptr;
    // An exception whose class or module the runtime does not name is kept without its class name.
    HRESULT hr = xValObject->GetClass(&classUnk);
    auto* xClass = pcsRefused(hr, "GetClass") ? nullptr : pcsQuery<ICorDebugClass>(classUnk, IID_ICorDebugClass);
    pcsRelease(classUnk);
    if (!xClass) return xValObject;
    ICorDebugModule* classMod = nullptr;
    if (pcsRefused(xClass->GetModule(&classMod), "GetModule")) classMod = nullptr;
    PCSModule* pcsMod =
        classMod ? thread.owner.findModuleByBaseAddr(getModuleAddr(classMod), appDomIdOfModule(classMod)) : nullptr;
    // A class of a module this server was not told of, or one its metadata does not name, leaves
    // the exception without its class name.
    if (classMod && !pcsMod && dbkDebugEnabled) dbkOds("%sexception class of a module not known", traceLead);
    mdTypeDef classTok = 0;
    if (pcsMod && SUCCEEDED(xClass->GetToken(&classTok))) {
        if (!pcsMod->typeDefName(classTok, className)) className.clear();
        if (dbkDebugEnabled) dbkOds("%sexception class %s", traceLead, className.c_str());
    }
    pcsRelease(classMod);
    xClass->Release();
    return xValObject;
}
