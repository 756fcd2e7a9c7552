#include "DbkProcAddr64.h"

#include "DbkAssert.h"

DbkProcAddr64::DbkProcAddr64(uint64_t offset) : DbkProcAddr_t{} {
    form = DAF_64;
    u.a64.off = offset;
}

DbkProcAddr64::DbkProcAddr64(const x64::ProcAddr& a) : DbkProcAddr64(a.pointer()) {}

DbkProcAddr64::DbkProcAddr64(const DbkProcAddr_t& a) : DbkProcAddr_t(a) {
    dbkAssert(a.form == DAF_64);
    // A 32-bit record fills only the low word of the union; the rest is not the client's.
    if (a.form == DAF_32 || a.form == DAF_F32) u.a64.off = a.u.a32.off;
    form = DAF_64;
}
