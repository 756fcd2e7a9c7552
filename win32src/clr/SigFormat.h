// Readable text of a metadata signature (a single type, a method or a local-variable signature)
// and the place of each parameter's or local's type bytes inside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rellisten {

class ClrMetaNames;

class SigFormat {
public:
    enum Kind { SingleType = 0, Method = 1, Locals = 2 };

    // Formats at once; sig stays the caller's and must live as long as this object.
    // name: the method name (Method) or a caption (Locals), or null.
    SigFormat(int kind, ClrMetaNames* import, const uint8_t* sig, uint32_t sigLen, const char* name);
    ~SigFormat();
    SigFormat(const SigFormat&) = delete;
    SigFormat& operator=(const SigFormat&) = delete;

    const char* getBuf() const { return _text ? _text : ""; }
    bool hasThis() const { return (_callConv & 0x20) != 0; }
    // The type bytes of parameter or local index; false outside 0..count-1.
    bool paramSig(int index, const uint8_t** typeBytes, uint32_t* typeLen) const;

    // Parameters (Method) or locals (Locals); -1 for a single type.
    int count = -1;

private:
    struct TypeSpan {
        uint32_t offset;
        uint32_t length;
    };

    uint32_t printType(uint32_t at);
    uint32_t printTypeBody(uint32_t at);
    // The convention, the count and each parameter or local (Method: after the return type and name).
    void printList(const char* name);
    // Appends text; answers the number of characters appended, 0 once the text cannot grow.
    size_t append(const char* s);
    void appendUnknownType();

    int _kind;
    int _depth = 0;
    uint8_t _callConv = 0;
    ClrMetaNames* _import;
    const uint8_t* _sig;
    uint32_t _sigLen;
    char* _text = nullptr;
    size_t _textLen = 0;
    size_t _textCap = 0;
    std::vector<TypeSpan> _typeIndices;
};

}  // namespace rellisten
