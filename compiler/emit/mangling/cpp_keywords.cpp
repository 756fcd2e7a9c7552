// The C++ keyword table: 256 buckets by name hash, each kept in ascending order of length, and a
// map of the bytes some keyword begins with, so that most names are refused at their first byte.

#include "cpp_keywords.h"

#include <cstring>
#include <initializer_list>

#include "memory.h"
#include "name_hash.h"
#include "options.h"
#include "string_buffers.h"

namespace {

// The C++ output options: C++ object files (-JP) and C++ package libraries (-JL).
constexpr std::uint8_t kObjOutputCpp = 0x02;
constexpr std::uint8_t kObjOutputCppPackage = 0x20;

using KeywordSet = std::initializer_list<const char*>;

// An initializer_list only points at its array, but at namespace scope that array lives as long as
// the list, so the sets can still be read whenever InitCppKeyword first runs.
const KeywordSet kTurbocKeywd = {"__automated", "__published", "__dispid", "__closure", "__property", "_fastcall",
                                 "asm",         "_asm",        "cdecl",    "_cdecl",    "_export",    "_import",
                                 "pascal",      "_pascal",     "_fortran", "_stdcall",  "_declspec"};
// Entered whatever the output options are, so names such as const or __int64 are keywords even
// without C++ output. The table's two longest words are here, __has_trivial_default_constructor
// and __has_nothrow_default_constructor, at 33 characters each.
const KeywordSet kAnsiKeywd = {"const",
                               "signed",
                               "volatile",
                               "__thread",
                               "__import",
                               "__declspec",
                               "__fastcall",
                               "__asm",
                               "__cdecl",
                               "__export",
                               "__pascal",
                               "__fortran",
                               "__stdcall",
                               "__int8",
                               "__int16",
                               "__int32",
                               "__int64",
                               "__uuidof",
                               "__is_lvalue_expr",
                               "__is_rvalue_expr",
                               "__is_complete_type",
                               "__is_void",
                               "__is_integral",
                               "__is_floating_point",
                               "__is_array",
                               "__is_enum",
                               "__is_union",
                               "__is_class",
                               "__is_function",
                               "__is_reference",
                               "__is_lvalue_reference",
                               "__is_rvalue_reference",
                               "__is_arithmetic",
                               "__is_fundamental",
                               "__is_object",
                               "__is_scalar",
                               "__is_compound",
                               "__is_pointer",
                               "__is_member_object_pointer",
                               "__is_member_function_pointer",
                               "__is_member_pointer",
                               "__is_const",
                               "__is_volatile",
                               "__is_empty",
                               "__is_polymorphic",
                               "__is_abstract",
                               "__is_trivial",
                               "__is_standard_layout",
                               "__is_pod",
                               "__has_trivial_default_constructor",
                               "__has_trivial_copy_constructor",
                               "__has_trivial_assign",
                               "__has_trivial_destructor",
                               "__has_nothrow_default_constructor",
                               "__has_nothrow_copy_constructor",
                               "__has_nothrow_assign",
                               "__has_virtual_destructor",
                               "__is_signed",
                               "__is_unsigned",
                               "__array_rank",
                               "__array_extent",
                               "__is_same",
                               "__is_base_of",
                               "__is_convertible",
                               "__msfastcall",
                               "__msreturn",
                               "__attribute__"};
const KeywordSet kGnuKeywd = {"__const", "_inline", "__inline__", "__signed__"};
const KeywordSet kUnixKeywd = {"enum", "void"};
const KeywordSet kCpp0xKeywd = {"alignas",       "alignof",   "char16_t",   "char32_t",    "decltype",
                                "static_assert", "constexpr", "nullptr",    "axiom",       "concept",
                                "concept_map",   "requires",  "late_check", "thread_local"};
const KeywordSet kKAndRKeywd = {"auto",   "break",  "case",     "char",   "continue", "default", "do",
                                "double", "else",   "extern",   "float",  "for",      "goto",    "if",
                                "int",    "long",   "register", "return", "short",    "sizeof",  "static",
                                "struct", "switch", "typedef",  "union",  "unsigned", "while"};
const KeywordSet kDigraphKeywd = {"and",    "and_eq", "bitand", "bitor", "compl", "not",
                                  "not_eq", "or",     "or_eq",  "xor",   "xor_eq"};
const KeywordSet kSingleKeywords = {"__inline", "__except", "__finally"};
// Joins the table only under a C++ output option; without one, class or new is not found and stays
// as it is.
const KeywordSet kCplusKeywd = {"catch",
                                "class",
                                "delete",
                                "friend",
                                "inline",
                                "mutable",
                                "namespace",
                                "new",
                                "operator",
                                "private",
                                "protected",
                                "public",
                                "template",
                                "typename",
                                "export",
                                "this",
                                "throw",
                                "try",
                                "__try",
                                "using",
                                "virtual",
                                "wchar_t",
                                "__rtti",
                                "typeid",
                                "bool",
                                "true",
                                "false",
                                "const_cast",
                                "static_cast",
                                "dynamic_cast",
                                "reinterpret_cast",
                                "explicit",
                                "__classmethod",
                                "__classid",
                                "__ostrelrtti"};
// These four words are in kCplusKeywd as well, so with C++ output each is entered twice. That uses
// pool entries but changes no answer, because a lookup returns at the first match.
const KeywordSet kInlineAndBoolKeywd = {"inline", "bool", "false", "true"};
const KeywordSet kC99Keywd = {"_Bool", "_Complex", "_Imaginary", "restrict"};

// One node of a bucket's chain. Nodes are taken from keywordPool and stay linked; text points at a
// literal, not at a copy.
struct Keyword {
    Keyword* next;
    const char* text;
    // Bytes without the terminator. The chains are sorted by it, so it must not change once the
    // entry is linked.
    std::int32_t length;
    // HashName of the whole text, kept in eight bits, so it cannot index past the 256 buckets.
    std::uint8_t hash;
};

// Every set, and each of the keywords in two of them twice: room for all of them.
constexpr int kKeywordCapacity = 256;

// The table is process-wide and outlives every reset of the compiler's zones, so its entries and
// texts are static: the keyword texts are the literals above.
Keyword keywordPool[kKeywordCapacity];
// Next unused entry of keywordPool. It ends at 184 with the C++ sets and at 149 with the C99 set;
// sets that grow must keep within kKeywordCapacity, since EnterCppKeyword takes the next entry
// without a check.
int keywordCount = 0;
Keyword* cppKeywordBuckets[256];
// No keyword above begins with a capital letter, so a name like TList is refused at its T.
std::uint8_t cppKeywordFirstMap[256];
bool cppKeywordInited = false;

void EnterCppKeyword(const char* text) {
    Keyword* k = &keywordPool[keywordCount++];
    k->text = text;
    k->length = static_cast<std::int32_t>(std::strlen(text));
    k->hash = HashName(text);
    // Before the first entry whose length is not smaller.
    Keyword** link = &cppKeywordBuckets[k->hash];
    while (*link && (*link)->length < k->length) link = &(*link)->next;
    // The new entry goes in front of those of equal length: with lengths 3, 5 and 8 in the chain,
    // another 5 lands between the 3 and the old 5. IsCppKeywordHashLen stops early on the strength
    // of this order and could miss an entry placed after a longer one.
    k->next = *link;
    *link = k;
    cppKeywordFirstMap[static_cast<unsigned char>(text[0])] = 1;
}

void EnterKeywordSet(const KeywordSet& set) {
    for (const char* text : set) EnterCppKeyword(text);
}

// Longer than every keyword: such a text is refused without hashing it.
constexpr std::int32_t kLongestKeyword = 40;

}  // namespace

