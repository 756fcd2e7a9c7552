// The pseudo tokens of Ostrel IL: the evaluator library names what it cannot reach by a metadata
// token of the debuggee (a string literal, a method, a field or a class it looked up through the
// kernel) by a token 0xEE000000 | n, which the interpreter resolves through the engine.
#pragma once

#include <cstdint>

class SingleVal;
class WMCClass;
class WMCFunction;
struct WMCFieldRec;

constexpr uint32_t ilPseudoTokMark = 0xEE000000u;
// The answer of a reference that names nothing.
constexpr uint32_t ilPseudoTokNone = 0xEEFFFFFFu;

inline bool isILPseudoTok(uint32_t tok) { return (tok & 0xFF000000u) == ilPseudoTokMark; }

struct ILPseudoTok {
    enum Kind : int32_t { StringLit = 0, MethodRef = 1, FieldRef = 2, TypeRef = 3 };
    int32_t kind = StringLit;
    uint32_t token = 0;
    SingleVal* stringVal = nullptr;      // StringLit: a STRING constant, already read
    WMCFunction* method = nullptr;       // MethodRef
    const WMCFieldRec* field = nullptr;  // FieldRef: the field, its declaring class and its index there
    WMCClass* fieldClass = nullptr;
    int32_t fieldIx = 0;
    WMCClass* cls = nullptr;  // TypeRef
};

// An engine whose IL may carry pseudo tokens.
class ILPseudoTokSource {
public:
    // The token's entry, or null.
    virtual const ILPseudoTok* findPseudoTok(uint32_t tok) = 0;

protected:
    ~ILPseudoTokSource() = default;
};
