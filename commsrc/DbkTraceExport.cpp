// The exported log-file entry of a library that links the trace engine (see DbkTrace.h).
#include "DbkTrace.h"

void* _setLogFileH(void* handle, bool isRemote, uint32_t reserved) {
    return dbkSetLogFileH(handle, isRemote, reserved);
}
