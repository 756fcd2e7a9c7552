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
#include "generic_instances.h"
#include "host_callbacks.h"
#include "managed_types.h"
#include "name_hash.h"
#include "nesting_depth.h"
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
#include "section_services.h"

// Turns one type denoter in the token stream into a type record, with errorType as the result of
// failure. Recursive parses go through ParseNestedType, which adds an insight context when
// tamblorFlag is set and then reaches the token switch in ParseTypeInternal. Types written in
// place may pass through helpers that give them an anonymous symbol and, where generic parameters
// are in force, replace them by an instance over those parameters. Records, classes, interfaces
// and routine types are delegated through structuredTypeParsers, whose pointers start out null and
// must be installed before such types can be parsed.
std::int32_t packedNesting = 0;
StructuredTypeParsers structuredTypeParsers = {};

namespace {

// The count stays raised for the life of the object, so every return out of the packed case lowers
// it again. In a packed array of packed records it is 1 while the array is parsed and 2 while the
// record inside it is.
struct PackedScope {
    PackedScope() { ++packedNesting; }
    ~PackedScope() { --packedNesting; }
};

Symbol* AnonymousSymbol(TypeRecord* type) {
    TypeRecord* owner = symtabState.contextType;
    // A context type without a symbol cannot serve as the owner; the anonymous symbol is then made
    // with a null owner.
    if (owner && !owner->typeSym) owner = nullptr;
    return MakeAnonTypeSymbol(owner, type, nullptr);
}

// A type section's generic declaration at routine level 0: its anonymous types get symbols
// linked into the symbol table, so that instantiation can clone them.
bool GenericSectionDeclaration() { return InGenericParsePath() && symtabState.typeSectionState && decLevel == 0; }

TypeRecord* LinkedInGenericSection(TypeRecord* t) {
    // A type that already has a symbol keeps it, and errorType is shared by all failures, so it
    // must not receive one.
    if (t != errorType && !t->typeSym && GenericSectionDeclaration()) AnonymousSymbol(t);
    return t;
}

// An anonymous type written where generic parameters are in force records them, is registered
// for cloning, and stands for its instance over those same parameters.
TypeRecord* AnonymousGenericInstance(TypeRecord* t, Symbol* params) {
    // Without parameters in force the type is its own answer. Otherwise typeParams is set before
    // the type is registered for cloning, and the arguments are built from the same list, so a ^T
    // written under the parameter T becomes an instance whose one argument is T.
    if (!params || t == errorType) return t;
    t->gen.typeParams = params;
    EnterAnonymousGenericType(t);
    TypeList* args = MakeGenericTypeArgsFromGenericParams(params);
    TypeRecord* instance =
        InGenericParsePath() ? MakeGenericInstTypeImported(t, args, 0) : MakeGenericInstType(t, args, 0);
    EnterTypeSectionItem(instance, nullptr, scannerState.line, 0);
    // Instantiation happens at once only outside a type section and only when the instance is
    // closed; an open one still depends on parameters that have no actual type.
    if (!symtabState.typeSectionState && !IsOpenGenericInstType(instance)) InstantiateGenericType(instance);
    return instance;
}

bool FileComponentRefused(TypeRecord* t) {
    switch (t->form) {
        case kFormFile:
        case kFormText:
        case kFormTypeParam:
        case kFormInstantiated: return true;
        // The table is tested first, so the gen fields are read only for forms it marks as
        // possibly generic.
        default: return possibleGenericType[t->form] && (t->gen.typeParams || t->gen.typeArgs);
    }
}

TypeRecord* FileType(std::int32_t b) {
    Scan();  // file
    // Without "of" this is the untyped File of unit System, and the token after the word is left
    // for the caller.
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
    LinkedInGenericSection(t);
    return AnonymousGenericInstance(t, MakeTypeParamListCore());
}

TypeRecord* IdentifierType(std::int32_t a) {
    Symbol* s = ReadTypeName(0, true, nullptr);
    if (!s) return errorType;
    // ReadTypeName has already consumed the name, so the constant's symbol is passed on as the
    // start of the lower bound. In First..9, with First a constant, First arrives here and the
    // rest is read from the tokens.
    if (s->kind == kSymConst || s->kind == kSymStdProc)
        return LinkedInGenericSection(SubRangeType(ConstExprWithSym(s), a, 0));
    return s->type;
}

TypeRecord* ArrayType(std::int32_t a) {
    Symbol* params = MakeTypeParamListCore();
    TypeRecord* t = ParseArrayType(a, nullptr);
    // An array gets a symbol only if its values need finalization or a generic section may have to
    // clone it. An array of integers in an ordinary declaration stays without one.
    if (t != errorType && !t->typeSym && (MustDestroy(t) || GenericSectionDeclaration())) {
        Symbol* sym = AnonymousSymbol(t);
        // The finalization and copies of a static array's managed values name its type
        // information, as a record field's array has it.
        if (sym && t->form == kFormArray && MustDestroy(t) && sectionServices.genTypeInfo)
            sectionServices.genTypeInfo(sym);
    }
    return AnonymousGenericInstance(t, params);
}

// Records, classes, objects and interfaces written in place are parsed under an anonymous symbol
// of their own, linked into the symbol table.
template <typename Parse>
TypeRecord* UnderAnonymousSymbol(Parse parse) {
    // The symbol is made with a null type because the parser needs it as an argument before the
    // type exists. Afterwards type and symbol are linked in both directions, each only where the
    // parser left the link unset; the shared errorType is not linked back to the symbol.
    Symbol* sym = AnonymousSymbol(nullptr);
    TypeRecord* t = parse(sym);
    if (!sym->type) sym->type = t;
    if (t != errorType && !t->typeSym) t->typeSym = sym;
    return t;
}

// Records and routine types written in place: generic ones get a symbol of their own.
TypeRecord* WithGenericSymbol(TypeRecord* t, Symbol* params) {
    if (!params || t == errorType) return t;
    // A record from UnderAnonymousSymbol arrives with its symbol, and this test keeps it from
    // getting a second one.
    if (!t->typeSym) AnonymousSymbol(t);
    return AnonymousGenericInstance(t, params);
}

}  // namespace

