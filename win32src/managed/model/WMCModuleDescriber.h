// A source of module descriptions other than the server: the local metadata reader, which reads a
// module's file itself (used when DBK_LMDRDR is set).
#pragma once

class StringPool;
class WMCModuleReply;

class WMCModuleDescriber {
public:
    virtual ~WMCModuleDescriber() = default;
    // The description of the module file at path (texts in pool or kept by the describer), with
    // symbols looked for in symPath (empty: beside the file); null when it has none.
    virtual WMCModuleReply* localModInfo(const char* path, const char* symPath, StringPool& pool) = 0;
};