void InitCppKeyword() {
    // Entering the sets a second time would not fit: even the smaller table of 149 words would
    // then need 298 entries.
    if (cppKeywordInited) return;
    cppKeywordInited = true;
    for (const KeywordSet* set : {&kTurbocKeywd, &kAnsiKeywd, &kGnuKeywd, &kUnixKeywd, &kCpp0xKeywd, &kKAndRKeywd,
                                  &kDigraphKeywd, &kSingleKeywords})
        EnterKeywordSet(*set);
    // Either bit is enough: the mask is 0x22, so 0x02 alone or 0x20 alone brings in the C++ sets.
    if (compOptions.objOutput & (kObjOutputCpp | kObjOutputCppPackage)) {
        EnterKeywordSet(kCplusKeywd);
        EnterKeywordSet(kInlineAndBoolKeywd);
    } else {
        EnterKeywordSet(kC99Keywd);
    }
}

// The text need not be terminated, since length bounds the comparison, which is of exact bytes:
// while is found, While is not. The hash picks the one chain searched, so a hash taken from other
// bytes would make a keyword pass for a plain name.
int IsCppKeywordHashLen(std::uint8_t hash, const char* text, std::int32_t length) {
    InitCppKeyword();
    // The length is tested first so that text[0] is not read for an empty name. The cast matters
    // where char is signed: byte 0xC3 would otherwise index at -61.
    if (length <= 0 || !cppKeywordFirstMap[static_cast<unsigned char>(text[0])]) return 0;
    // The walk ends at the first entry longer than the name: for the three bytes of for, a
    // two-byte entry is passed over and a four-byte entry ends the search.
    for (const Keyword* k = cppKeywordBuckets[hash]; k && k->length <= length; k = k->next)
        if (k->length == length && k->text[0] == text[0] && std::memcmp(k->text, text, length) == 0) return 1;
    return 0;
}

