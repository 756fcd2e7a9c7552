// The general type parser: dispatch on the current token to subranges, enumerations, pointers,
// arrays, sets, records, classes, interfaces, files, packed types, strings, routine types and
// type identifiers; the packed check and the generic-name helpers the type section uses.

#include "type_declarations.h"

#include <cstring>

#include "array_types.h"
#include "constant_expressions.h"
#include "declaration_messages.h"
#include "display_names.h"
#include "enumeration_types.h"
#include "error_recovery.h"
#include "host_callbacks.h"
#include "managed_types.h"
#include "name_hash.h"
#include "scanner.h"
#include "set_and_string_types.h"
#include "subrange_types.h"
#include "symbol_table.h"
#include "system_imports.h"
#include "temporaries.h"
#include "tree_nodes.h"
#include "type_identifiers.h"
#include "type_insight.h"
#include "type_records.h"
#include "type_section_items.h"

std::int32_t packedNesting = 0;
StructuredTypeParsers structuredTypeParsers = {};

namespace {

struct PackedScope {
    PackedScope() { ++packedNesting; }
    ~PackedScope() { --packedNesting; }
};

Symbol* AnonymousSymbol(TypeRecord* type) {
    TypeRecord* owner = symtabState.contextType;
    if (owner && !owner->typeSym) owner = nullptr;
    return MakeAnonTypeSymbol(owner, type, nullptr);
}

// A kind of type whose parser is not installed: reported, skipped up to its end, the error type.
TypeRecord* Unavailable(bool hasEnd) {
    SkipTo(cTypeStart, cNoSkip);
    if (!hasEnd) {
        while (!(classTab[token.code] & (cSemicolon | cAlwaysStop))) Scan();
        return errorType;
    }
    int depth = 0;
    for (;;) {
        switch (token.code) {
            case tRecord:
            case tClass:
            case tObject:
            case tInterface:
            case tDispInterface:
            case tCase:
            case tBegin:
            case tTry: ++depth; break;
            case tEnd: --depth; break;
            default: break;
        }
        if (token.code == tEndOfFile) return errorType;
        Scan();
        if (depth <= 0) return errorType;
    }
}

bool FileComponentRefused(TypeRecord* t) {
    switch (t->form) {
        case kFormFile:
        case kFormText:
        case kFormTypeParam:
        case kFormInstantiated: return true;
        default: return possibleGenericType[t->form] && (t->gen.typeParams || t->gen.typeArgs);
    }
}

TypeRecord* FileType(std::int32_t b) {
    Scan();  // file
    if (token.code != tOf) return ImportFromSystem(HashName("File"), "File")->type;
    Scan();
    TypeRecord* component = ParseNestedType(0, b);
    if (component == errorType) return errorType;
    if (FileComponentRefused(component)) {
        Error(kMsgFileTypeNotAllowed);
        return errorType;
    }
    if (MustDestroy(component)) {
        ErrorWithType(kMsgNeedsFinalizationInFile, component);
        return errorType;
    }
    return NewFileType(component);
}

TypeRecord* PointerType() {
    Scan();  // ^
    TypeRecord* target = TypeIdStringFile(0);
    TypeRecord* t = NewPointerType(target, nullptr);
    EnterTypeSectionItem(t, nullptr, scannerState.line, 0);
    return t;
}

TypeRecord* IdentifierType(std::int32_t a) {
    Symbol* s = ReadTypeName(0, true, nullptr);
    if (!s) return errorType;
    if (s->kind == kSymConst || s->kind == kSymStdProc) return SubRangeType(ConstExprWithSym(s), a, 0);
    return s->type;
}

}  // namespace

int CheckPackedLegal() {
    switch (token.code) {
        case tArray:
        case tClass:
        case tFile:
        case tObject:
        case tRecord:
        case tSet: return 1;
        default: Error(kMsgPackedNotAllowed); return 0;
    }
}

TypeRecord* ParseTypeInternal(std::int32_t a, std::int32_t b) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        switch (token.code) {
            case tNumber:
            case tNumber64:
            case tString:
            case tWideString:
            case tPlus:
            case tMinus: return SubRangeType(ConstExpr(), a, b);
            case tLParen: {
                Scan();
                TypeRecord* t = ParseEnumType(nullptr, nullptr, 0, 0, nullptr);
                if (t != errorType && !InGenericParsePath()) AnonymousSymbol(t);
                return t;
            }
            case tCaret: return PointerType();
            case tArray: {
                TypeRecord* t = ParseArrayType(a, MakeTypeParamListCore());
                if (MustDestroy(t) && !t->typeSym) AnonymousSymbol(t);
                return t;
            }
            case tSet: return ParseSetType(a);
            case tRecord:
                if (!structuredTypeParsers.record) return Unavailable(true);
                return structuredTypeParsers.record(nullptr);
            case tClass:
            case tObject: {
                Error(kMsgOnlyInTypeSection);
                std::uint8_t form = token.code == tClass ? kFormClass : kFormObject;
                if (!structuredTypeParsers.object) return Unavailable(true);
                return structuredTypeParsers.object(nullptr, form);
            }
            case tInterface:
            case tDispInterface: {
                Error(kMsgOnlyInTypeSection);
                int disp = token.code == tDispInterface;
                if (!structuredTypeParsers.interfaceType) return Unavailable(true);
                return structuredTypeParsers.interfaceType(nullptr, disp);
            }
            case tFile: return FileType(b);
            case tPacked: {
                PackedScope packed;
                Scan();
                int legal = CheckPackedLegal();
                TypeRecord* t = ParseNestedType(0, b);
                if (legal && t != errorType) t->align &= 0xF0;
                return t;
            }
            case tStringWord: return ParseStringType();
            case tFunction:
            case tProcedure: {
                std::uint32_t flags = token.code == tFunction ? 2 : 0;
                if (!structuredTypeParsers.procedural) return Unavailable(false);
                return structuredTypeParsers.procedural(flags);
            }
            case tTamblorPoint: TamblorType(0); return errorType;
            case tIdent: return IdentifierType(a);
            default:
                if (!SkipTo(cTypeStart, cSemicolon | cDeclStart)) return errorType;
        }
    }
    return errorType;
}

TypeRecord* ParseTypeWithTamblorContext(std::int32_t a, std::int32_t b) {
    PushTamblorContext(9);
    struct Pop {
        ~Pop() { PopTamblorContext(); }
    } pop;
    return ParseTypeInternal(a, b);
}

TypeRecord* ParseNestedType(std::int32_t a, std::int32_t b) {
    return tamblorFlag ? ParseTypeWithTamblorContext(a, b) : ParseTypeInternal(a, b);
}

Symbol* MakeTypeParamListCore() { return nullptr; }
int InGenericParsePath() { return 0; }
int DeclVerifyGenericConstraint(Symbol*, TypeList*) { return 1; }

void MakeUngenericSymNames(Symbol* sym, Symbol* second) {
    for (Symbol* s : {sym, second}) {
        if (!s) continue;
        if (char* tick = std::strchr(s->name, '`')) *tick = 0;
    }
}

int IsAnsiStringName(std::uint8_t hash, const char* name) {
    return hash == HashName("AnsiString") && NameCmp(name, "AnsiString") == 0 ? 1 : 0;
}
