// The kernel's text of a metadata signature blob, and where each outermost type of it lies: the
// return type (or the generic type of an instance) as sub-type -1, then the parameters, the generic
// arguments or an array's element type. Users hand the recorded pieces on as smaller signatures.
#pragma once

#include <cstdint>

class WMCModule;

class SigFormat {
public:
    // kind 0 formats a type signature, 1 a method signature; the blob is copied and formatted at
    // once. name goes into a method's text (not owned, may be null).
    SigFormat(uint32_t kind, WMCModule* module, const uint8_t* blob, uint32_t size, const char* name);
    SigFormat(const SigFormat& other);
    SigFormat& operator=(const SigFormat&) = delete;
    ~SigFormat();

    const char* getBuf() const { return _text ? _text : ""; }
    // Sub-type index (-1 the return or generic type): its bytes inside this formatter's copy of the
    // blob and their length. An index that names nothing leaves both outputs alone.
    void subType(int32_t index, const uint8_t** bytes, uint32_t* length) const;
    // The formatter's copy of the blob, its size, its kind, its module and the name it was given.
    const uint8_t* sig() const { return _sig; }
    uint32_t sigSize() const { return _sigSize; }
    uint32_t kind() const { return _kind; }
    WMCModule* module() const { return _module; }
    const char* name() const { return _name; }

    bool haveRetTy = false;
    uint32_t callConv = 0;
    uint32_t nParams = 0;
    int32_t nSubTypes = 0;
    int32_t rank = -1;
    uint32_t modifierToken = 0;

private:
    struct TypeIndex {
        int32_t offset;
        int32_t length;
    };

    void formatAll();
    // Formats the type at off and answers the blob bytes it used.
    int32_t formatType(int32_t off);
    int32_t formatElement(int32_t off);
    int32_t formatClassToken(int32_t off);
    // An unsigned compressed number at off: its byte count, or -1 for a lead byte 111xxxxx or a
    // number cut by the blob's end.
    int32_t readCompressed(int32_t off, uint32_t* value) const;
    int32_t readCompressedSigned(int32_t off, int32_t* value) const;
    // Ends the text at a cut or malformed place: nothing after it is read.
    int32_t endUnknown(int32_t off);
    void append(const char* s);
    void appendSpace();
    void addTyStart(int32_t off);
    void addTyLen(int32_t len);

    uint32_t _kind;
    char* _text = nullptr;
    int32_t _capacity = 0;
    int32_t _length = 0;
    uint8_t* _sig = nullptr;
    uint32_t _sigSize;
    WMCModule* _module;
    const char* _name;
    int32_t _retOffset = 0;
    uint32_t _retLength = 0;
    int32_t _currTypeIx = 0;
    int32_t _depth = 0;
    int32_t _nesting = 0;
    bool _ended = false;
    TypeIndex* _typeIndices = nullptr;
    int32_t _typeIndexCount = 0;
};