// Serves text that may run on past length: HashName takes no length, so it is given a copy that
// ends there.
int IsCppKeyword(const char* text, std::int32_t length) {
    InitCppKeyword();
    // The upper limit also keeps the copy within its 41 bytes, 40 for the text and one for the
    // terminator.
    if (length <= 0 || length > kLongestKeyword || !cppKeywordFirstMap[static_cast<unsigned char>(text[0])]) return 0;
    char copy[kLongestKeyword + 1];
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return IsCppKeywordHashLen(HashName(copy), copy, length);
}

// Without a zone the text is changed in place, so it must be writable. The result needs no second
// lookup, because the flip turns no keyword of the table into another: try becomes Try, _Bool
// becomes _bool.
char* MakeCppIdent(HZDesc* zone, char* text, std::int32_t length) {
    // The extra byte takes the terminator along, so text[length] must be readable.
    if (zone) text = static_cast<char*>(HZDupMem(zone, text, length + 1));
    for (std::int32_t i = 0; i < length; ++i) {
        char c = text[i];
        // Underscores and digits in front are passed over, so __try becomes __Try; text without an
        // ASCII letter comes back unchanged.
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            // The two cases of an ASCII letter differ in bit 0x20 alone: n is 0x6E and N is 0x4E.
            text[i] = static_cast<char>(c ^ 0x20);
            break;
        }
    }
    return text;
}

// Looks at the tail from start alone, so while appended after System_ is still recognised and the
// buffer ends as System_While. The buffer's text must be terminated, as HashName gets no length.
void ModifyIfCppKeyword(StrBuf* sb, std::int32_t start) {
    std::int32_t length = StrBufLength(sb) - start;
    char* text = sb->data + start;
    if (!IsCppKeywordHashLen(HashName(text), text, length)) return;
    // The flip is made on a copy in heapZone and written back at the same length, so the buffer
    // does not grow or shrink.
    const char* changed = MakeCppIdent(heapZone, text, length);
    StrBufReplaceN(sb, start, length, changed, length);
}