// A kind of type whose parser is not installed: reported, skipped up to its end, the error type.
TypeRecord* SkipUnavailableType(bool hasEnd) {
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
        // Tested before the next Scan, so a type that is not closed ends the skipping at the end
        // of the file instead of looping.
        if (token.code == tEndOfFile) return errorType;
        Scan();
        // Tested after Scan, so the closing "end" is consumed too and the caller resumes at the
        // token behind it.
        if (depth <= 0) return errorType;
    }
}

// Does not move the token: the caller parses the type that follows whether or not packed may stand
// before it.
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
    NestingLevel level;
    // An unexpected token gets one recovery: SkipTo looks for a token that starts a type and the
    // switch runs once more. A second unexpected token ends in errorType, so the loop cannot go on
    // without limit.
    for (int attempt = 0; attempt < 2; ++attempt) {
        switch (token.code) {
            case tNumber:
            case tNumber64:
            case tString:
            case tWideString:
            case tPlus:
            case tMinus: return LinkedInGenericSection(SubRangeType(ConstExpr(), a, b));
            case tLParen: {
                Scan();
                TypeRecord* t = ParseEnumType(nullptr, nullptr, 0, 0, nullptr);
                // In generic code outside a level 0 type section the enumeration is returned
                // without a symbol from here.
                if (t != errorType && (!InGenericParsePath() || GenericSectionDeclaration())) AnonymousSymbol(t);
                return t;
            }
            case tCaret: return PointerType();
            case tArray: return ArrayType(a);
            case tSet: return LinkedInGenericSection(ParseSetType(a));
            case tRecord:
                if (!structuredTypeParsers.record) return SkipUnavailableType(true);
                return WithGenericSymbol(
                    UnderAnonymousSymbol([](Symbol* sym) { return structuredTypeParsers.record(sym); }),
                    MakeTypeParamListCore());
            case tClass:
            case tObject: {
                // The error does not end the parse. The body is still read in full, so that its
                // members are not taken for the declarations that follow.
                Error(kMsgOnlyInTypeSection);
                std::uint8_t form = token.code == tClass ? kFormClass : kFormObject;
                if (!structuredTypeParsers.object) return SkipUnavailableType(true);
                return UnderAnonymousSymbol([form](Symbol* sym) { return structuredTypeParsers.object(sym, form); });
            }
            case tInterface:
            case tDispInterface: {
                Error(kMsgOnlyInTypeSection);
                int disp = token.code == tDispInterface;
                if (!structuredTypeParsers.interfaceType) return SkipUnavailableType(true);
                return UnderAnonymousSymbol(
                    [disp](Symbol* sym) { return structuredTypeParsers.interfaceType(sym, disp); });
            }
            case tFile: return FileType(b);
            case tPacked: {
                PackedScope packed;
                Scan();
                int legal = CheckPackedLegal();
                TypeRecord* t = ParseNestedType(0, b);
                if (legal && t != errorType) {
                    // Clears the low four bits of the alignment and keeps the high four, so 0x38
                    // becomes 0x30. After an illegal packed this is skipped and the type comes
                    // back as it was parsed.
                    t->align &= 0xF0;
                    if (t->form == kFormArray) t->arr.arrayFlags |= kArrayPacked;
                }
                return t;
            }
            case tStringWord: return ParseStringType();
            case tFunction:
            case tProcedure: {
                std::uint32_t flags = token.code == tFunction ? 2 : 0;
                if (!structuredTypeParsers.procedural) return SkipUnavailableType(false);
                return WithGenericSymbol(structuredTypeParsers.procedural(flags), MakeTypeParamListCore());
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
    TamblorContextFrame context(9, kTamblorModeQualifiedType);
    return ParseTypeInternal(a, b);
}

TypeRecord* ParseNestedType(std::int32_t a, std::int32_t b) {
    return tamblorFlag ? ParseTypeWithTamblorContext(a, b) : ParseTypeInternal(a, b);
}

void MakeUngenericSymNames(Symbol* sym, Symbol* second) {
    for (Symbol* s : {sym, second}) {
        if (!s) continue;
        // Cuts the name in place at the first tick, so TMap`2 becomes TMap for everything that
        // shares this name buffer. A name without a tick is left unchanged.
        if (char* tick = std::strchr(s->name, '`')) *tick = 0;
    }
}

int IsAnsiStringName(std::uint8_t hash, const char* name) {
    // Comparing the one-byte hash first rejects a different name cheaply; since hashes can
    // collide, the full comparison decides.
    return hash == HashName("AnsiString") && NameCmp(name, "AnsiString") == 0 ? 1 : 0;
}
