// The name tests of conditional directives.

#include "conditional_name_tests.h"

#include <cstdint>

#include "conditional_symbols.h"
#include "diagnostics.h"
#include "error_recovery.h"
#include "generic_names.h"
#include "memory.h"
#include "members.h"
#include "name_hash.h"
#include "scanner.h"
#include "scanner_state.h"
#include "string_buffers.h"
#include "symbol.h"
#include "symbol_lookup.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_queries.h"
#include "type_records.h"
#include "unit.h"
#include "unit_symbols.h"

namespace {

// Flags of a member lookup that finds any member whatever its visibility.
constexpr std::uint16_t kCntMemberLookup = 131;

// ConditionalNameTest checks this mode bit before it reads a token.
bool CntInConditional() { return (scannerState.scanMode & kScanCondExpr) != 0; }

// The current unit is matched by its own symbol when UnitOfUnitSym has no record for it, so a name
// qualified with the unit being compiled still resolves.
UnitRecord* CntUnitOf(Symbol* unitSym) {
    UnitRecord* unit = UnitOfUnitSym(unitSym);
    if (!unit && symtabState.curUnit && unitSym == symtabState.curUnit->unitSym) unit = symtabState.curUnit;
    return unit;
}

// After "<": the type parameters up to ">" counted; -1 when they are not identifiers separated by
// ",". The token after ">" is current.
std::int32_t ParseDeclareTypeParams() {
    // For "<K, V>" the count goes to 1 at K, the comma continues the loop, V makes it 2 and ">"
    // ends it. An empty "<>" gives -1, because an identifier must follow "<" and each comma.
    std::int32_t count = 0;
    for (;;) {
        Scan();
        if (token.code != tIdent) return -1;
        ++count;
        Scan();
        if (token.code == tGreater) {
            Scan();
            return count;
        }
        if (token.code != tComma) return -1;
    }
}

// The member of a type named by the current identifier (scanned past), or null.
Symbol* CntMember(TypeRecord* t) {
    // The name and its hash are saved before Scan moves to the next token, since the lookups below
    // run only after it is known whether "<" follows.
    char name[kTokenTextSize];
    CopyTokenText(name);
    std::uint8_t hash = token.hash;
    Scan();
    if (token.code == tLess) {
        std::int32_t count = ParseDeclareTypeParams();
        if (count < 0) return nullptr;
        // The extra 16 bytes leave room for the suffix that the parameter count adds to the name.
        char storage[kTokenTextSize + 16];
        StrBuf generic;
        StrBufInitTemp(&generic, nullptr, storage, sizeof storage);
        StrBufAppend(&generic, name);
        AppendGenericTypeNameSuffix(&generic, count);
        // The suffix changes the name, so the saved hash no longer fits and a new one is computed.
        // The lookup must come before StrBufFree, which gives up the text it reads.
        Symbol* s = ObjFldLookup(t, HashName(generic.data), generic.data, symtabState.curUnit);
        StrBufFree(&generic);
        return s;
    }
    if (t->form == kFormEnum) return FindEnumLiteral(t, hash, name);
    return ObjFldLookupEx(t, hash, name, symtabState.curUnit, kCntMemberLookup);
}

// A type whose members (or, for an enumeration named by its type, literals) a "." may name.
TypeRecord* CntQualifyingType(Symbol* s) {
    TypeRecord* t = s->type;
    // An instantiated type is replaced by its generic type, so members are looked up in the
    // generic declaration.
    if (t && t->form == kFormInstantiated && t->gen.genericType) t = t->gen.genericType;
    if (!t) return nullptr;
    if (typeDesc[t->form] & kTdStructured) return t;
    // An enumeration qualifies only through its type name; a property of an enumeration type has
    // no literals to name after a ".".
    return t->form == kFormEnum && s->kind == kSymType ? t : nullptr;
}

}  // namespace

bool ParseDeclared() {
    Symbol* s = TrySymLookupEx(token.hash, token.text, nullptr);
    Scan();
    // For N.U.X, with N a namespace and U a unit in it, the first pass makes U the current symbol
    // and goes round again. The second looks X up in U's unit and leaves the loop, because what
    // follows X can only be a member of a type or property.
    while (s && (s->kind == kSymNamespace || s->kind == kSymUnit) && token.code == tDot) {
        ScanQIdent();
        if (token.code != tIdent) {
            Expected(tIdent);
            return false;
        }
        if (s->kind == kSymNamespace) {
            if (Symbol* member = SymLookupInNamespace(s, token.hash, token.text)) {
                s = member;
                Scan();
                continue;
            }
            // The namespace has no member of this name, so the symbol kept in its value field is
            // taken as the unit to search; a null there leaves the name unresolved.
            s = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(s->value));
        }
        UnitRecord* unit = s ? CntUnitOf(s) : nullptr;
        s = unit ? TrySymLookupAggregate(unit, token.hash, token.text, nullptr) : nullptr;
        Scan();
        break;
    }
    while (s && (s->kind == kSymType || s->kind == kSymProperty) && token.code == tDot) {
        TypeRecord* t = CntQualifyingType(s);
        // Leaving here keeps the "." as the current token, which the check after the loop turns
        // into a False answer.
        if (!t) break;
        ScanQIdent();
        if (token.code != tIdent) {
            Expected(tIdent);
            return false;
        }
        s = CntMember(t);
    }
    // A name or "." still waiting means that resolution stopped early. With Foo unknown in
    // Foo.Bar, the loops are not entered, ".Bar" is skipped here and the caller finds its ")" as
    // the next token.
    if (token.code == tIdent || token.code == tDot) {
        while (token.code == tIdent || token.code == tDot) Scan();
        return false;
    }
    return s && s != &errorSymbol && s->type != errorType;
}

Node* ConditionalNameTest(Symbol*, bool declared) {
    if (!CntInConditional()) InternalError("ST", kStOutsideConditional);
    if (token.code != tLParen) {
        Expected(tLParen);
        return MakeBoolConst(0);
    }
    Scan();
    if (token.code != tIdent) {
        Expected(tIdent);
        return MakeBoolConst(0);
    }
    bool answer;
    if (declared) {
        answer = ParseDeclared();
    } else {
        // The symbol is tested before Scan, while the token still holds its name; ParseDeclared in
        // the other branch scans past the name itself.
        answer = DefinedCondSymbol(token.text) != 0;
        Scan();
    }
    if (token.code == tRParen)
        Scan();
    else
        Expected(tRParen);
    // A missing ")" is reported, but the answer already found is still returned.
    return MakeBoolConst(answer ? 1 : 0);
}
