// Metadata enumerations read in batches until one comes back empty, the enumeration closed after.
#pragma once

#include "MetaDataImport.h"

inline constexpr ULONG pcsEnumBatch = 100;

// call(HCORENUM*, mdToken*, ULONG max, ULONG* got) runs one enumeration step; each(token) takes
// every token in order.
template <class Call, class Each>
void pcsEnumTokens(IMetaDataImport* import, Call call, Each each) {
    HCORENUM e = nullptr;
    mdToken toks[pcsEnumBatch];
    for (;;) {
        ULONG got = 0;
        if (FAILED(call(&e, toks, pcsEnumBatch, &got)) || got == 0) break;
        for (ULONG i = 0; i < got && i < pcsEnumBatch; ++i) each(toks[i]);
    }
    import->CloseEnum(e);
}
