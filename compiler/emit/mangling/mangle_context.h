#pragma once
// The state of one link name under construction: its output buffer, the dictionary of substitution
// candidates, and the pushes every part of the mangler writes through. Candidates are registered
// in the order of the C++ ABI's substitution rules: a part whose canonical text is already in the
// dictionary is written as the reference to it (S_, S0_, S1_ ...) instead.

#include <cstdint>
#include <string>

#include "link_names.h"

struct HZDesc;
struct StrBuf;
struct UnitRecord;

struct MangleKey {
    const char* bytes;
    std::int32_t length;
};

struct MangleContext {
    HZDesc* zone;  // made for this one name
    std::uint8_t mode;
    UnitRecord* unit;
    char* buffer;  // not NUL-terminated
    std::int32_t length;
    std::int32_t capacity;
    StrBuf* out;
    std::int32_t attrId;  // of the last C++ type-name attribute written; -1 after a "B" attribute
    MangleKey* keys;
    std::int32_t keyCount;
    std::int32_t keyCapacity;
};

// A written part of the name: where it begins and ends in the buffer, and its candidate id (-1
// for a part that is no candidate, such as a builtin type code).
struct MangledPart {
    std::int32_t start;
    std::int32_t end;
    std::int32_t id;
};

void InitMangleContext(MangleContext* ctx, StrBuf* out, UnitRecord* unit, std::uint8_t mode);
// Appends the name to the output and drops the context's zone.
void FinalizeMangleContext(MangleContext* ctx);
// Namespaces apply: the mode asks for them and the name is made for a unit.
bool WithNamespaces(const MangleContext* ctx);

// ---- pushes --------------------------------------------------------------------------------
void PushBytes(MangleContext* ctx, const char* bytes, std::int32_t n);
void PushText(MangleContext* ctx, const char* text);
// A number below 0 as "n" and its magnitude.
void PushDecimal(MangleContext* ctx, std::int64_t value);
// Length and text, '.' written '@', '$', '&', ':', '[', ']' as '_' and '`' as "__" (the length
// is that of the mapped text); a C++ keyword has its first letter's case flipped.
void PushSourceName(MangleContext* ctx, const char* text, std::int32_t length);
void PushSourceName(MangleContext* ctx, const char* text);
// The mapped text alone, without its length: a global routine's name without C++ encoding.
void PushMappedName(MangleContext* ctx, const char* text);
// The same mapping only for '&', ':', '.' and '`': unit name and type-name attribute components.
void PushLimitedSourceName(MangleContext* ctx, const char* text, std::int32_t length);
// The name mapped as a C++ identifier, preceded by its length.
void PushCppName(MangleContext* ctx, const char* name);
// "_" and the C++ identifier of a resource string's name, as one keyword-checked name with its length.
void PushResStringName(MangleContext* ctx, const char* name);
// Replaces the bytes from start to end by text.
void ReplaceSpan(MangleContext* ctx, std::int32_t start, std::int32_t end, const char* text, std::int32_t n);
void RemoveSpan(MangleContext* ctx, std::int32_t start, std::int32_t n);

// ---- substitutions ---------------------------------------------------------------------------
// "S_" for id 0, else "S", id - 1 in base 36 (upper case digits) and "_".
std::string SubstitutionText(std::int32_t id);
// The part's text in a key: its substitution when it has an id, else its bytes.
std::string KeyPart(const MangleContext* ctx, const MangledPart& part);
std::string BufferText(const MangleContext* ctx, std::int32_t start, std::int32_t end);
// Registers the candidate that the buffer holds from start to its end under key: when the key is
// known, that text is replaced by the known id's substitution. Returns the candidate's id.
std::int32_t RegisterCandidate(MangleContext* ctx, std::int32_t start, const std::string& key);
// A simple candidate: its key is its text.
MangledPart RegisterSimple(MangleContext* ctx, std::int32_t start);
// Marks (P, R, K, U9__closure ...) written from start before the inner part: key the marks and
// the inner part's key.
MangledPart RegisterQualified(MangleContext* ctx, std::int32_t start, const MangledPart& inner);

// The words of a template argument list or a function type: its parts, with the text between them.
struct WordList {
    static constexpr int kInline = 8;
    MangledPart inlineWords[kInline];
    MangledPart* words;
    std::int32_t count;
    std::int32_t capacity;
};
void InitWordList(WordList* list);
void AddWord(MangleContext* ctx, WordList* list, const MangledPart& word);
// Registers the text from start to the buffer's end, made of the words, as one candidate; a list
// of exactly one word spanning it all is that word.
MangledPart RegisterWords(MangleContext* ctx, std::int32_t start, const WordList* list);

// ---- nested names --------------------------------------------------------------------------
// One nested name under construction ("N" ... "E", or a name without them).
struct NameParam {
    MangleContext* ctx;
    std::int32_t prefixId;    // of the prefix built so far, -1 when none
    std::int32_t start;       // where the name began (its "N" when it has one)
    std::int32_t compStart;   // where its first component begins
    std::int32_t lastEnd;     // after the last registered component
    std::int32_t components;  // the source names it holds, those a substitution stands for included
    bool substituted;         // the name so far is one substitution and nothing more
    bool nested;
};
void BeginName(NameParam* np, MangleContext* ctx, bool nested);
// The component written from begin to the buffer's end; registered unless told otherwise.
void AddComponent(NameParam* np, std::int32_t begin, bool registered = true);
// After a registered component, its template arguments ("I" ... "E") written into words.
void AddTemplateArgs(NameParam* np, std::int32_t templateNameEnd, WordList* args);
// Writes "I", the arguments writeArgs adds to a word list, and "E" after the name's last component,
// and registers them with it as a template-id.
template <typename WriteArgs>
void PushTemplateArgs(NameParam* np, WriteArgs writeArgs) {
    std::int32_t nameEnd = np->ctx->length;
    WordList args;
    InitWordList(&args);
    PushText(np->ctx, "I");
    writeArgs(&args);
    PushText(np->ctx, "E");
    AddTemplateArgs(np, nameEnd, &args);
}
// Closes the name: its "E"; without both "N" and "E" when it is a single substitution or holds a
// single source name (with or without template arguments), unless told to keep them.
MangledPart EndName(NameParam* np, bool keepNested = false);
