// Source mutations of the compiler fuzzer.

#include "source_mutations.h"

#include <algorithm>
#include <cstddef>

namespace {

std::string FuzzRepeat(const char* text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += text;
    return out;
}

// The declarations of one nested construct, as they stand in an implementation section.
std::string NestedFuzzDeclarations(int kind, int depth) {
    switch (kind) {
        case 0: return "const N = " + FuzzRepeat("(", depth) + "1" + FuzzRepeat(")", depth) + ";\n";
        case 1: return "const N = " + FuzzRepeat("not ", depth) + "1;\n";
        case 2: return "const N = " + FuzzRepeat("-(", depth) + "1" + FuzzRepeat(")", depth) + ";\n";
        case 3: {
            std::string out;
            for (int i = 0; i < depth; ++i) out += "procedure P" + std::to_string(i) + ";\n";
            return out + FuzzRepeat("begin end;\n", depth);
        }
        case 4: return "type T = " + FuzzRepeat("array[0..0] of ", depth) + "Byte;\n";
        case 5: return "type R = " + FuzzRepeat("record F: ", depth) + "Byte" + FuzzRepeat("; end", depth) + ";\n";
        case 6:
            return "const A: " + FuzzRepeat("array[0..0] of ", depth) + "Byte = " + FuzzRepeat("(", depth) + "1" +
                   FuzzRepeat(")", depth) + ";\n";
        case 7: return "{$IF " + FuzzRepeat("(", depth) + "1" + FuzzRepeat(")", depth) + " = 1}{$IFEND}\n";
        default:
            return "type G<X> = record end;\nvar V: " + FuzzRepeat("G<", depth) + "Byte" + FuzzRepeat(">", depth) +
                   ";\n";
    }
}

// Words with a meaning of their own to the scanner or the parser, and the starts of constructs
// that end only later (comments, strings, directives).
const char* const kFuzzWords[] = {
    "{$IF 1",
    "{$IFDEF X}",
    "{$ENDIF}",
    "{$ELSE}",
    "{$I ",
    "{$INCLUDE x}",
    "(*$IF ",
    "{",
    "(*",
    "//",
    "'",
    "#",
    "#$",
    "^Z",
    "#255",
    "'a' + 'b'",
    "external",
    "external 'k.dll' name 'f';",
    "forward;",
    "begin",
    "end",
    "end.",
    "record",
    "class",
    "interface",
    "implementation",
    "type X = ;",
    "X = Integer;",
    "const ",
    "var ",
    "procedure ",
    "function ",
    "array[",
    "of ",
    "set of ",
    "..",
    "(",
    ")",
    "[",
    "]",
    "<",
    ">",
    ":=",
    "=",
    "@",
    "^",
    "&",
    "$FFFFFFFF",
    "1e4932",
    "9223372036854775808",
    "DWord($80000000)",
    "Ord('a')",
    "SizeOf(Integer)",
    "initialization",
    "finalization",
    "uses ",
    "System.",
    "packed ",
    "object",
    "helper for ",
    "property ",
    "generic",
    "<T>",
    "{$A8}",
    "{$DEFINE X}",
    "{$MESSAGE 'm'}",
    "{$R *.res}",
};

const char* const kBadUtf8[] = {
    "\xC3", "\xFF\xFE", "\xE2\x82", "\xC0\x80", "\xED\xA0\x80", "\xF8\x88\x80\x80\x80", "\xC3\xA9", "\xEF\xBB\xBF"};

std::size_t FuzzPosition(const std::string& s, FuzzRandom& random) {
    return s.empty() ? 0 : random.Below(static_cast<std::uint32_t>(s.size() + 1));
}

// Line starts of s (always at least one, at 0).
std::vector<std::size_t> FuzzLineStarts(const std::string& s) {
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i] == '\n') starts.push_back(i + 1);
    return starts;
}

void FuzzPickLine(const std::string& s, FuzzRandom& random, std::size_t* begin, std::size_t* end) {
    std::vector<std::size_t> starts = FuzzLineStarts(s);
    std::size_t i = random.Below(static_cast<std::uint32_t>(starts.size()));
    *begin = starts[i];
    *end = i + 1 < starts.size() ? starts[i + 1] : s.size();
}

int FuzzNestingDepth(FuzzRandom& random) {
    switch (random.Below(4)) {
        case 0: return 1 + static_cast<int>(random.Below(200));
        case 1: return 1000;
        case 2: return 5000;
        default: return 100000;
    }
}

