// The record of one image loaded into a debugged process: its sections, its kind of debug
// information, its names and its load address.
#pragma once

#include <cstdint>
#include <vector>

#include "DbkList.h"
#include "DbkTypes.h"

class ILinkUnit;
class IProc;

// One section of an image as the kernel keeps it.
struct ObjInfo {
    uint32_t base;  // load address of the section
    uint32_t len;   // its virtual size
    int32_t isText;
    void* objTab;
};

class ExeFile : public ListLink {
public:
    // path is required: the record is found and shown by it.
    ExeFile(IProc* proc, const char* path, uint32_t baseAddress);
    ~ExeFile() override;
    ExeFile(const ExeFile&) = delete;
    ExeFile& operator=(const ExeFile&) = delete;

    // Symbol access; an image reader that has symbols supplies it.
    virtual int32_t getNSyms() = 0;
    virtual const char* getSym(int32_t index) = 0;
    virtual uint32_t getSym(const char* name) = 0;
    virtual uint32_t getSymAddr(const char* name) = 0;
    virtual const char* getSymName(uint32_t address) = 0;
    virtual void* getObjContents(int32_t index) = 0;
    virtual uint32_t getAddrOfProcedure(uint32_t address) = 0;
    virtual int32_t getNearestSymName(uint32_t address, char* buffer, int32_t size) = 0;
    virtual int32_t findObj(const char* name) = 0;
    // Loads the evaluator the image's own debug information needs; the base needs none.
    virtual void loadDbgEval() {}

    // The display name: the module name (or the path when that is empty) without directory,
    // cut at its first dot.
    const char* uiName();
    DbkEvalTy_t dbgInfoTy() const { return evalTy; }
    bool hasDbgInfo() const { return evalTy != DbkEval_ASM; }
    const char* modName() const { return modNameBuf; }
    const char* path() const { return fullNameOfFile; }
    int32_t nObjects() const { return int32_t(info.objects.size()); }
    const ObjInfo& object(int32_t i) const { return *info.objects[size_t(i)]; }

    ListOf<ILinkUnit*> linkUnits;
    IProc* proc;
    struct {
        std::vector<ObjInfo*> objects;  // owned
    } info;
    DbkEvalTy_t evalTy = DbkEval_ASM;
    char modNameBuf[256] = {};
    char* fullNameOfFile = nullptr;  // owned
    char* uiNameBuf = nullptr;       // owned, made on first use
    uint32_t baseAddress;

protected:
    void clearObjects();
};

// The file-name part of a path: the text after its last backslash or slash.
const char* imageFileName(const char* path);
