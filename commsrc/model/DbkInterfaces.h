// The kernel object model's interfaces: abstract classes whose function tables have the COM
// layout, so that a kernel and a COM client built by any compiler agree on every slot.
#pragma once

#include <cstdint>

#include "ComPlatform.h"
#include "DbkErrInfo.h"
#include "DbkRecords.h"
#include "DbkRegs.h"
#include "DbkTypes.h"

// The native sub-kernel's service objects exchanged through getSubSessionAPI.
struct SubSessionOps;
struct SubSessionCallbacks;

#define DBK_INTERFACE(I, B, iid) struct I;
#define DBK_METHOD(I, name, params)
#define DBK_END(I)
#include "DbkInterfaces.inc"
#undef DBK_INTERFACE
#undef DBK_METHOD
#undef DBK_END

#define DBK_INTERFACE(I, B, iid) struct I : public B {
#define DBK_METHOD(I, name, params) virtual HRESULT DBK_CALL name params = 0;
#define DBK_END(I) \
    }              \
    ;
#include "DbkInterfaces.inc"
#undef DBK_INTERFACE
#undef DBK_METHOD
#undef DBK_END

#define DBK_INTERFACE(I, B, iid) extern const IID IID_##I;
#define DBK_METHOD(I, name, params)
#define DBK_END(I)
#include "DbkInterfaces.inc"
#undef DBK_INTERFACE
#undef DBK_METHOD
#undef DBK_END
