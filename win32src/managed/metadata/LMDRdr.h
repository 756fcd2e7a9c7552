// The local metadata reader: describes a managed module from its file through the runtime's
// metadata dispenser (tables) and symbol binder (source files and lines), with names read from the
// file's own #Strings heap in a mapping the reader keeps. One belongs to a managed process.
#pragma once

#include <string>
#include <vector>

#include "LMDModuleReader.h"
#include "LMDScope.h"
#include "WMCModuleDescriber.h"

struct IMetaDataDispenser;
struct IMetaDataImport;
struct IMetaDataTables;
struct ISymUnmanagedBinder;
struct ISymUnmanagedDocument;
struct ISymUnmanagedReader;

class LMDRdr : public WMCModuleDescriber, private LMDScope {
public:
    // Creates the dispenser and the binder (the side-by-side one, else the older one) as the
    // runtime's in-process classes; a missing one is traced and left null.
    LMDRdr();
    // Takes references to interfaces made elsewhere (either may be null).
    LMDRdr(IMetaDataDispenser* dispenser, ISymUnmanagedBinder* binder, bool binderV2);
    ~LMDRdr() override;
    LMDRdr(const LMDRdr&) = delete;
    LMDRdr& operator=(const LMDRdr&) = delete;

    WMCModuleReply* localModInfo(const char* path, const char* symPath, StringPool& pool) override;
    // Opens the symbol file of the scope's module and lists its documents as the reply's sources;
    // true when the module has symbols.
    bool getSourceFiles(IMetaDataImport* importer, const wchar_t* path, const char* symPath, WMCModuleReply& reply,
                        StringPool& pool);

    bool hasDispenser() const { return mdDispenser != nullptr; }
    bool hasBinder() const { return symBinder != nullptr; }
    bool isBinderV2() const { return binderV2; }
    size_t mappingCount() const { return modules.mappingCount(); }

private:
    // A document of the module being read: its name in the reply's pool, its URL and the document.
    struct DocDescr {
        const char* name = nullptr;
        std::wstring url;
        int32_t sourceFileX = -1;
        ISymUnmanagedDocument* doc = nullptr;
    };

    bool open(const char* path) override;
    bool describeTables(std::vector<LMDTable>& tables, const char*& strings, uint32_t& stringsSize) override;
    bool sourceFiles(const char* path, const char* symPath, WMCModuleReply& reply, StringPool& pool) override;
    void methodLines(uint32_t token, WMCMethodRec& rec) override;
    void close() override;
    void dropDocuments();

    IMetaDataDispenser* mdDispenser = nullptr;
    ISymUnmanagedBinder* symBinder = nullptr;
    bool binderV2 = false;
    ISymUnmanagedReader* symReader = nullptr;
    std::vector<DocDescr> docs;
    IMetaDataImport* iImport = nullptr;
    IMetaDataTables* iTables = nullptr;
    LMDModuleReader modules;
    // The thread whose COM use the reader opened (0 when the thread had COM in another mode).
    unsigned long comThread = 0;
};
