// Managed code addresses as hash keys: the hash mixes module, token and offset; a probe that is
// not a managed code address equals nothing.
#pragma once

#include <cstdint>

#include "DbkProcAddr.h"
#include "HashTable.h"

using WMCAddr = DbkProcAddr_t;

template <class V>
struct WMCAddrKey {
    static uint32_t hash(const WMCAddr& a) { return a.u.wmcil.modId ^ a.u.wmcil.funcTok ^ a.u.wmcil.off; }
    static bool equal(const typename HashTable<V, WMCAddr>::Entry* e, const WMCAddr& probe) {
        return probe.form == DAF_WMCIL && probe.u.wmcil.modId == e->key.u.wmcil.modId &&
               probe.u.wmcil.funcTok == e->key.u.wmcil.funcTok && probe.u.wmcil.off == e->key.u.wmcil.off;
    }
};
