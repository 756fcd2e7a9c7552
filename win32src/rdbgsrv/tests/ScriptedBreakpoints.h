// The scripted kernel's breakpoints and source-line iterators, which its process hands out. The
// log and the script are the scripted kernel's own.
#pragma once

#include <cstdint>

#include "DbkInterfaces.h"

// The result each breakpoint and source-line method answers with, one of its own per method.
enum ScriptedBkPtResult : uint32_t {
    getFlagsResult = 0x31,
    setOptResult,
    setEnableResult,
    isVerifiedResult,
    isInvalidResult,
    setConditionResult,
    conditionResultResult,
    occurInfoResult,
    eventMessageResult,
    getLocsResult,
    nLocationsResult,
    clearExceptionResult,
    inspXObjResult,
    nextResult,
    skipResult,
};

// The process's breakpoint creators and its source lines. owner answers getThread for the
// threads the breakpoints name in their calls to the client.
IDbkAddrBkPt* scriptedAddrBkPt(IDbkProc* owner, IDbkBkPtClntOps* ops);
HRESULT scriptedNewSrcBkPt(IDbkProc* owner, IDbkSrcBkPtClntOps* ops, BOOL createDisabled, IDbkSrcBkPt** out);
HRESULT scriptedSetHLEvBkPt(IDbkProc* owner, IDbkBkPtClntOps* ops, IDbkHLEvBkPt** out);
HRESULT scriptedSetOrbEvBkPt(IDbkProc* owner, IDbkBkPtClntOps* ops, IDbkOrbEvBkPt** out);
HRESULT scriptedSetXEvBkPt(IDbkProc* owner, IDbkBkPtClntOps* ops, IDbkXEvBkPt** out);
HRESULT scriptedGetSrcLines(CodePos cp, IDbkSrcLines** out);
