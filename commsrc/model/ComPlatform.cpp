#include "ComPlatform.h"

#ifndef _WIN32
#include "DbkGuid.h"

// The two system interface ids, which Windows builds take from the system library.
const IID IID_IUnknown = dbkGuid("00000000-0000-0000-C000-000000000046");
const IID IID_IClassFactory = dbkGuid("00000001-0000-0000-C000-000000000046");
#endif
