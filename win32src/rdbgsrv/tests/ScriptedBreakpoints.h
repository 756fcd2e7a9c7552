// The scripted kernel's breakpoints and source-line iterators, which its process hands out. The
// log and the script are the scripted kernel's own.
#pragma once

#include "DbkInterfaces.h"

// One line of the scripted kernel's call log; a value of its script.
void scriptedLogLine(const char* text);
uint32_t scriptedWord(const char* key, uint32_t fallback);

// The process's breakpoint creators and its source lines. owner answers getThread for the
// threads the breakpoints name in their calls to the client.
IDbkAddrBkPt* scriptedAddrBkPt(IDbkProc* owner, IDbkBkPtClntOps* ops);
HRESULT scriptedNewSrcBkPt(IDbkProc* owner, IDbkSrcBkPtClntOps* ops, BOOL createDisabled, IDbkSrcBkPt** out);
HRESULT scriptedSetHLEvBkPt(IDbkProc* owner, IDbkBkPtClntOps* ops, IDbkHLEvBkPt** out);
HRESULT scriptedSetOrbEvBkPt(IDbkProc* owner, IDbkBkPtClntOps* ops, IDbkOrbEvBkPt** out);
HRESULT scriptedSetXEvBkPt(IDbkProc* owner, IDbkBkPtClntOps* ops, IDbkXEvBkPt** out);
HRESULT scriptedGetSrcLines(CodePos cp, IDbkSrcLines** out);
