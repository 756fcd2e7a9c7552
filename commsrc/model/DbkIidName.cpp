#include "DbkIidName.h"

#include <cstdio>

#include "DbkGuid.h"
#include "DbkInterfaces.h"

namespace {
struct KnownIid {
    const IID* iid;
    const char* name;
};

#define KNOWN(I) \
    { &IID_##I, "IID_" #I }
const KnownIid knownIids[] = {
    KNOWN(IUnknown),
    KNOWN(IClassFactory),
    KNOWN(IDbkSession),
    KNOWN(IDbkProc),
    KNOWN(IDbkThread),
    KNOWN(IDbkEvaluator),
    KNOWN(IDbkLinkUnit),
    KNOWN(IDbkBkPt),
    KNOWN(IDbkAddrBkPt),
    KNOWN(IDbkSrcBkPt),
    KNOWN(IDbkXEvBkPt),
    KNOWN(IDbkInspect),
    KNOWN(IDbkDisasm),
    KNOWN(IDbkTContext),
    KNOWN(IDbkSessionClntOps),
    KNOWN(IDbkProcClntOps),
    KNOWN(IDbkThreadClntOps),
    KNOWN(IDbkBkPtClntOps),
    KNOWN(IDbkSrcBkPtClntOps),
    KNOWN(IDbkLinkUnitClntOps),
    KNOWN(IDbkEvaluatorClntOps),
    KNOWN(IDbkHLEvBkPt),
};
#undef KNOWN
static_assert(sizeof knownIids / sizeof knownIids[0] == 22);

char unknownText[64];
}  // namespace

const char* iidName(REFIID iid) {
    for (const KnownIid& k : knownIids)
        if (dbkGuidEqual(*k.iid, iid)) return k.name;
    std::snprintf(unknownText, sizeof unknownText,
                  "%08x-%04hx-%04hx-%02hx%02hx-%02hx%02hx%02hx%02hx%02hx%02hx<unknown>",
                  static_cast<unsigned>(iid.Data1), static_cast<unsigned short>(iid.Data2),
                  static_cast<unsigned short>(iid.Data3), static_cast<unsigned short>(iid.Data4[0]),
                  static_cast<unsigned short>(iid.Data4[1]), static_cast<unsigned short>(iid.Data4[2]),
                  static_cast<unsigned short>(iid.Data4[3]), static_cast<unsigned short>(iid.Data4[4]),
                  static_cast<unsigned short>(iid.Data4[5]), static_cast<unsigned short>(iid.Data4[6]),
                  static_cast<unsigned short>(iid.Data4[7]));
    return unknownText;
}
