// The export table of one image, copied from the debuggee on first use: every exported function
// with its address, the named ones in the image's name order, and lookups by name and by address.
// A 32-bit and a 64-bit image reader both serve it the image's export directory.
#pragma once

#include <cstdint>
#include <vector>

class ExpSym {
public:
    const char* name() const { return _name; }
    uint64_t rva() const { return _rva; }

    const char* _name = nullptr;  // inside the export table's copy; null for an export by ordinal only
    uint64_t _rva = 0;
};

// Where an image keeps its exports, as its reader found them in the headers.
struct ExportLayout {
    uint64_t base = 0;    // load address of the image
    uint32_t dirRva = 0;  // the export data directory
    uint32_t dirSize = 0;
    uint32_t dataSize = 0;  // bytes of export data, directory included, to copy
    int32_t nFuncs = 0;     // NumberOfFunctions
    int32_t nNames = 0;     // NumberOfNames
    uint32_t funcsRva = 0, namesRva = 0, ordsRva = 0;
};

// What the table asks of its image.
class ExportImage {
public:
    virtual ExportLayout exportLayout() const = 0;
    virtual bool readExportBytes(uint64_t address, void* buf, uint32_t n) const = 0;

protected:
    ~ExportImage() = default;
};

// The table is read on first use; a failed read or an ordinal beyond the functions is tried again
// on the next use. Every array and name of the image is checked against the copy: one outside it
// makes the table empty, a name that does not end inside it is dropped.
class ExpSymTab {
public:
    explicit ExpSymTab(const ExportImage& image) : _image(image) {}
    int32_t nsyms();
    const ExpSym* getSym(int32_t n);
    int32_t nNamedSyms();
    // The n-th named export in the image's name order.
    const ExpSym* namedSym(int32_t n);
    // Bisection over the names, which the image keeps in the order of compare (strcmp when null).
    const ExpSym* find(const char* key, int (*compare)(const char*, const char*) = nullptr);
    // The export at the address; else, with a slack, the last one below it within slack bytes.
    const ExpSym* findByRva(uint64_t address, uint32_t slack);
    // Whether the export's "address" lies inside the export data: its text names another module.
    bool isForwarder(uint64_t rva) const;

private:
    bool init();
    bool doInit();
    void clear();

    std::vector<uint8_t> _secData;  // export data after its 40-byte directory, zero-ended
    std::vector<ExpSym> _syms;
    std::vector<uint32_t> _rvaIndices;   // symbol indices sorted by address
    std::vector<uint32_t> _nameIndices;  // symbol index of each kept name position
    int32_t _nsyms = -1;
    int32_t _nnamedSyms = 0;
    uint64_t _base = 0;
    const ExportImage& _image;
};
