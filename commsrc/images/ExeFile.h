// The record of one image loaded into a debugged process: its sections, its kind of debug
// information, its names and its load address.
#pragma once

#include <cstdint>
#include <vector>

#include "DbkList.h"
#include "DbkTypes.h"

class ILinkUnit;
class IProc;

// One section of an image as the kernel keeps it. Addresses are 64 bits wide so that one record
// serves the 32-bit and the 64-bit kernels.
struct ObjInfo {
    uint64_t base;  // load address of the section
    uint32_t len;   // its length
    int32_t isText;
    void* objTab;
};

class ExeFile : public ListLink {
public:
    // One symbol of the image.
    struct Sym {
        const char* name = nullptr;
        uint64_t addr = 0;
        uint32_t size = 0;
        uint32_t flags = 0;
        bool isFunc() const { return (flags & 7) == 2; }
    };

    // path is required: the record is found and shown by it.
    ExeFile(IProc* proc, const char* path, uint64_t baseAddress);
    ~ExeFile() override;
    ExeFile(const ExeFile&) = delete;
    ExeFile& operator=(const ExeFile&) = delete;

    // Symbol access; an image reader that has symbols supplies it.
    virtual int32_t getNSyms() = 0;
    virtual const char* getSym(int32_t index) = 0;
    // Fills sym for the named symbol; false when the image has no such symbol.
    virtual bool getSym(const char* name, Sym& sym) = 0;
    virtual uint64_t getSymAddr(const char* name) = 0;
    virtual const char* getSymName(uint64_t address) = 0;
    virtual void* getObjContents(int32_t index) = 0;
    virtual uint64_t getAddrOfProcedure(uint64_t address) = 0;
    virtual int32_t getNearestSymName(uint64_t address, char* buffer, int32_t size) = 0;
    virtual int32_t findObj(const char* name) = 0;
    // Loads the evaluator the image's own debug information needs; the base needs none.
    virtual void loadDbgEval() {}
    // Whether the image is a run-time package of the system's own compiler.
    virtual bool isXQCVKP() { return false; }

    // The display name: the module name (or the path when that is empty) without directory,
    // cut at its first dot.
    const char* uiName();
    DbkEvalTy_t dbgInfoTy() const { return evalTy; }
    bool hasDbgInfo() const { return evalTy != DbkEval_ASM; }
    const char* modName() const { return modNameBuf; }
    const char* path() const { return fullNameOfFile; }
    const char* pathName() const { return fullNameOfFile; }
    // The image is to be read from another file from now on.
    void setPath(const char* path);
    uint64_t baseAddr() const { return baseAddress; }
    uint64_t entryAddr() const { return entryAddress; }
    int32_t nObjects() const { return int32_t(info.objects.size()); }
    const ObjInfo& object(int32_t i) const { return *info.objects[size_t(i)]; }

    ListOf<ILinkUnit*> linkUnits;
    IProc* proc;
    struct {
        std::vector<ObjInfo*> objects;  // owned
        bool wasCracked = false;        // the sections are known
    } info;
    DbkEvalTy_t evalTy = DbkEval_ASM;
    char modNameBuf[256] = {};
    char* fullNameOfFile = nullptr;  // owned
    char* uiNameBuf = nullptr;       // owned, made on first use
    uint64_t baseAddress;
    uint64_t entryAddress = 0;

protected:
    void clearObjects();
};

// The file-name part of a path: the text after its last backslash or slash.
const char* imageFileName(const char* path);
