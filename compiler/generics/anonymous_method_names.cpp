// Generated names of routine blocks and of the types made for anonymous methods.

#include "anonymous_method_names.h"

void AppendBlockBaseName(StrBuf*, const ProcBlock*) {}
void AppendBlockLocalName(StrBuf*, const ProcBlock*) {}
void AppendBlockPath(StrBuf*, const ProcBlock*) {}
int IsGenericRootBlock() { return 0; }
std::int32_t RootOwnTypeParamCount() { return 0; }
void AppendMethRefIntfName(StrBuf*, const ProcBlock*) {}
void AppendMethRefBodyName(StrBuf*, const ProcBlock*) {}
void AppendActRecName(StrBuf*, const ProcBlock*) {}