void MutateSourceOnce(std::string& s, const std::string& other, FuzzRandom& random) {
    switch (random.Below(11)) {
        case 0: {  // byte flips
            if (s.empty()) return;
            for (std::uint32_t n = 1 + random.Below(8); n; --n)
                s[random.Below(static_cast<std::uint32_t>(s.size()))] ^= static_cast<char>(1u << random.Below(8));
            return;
        }
        case 1:  // truncation
            s.resize(FuzzPosition(s, random));
            return;
        case 2: {  // deleted lines
            std::size_t begin, end;
            for (std::uint32_t n = 1 + random.Below(3); n; --n) {
                FuzzPickLine(s, random, &begin, &end);
                s.erase(begin, end - begin);
            }
            return;
        }
        case 3: {  // a repeated line
            std::size_t begin, end;
            FuzzPickLine(s, random, &begin, &end);
            std::string line = s.substr(begin, end - begin);
            std::string copies;
            for (std::uint32_t n = 1 + random.Below(40); n; --n) copies += line;
            s.insert(begin, copies);
            return;
        }
        case 4: {  // a deeply nested construct
            std::size_t begin, end;
            FuzzPickLine(s, random, &begin, &end);
            s.insert(begin,
                     NestedFuzzDeclarations(static_cast<int>(random.Below(kNestingKinds)), FuzzNestingDepth(random)));
            return;
        }
        case 5:  // NUL bytes
            s.insert(FuzzPosition(s, random), random.Below(2) ? 1 : 1 + random.Below(4), '\0');
            return;
        case 6:  // invalid (or surprising) UTF-8
            s.insert(FuzzPosition(s, random), kBadUtf8[random.Below(sizeof kBadUtf8 / sizeof *kBadUtf8)]);
            return;
        case 7: {  // a very long line: a long name, number, string or run of one character
            std::size_t length = 200 + random.Below(random.Below(2) ? 3000 : 200000);
            static const char* const kFill[] = {"a", "9", "'", " ", "x'", "(", "$"};
            std::string fill = kFill[random.Below(sizeof kFill / sizeof *kFill)];
            std::string line;
            while (line.size() < length) line += fill;
            s.insert(FuzzPosition(s, random), line);
            return;
        }
        case 8: {  // a piece of another source
            if (other.empty()) return;
            std::size_t from = random.Below(static_cast<std::uint32_t>(other.size()));
            std::size_t length = std::min<std::size_t>(other.size() - from, 1 + random.Below(400));
            s.insert(FuzzPosition(s, random), other.substr(from, length));
            return;
        }
        case 9: {  // a word of the language
            std::string word = kFuzzWords[random.Below(sizeof kFuzzWords / sizeof *kFuzzWords)];
            s.insert(FuzzPosition(s, random), " " + word + " ");
            return;
        }
        default: {  // a byte range copied elsewhere
            if (s.empty()) return;
            std::size_t from = random.Below(static_cast<std::uint32_t>(s.size()));
            std::size_t length = std::min<std::size_t>(s.size() - from, 1 + random.Below(64));
            std::string piece = s.substr(from, length);
            s.insert(FuzzPosition(s, random), piece);
            return;
        }
    }
}

}  // namespace

FuzzRandom::FuzzRandom(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {
    if (!state_) state_ = 1;
    for (int i = 0; i < 4; ++i) Next();
}

std::uint64_t FuzzRandom::Next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1Dull;
}

std::uint32_t FuzzRandom::Below(std::uint32_t bound) { return static_cast<std::uint32_t>((Next() >> 32) % bound); }

std::string NestedUnitSource(int kind, int depth) {
    return "unit Deep;\ninterface\nimplementation\n" + NestedFuzzDeclarations(kind, depth) + "end.\n";
}

const char* NestingKindName(int kind) {
    static const char* const kNames[kNestingKinds] = {"parentheses",     "not",         "negation",
                                                      "routines",        "array types", "records",
                                                      "typed constants", "directive",   "generic arguments"};
    return kind >= 0 && kind < kNestingKinds ? kNames[kind] : "?";
}

std::string MutateSource(const std::string& seed, const std::string& other, FuzzRandom& random) {
    std::string s = seed;
    for (std::uint32_t n = 1 + random.Below(4); n; --n) MutateSourceOnce(s, other, random);
    return s;
}
