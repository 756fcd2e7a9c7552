// Bases of the iterator and scope objects; the evaluator back ends supply their methods.
#pragma once

#include "ComImpl.h"
#include "DbkInterfaces.h"

// Stamps out one class per interface, derived from DbkCom and from the interface. The qi method
// compares the asked id with the interface's own and casts before returning, since the interface
// is the second base and its address can differ from the object's.
#define DBK_ITER_BASE(Cls, Intf)                                                                                   \
    class Cls : public DbkCom, public Intf {                                                                       \
    public:                                                                                                        \
        DBK_COM_IUNKNOWN                                                                                           \
        void* qi(REFIID iid) override { return IsEqualIID(iid, IID_##Intf) ? static_cast<Intf*>(this) : nullptr; } \
    };

// The macro body ends in a semicolon, so these lines carry none.
DBK_ITER_BASE(ISrcLines, IDbkSrcLines)
DBK_ITER_BASE(IFuncEntries, IDbkFuncEntries)
DBK_ITER_BASE(ICompUnits, IDbkCompUnits)
DBK_ITER_BASE(IScopeInfo, IDbkScopeInfo)
DBK_ITER_BASE(IScopeItemIter, IDbkScopeItemIter)

#undef DBK_ITER_BASE
