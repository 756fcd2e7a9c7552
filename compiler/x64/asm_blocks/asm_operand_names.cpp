// What a name in an asm operand stands for: the search through @PARAMS, @Result, the body's
// local labels, qualifying contexts and the ordinary scopes, and the answer the assembler's
// lookup record gives for each kind of symbol, with the values of constants.

#include <cstring>

#include "asm_blocks.h"
#ifdef QX_TARGET_X86
#include "assembler_interface.h"
#else
#include "assembler_callbacks.h"
#endif

namespace asm_blocks {
// The lookup routine (asm_operand_names.cpp) and the table handed to the assembler (asm_callbacks.cpp).
#ifdef QX_TARGET_X86
std::int32_t AsmLookup(CHASM::LookupRecord* record, const char* name);
extern const CHASM::AsmCallbacks callBlk;
#else
// The two assemblers pass the name and the record in opposite order, hence two declarations and
// two definitions.
std::int32_t AsmLookup(const char* name, CHASM64::LookupRecord* record);
extern const CHASM64::AsmCallbacks callBlk;
#endif
}  // namespace asm_blocks
#include "attributes.h"
#include "constant_values.h"
#include "diagnostics.h"
#include "instantiation_entry_points.h"
#include "members.h"
#include "name_hash.h"
#include "scanner_state.h"
#include "symbol.h"
#include "symbol_lookup.h"
#include "symbol_table.h"
#include "temporaries.h"
#include "type_records.h"
#include "unit.h"
#include "unit_symbols.h"

namespace asm_blocks {

namespace {

constexpr std::int32_t kMsgAsmSyntax = ErrId(187);         // E2105
constexpr std::int32_t kMsgConstantExpected = ErrId(191);  // E2109
constexpr std::int32_t kMsgNumericOverflow = ErrId(195);   // E2113
constexpr std::int32_t kMsgStringTooLong = ErrId(196);     // E2114
constexpr int kInternalBadConstForm = 1001;

// Makes a label at its first mention, be it a jump, an operand or the definition. The cleared part
// matters: a zero value says that no code label exists yet, and clear flags that the label is not
// defined yet.
Symbol* NewLocalLabel(const char* name) {
    std::int32_t length = static_cast<std::int32_t>(std::strlen(name));
    Symbol* s = SymExprAlloc(kSymFixedSize + length + 1);
    std::memset(static_cast<void*>(s), 0, static_cast<std::size_t>(kSymFixedSize));
    std::memcpy(s->name, name, static_cast<std::size_t>(length) + 1);
    s->kind = kSymLabel;
    s->hash = HashName(name);
    s->version = static_cast<std::uint32_t>(scannerState.line);
    // The label goes to the end, so the list keeps the order of first mention.
    Symbol** link = &localLabelList;
    while (*link) link = &(*link)->next;
    *link = s;
    return s;
}

// Looks for a name inside what stood before it: the symbols of a unit or namespace, or the members
// of a variable's, field's or type's record or class. Null means not found here, and AsmSymLookup
// then goes on to the ordinary scopes.
Symbol* InContext(Symbol* context, std::uint8_t hash, const char* name) {
    switch (context->kind) {
        case kSymNamespace:
            for (Symbol* s = context->symLink; s; s = s->next)
                if (NamedAs(s, hash, name)) return s;
            // A namespace symbol may carry a unit record of its own in its value, so a name not
            // found in its list is looked for there as well. Without a record the search ends.
            [[fallthrough]];
        case kSymUnit: {
            auto* unit = reinterpret_cast<UnitRecord*>(static_cast<std::uintptr_t>(context->value));
            if (!unit) return nullptr;
            Symbol* s = SymLookupScope(unit->symTab, hash, name);
            // A symbol of the unit being compiled is used as it is. One from another unit goes
            // through ImportedSymbol, which is given the unit's symbol; a namespace is not one, so
            // its unit's symbol is fetched first.
            if (!s || unit == symtabState.curUnit) return s;
            return ImportedSymbol(s, context->kind == kSymUnit ? context : GetUnitSym(unit, nullptr), hash);
        }
        default: break;
    }
    // Any other context counts only through its type, so a symbol without one has no members to
    // search.
    TypeRecord* type = context->type;
    if (!type) return nullptr;
    switch (type->form) {
        case kFormRecord: return FldLookup(type, hash, name);
        case kFormClass:
        case kFormObject:
        case kFormInterface:
        case kFormHelper: return ObjFldLookup(type, hash, name, symtabState.curUnit);
        default: return nullptr;
    }
}

}  // namespace

// Tries the special names first, then the context, then the ordinary scopes. Without a context, a
// name starting with @ other than @PARAMS always gets an answer in the first part, because an
// unknown one becomes a new label; it never reaches the scopes.
Symbol* AsmSymLookup(const char* name, Symbol* context) {
    if (!context) {
        // Before the body's first .PARAMS, @PARAMS is an ordinary name.
        bool params = NameCmp(name, "@PARAMS") == 0;
        if (params && paramsSymbol) return paramsSymbol;
        if (name[0] == '@' && !params) {
            Scope* scope = symtabState.curScope;
            // In a routine without a result variable this name is an ordinary local label.
            if (NameCmp(name, "@RESULT") == 0 && scope && scope->resultVar) return scope->resultVar;
            for (Symbol* l = localLabelList; l; l = l->next)
                if (NameCmp(l->name, name) == 0) return l;
            return NewLocalLabel(name);
        }
    }
    char qualified[256];
    // The copy is needed because the name is changed below. strncpy writes no NUL when the name
    // fills the space, so the last place is set by hand.
    std::strncpy(qualified, name, sizeof qualified - 1);
    qualified[sizeof qualified - 1] = 0;
    // An @ inside the name stands for the dot of a qualified name: Unit1@Count is looked up as
    // Unit1.Count. The search starts at the second character, so a leading @ stays, and only the
    // first one found is replaced.
    if (char* at = std::strchr(qualified + 1, '@')) *at = '.';
    // The hash must be taken after the replacement, as it has to match the name searched for.
    std::uint8_t hash = HashName(qualified);
    // A miss in the context is not an error: the same name is then tried as if it stood alone.
    if (context)
        if (Symbol* s = InContext(context, hash, qualified)) return s;
    if (std::strchr(qualified, '.')) return SymLookupNS(qualified);
    return SymLookupEx(hash, qualified, nullptr);
}

// Gives a constant as the number an instruction can hold. Small ordinals lie in the symbol's value
// itself; for the other forms the value is the address of the stored data. A constant that does
// not fit is reported and gives 0.
std::int64_t AsmGetConst(Symbol* constant) {
    TypeRecord* type = constant->type;
    // The form of an instantiated generic says nothing about how the value is stored, so the
    // actual type is taken first.
    if (type && type->form == kFormInstantiated) type = InstantiateGenericType(type);
    if (!type || type->form == kFormHelper || type->form > kFormTypeParam) InternalError("AS", kInternalBadConstForm);
    const void* stored = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(constant->value));
    switch (type->form) {
        case kFormBoolean:
        case kFormAnsiChar:
        case kFormWideChar:
        case kFormEnum:
        // Only the low 32 bits count, widened with their sign: 0xFFFFFFFF gives -1.
        case kFormInteger: return static_cast<std::int32_t>(constant->value);
        case kFormInt64: {
            std::int64_t v;
            std::memcpy(&v, stored, 8);
            return v;
        }
        case kFormSet: {
            std::int32_t size = type->size;
            // Only sets the size of a byte, word or dword can be an operand. Another size leaves
            // the switch for the overflow error at the end, which no other case reaches.
            if (size != 1 && size != 2 && size != 4) break;
            std::uint32_t v = 0;
            std::memcpy(&v, stored, static_cast<std::size_t>(size));
            // A set is widened without sign, unlike the ordinals and strings: a 4-byte set with
            // only its top bit on gives 2147483648.
            return v;
        }
        case kFormShortString:
        case kFormAnsiString: {
            const auto* bytes = static_cast<const std::uint8_t*>(stored);
            std::uint32_t length = 0;
            const std::uint8_t* text = bytes;
            if (type->form == kFormShortString) {
                // A short string has its length in its first byte. For the other string forms the
                // length comes from the stored record, and a null address is the empty string,
                // which gives 0.
                length = bytes[0];
                text = bytes + 1;
            } else if (bytes) {
                length = static_cast<const AnsiStringVal*>(stored)->length;
                text = reinterpret_cast<const std::uint8_t*>(static_cast<const AnsiStringVal*>(stored)->text);
            }
            if (length > 4) {
                Error(kMsgStringTooLong);
                return 0;
            }
            std::uint32_t v = 0;
            // The first character ends up highest: 'AB' gives 0x4142, and four characters fill the
            // 32 bits.
            for (std::uint32_t k = 0; k < length; ++k) v = v << 8 | text[k];
            return static_cast<std::int32_t>(v);
        }
        case kFormWideString:
        case kFormUnicodeString: {
            std::uint32_t length = 0;
            const char16_t* text = nullptr;
            if (stored && type->form == kFormWideString) {
                length = static_cast<const WideStringVal*>(stored)->length;
                text = static_cast<const WideStringVal*>(stored)->text;
            } else if (stored) {
                length = static_cast<const UnicodeStringVal*>(stored)->length;
                text = static_cast<const UnicodeStringVal*>(stored)->text;
            }
            // A character takes 16 bits here, so two are the limit: 'AB' gives 0x00410042.
            if (length > 2) {
                Error(kMsgStringTooLong);
                return 0;
            }
            std::uint32_t v = 0;
            for (std::uint32_t k = 0; k < length; ++k) v = v << 16 | static_cast<std::uint16_t>(text[k]);
            return static_cast<std::int32_t>(v);
        }
        default: Error(kMsgConstantExpected); return 0;
    }
    Error(kMsgNumericOverflow);
    return 0;
}

namespace {

// Tells whether a further name may follow this one, as a field follows a record variable. If so,
// AsmLookup leaves the symbol in the record's context, and its next call hands it to InContext.
bool OpensContext(const Symbol* s) {
    const TypeRecord* t = s->type;
    if (!t) return false;
    switch (t->form) {
        case kFormClass:
        case kFormInterface:
        case kFormRecord:
        case kFormObject: return true;
        default: return false;
    }
}

// The result can be negative as well as 0 for a symbol without a type; Variable takes a negative
// size for a pointer's.
std::int32_t TypeSize(const Symbol* s) { return s->type ? s->type->size : 0; }

// Variables, parameters and results: a global by its symbol, a register variable by its register,
// anything else in the frame.
bool InRegister(const Symbol* s) { return (s->flags & 0x08) && !(s->flags & kSymFlagAddressTaken); }

// With the address-taken flag set, InRegister answers no for this symbol from now on.
void MarkUsed(Symbol* s) { s->flags |= kSymFlagAddressTaken | kSymFlagFrameSlot; }

// The symbol that a lookup answers with, for the kinds that the assembler refers to by symbol.
Symbol* MethodTarget(Symbol* method) {
    // A method of an interface is answered by its own symbol, one of any other type by what
    // ImportMethodOrVMT gives for it.
    TypeRecord* owner = GetContainerType(method);
    if (!owner || owner->form == kFormInterface) return method;
    if (owner->form == kFormInstantiated) {
        // Whether an instantiated type is an interface shows only in the actual type, so the test
        // is made again on that.
        TypeRecord* actual = InstantiateGenericType(owner);
        if (actual && actual->form == kFormInterface) return method;
    }
    return ImportMethodOrVMT(method);
}

}  // namespace

#ifdef QX_TARGET_X86

namespace {

// The code generator's register numbers (EAX, EDX, ECX, EBX, ESI, EDI, EBP, ESP) as the machine's.
constexpr std::int32_t kX86RegMap[8] = {0, 2, 1, 3, 6, 7, 5, 4};

// The size is passed apart from the symbol because an absolute variable takes its place from
// another variable but keeps its own size.
void Variable(Symbol* s, CHASM::LookupRecord* r, std::int32_t size) {
    // A var parameter or a result is answered with the 4 bytes of an address, whatever its type's
    // size.
    bool pointer = s->kind == kSymVarParam || s->kind == kSymResult || size < 0;
    if (pointer) size = 4;
    r->size = size;
    if (s->level <= 0) {
        // For a global the record's kind is the symbol's address itself; the assembler hands it
        // back as the symbol of AsmFixup32.
        r->kind = reinterpret_cast<std::intptr_t>(s);
        r->value = 0;
        MarkUsed(s);
        return;
    }
    if (InRegister(s)) {
        std::int32_t log2 = size == 1 ? 0 : size == 2 ? 1 : 2;
        r->kind = CHASM::kLookupRegister;
        // The register number goes above the size code: a 2-byte variable in EDX has value 1,
        // which maps to 2, and gives 2 * 256 + 1 = 513. Sizes other than 1 and 2 get code 2.
        r->value = kX86RegMap[s->value & 7] << 8 | log2;
        return;
    }
    // This comes before the value is read, so the offset handed out is the one that holds after
    // the call.
    MakeVarAddressable(s);
    r->kind = CHASM::kLookupFrame;
    r->value = static_cast<std::int32_t>(s->value);
}

}  // namespace

// Answers one name at a time. A name with dots takes several calls, joined only by the context
// that one call leaves in the record for the next.
std::int32_t AsmLookup(CHASM::LookupRecord* r, const char* name) {
    char buffer[256];
    auto* context = reinterpret_cast<Symbol*>(r->context);
    // The context is used up by this name. Left in place, it would also qualify the next,
    // unrelated one.
    r->context = 0;
    Symbol* s = AsmSymLookup(CalleeName(name, buffer), context);
    // This is more than a default: numeric absolutes, fields, standard procedures and class VMT
    // symbols are answered with this value.
    r->value = static_cast<std::int32_t>(s->value);
    r->method_flags = 0;
    r->method_index = 0;
    r->size = 0;
    auto constant = [&](std::int32_t value, std::int32_t size) {
        r->kind = CHASM::kLookupConstant;
        r->value = value;
        r->size = size;
    };
    auto symbol = [&](Symbol* target, std::int32_t size) {
        r->kind = reinterpret_cast<std::intptr_t>(target);
        r->value = 0;
        r->size = size;
    };
    if (s == &errorSymbol) {
        // A failed lookup still fills in the record, as the constant 0, so the assembler never
        // reads an answer left from an earlier name.
        constant(0, 0);
        return 0;
    }
    switch (s->kind) {
        case kSymVar:
        case kSymValParam:
        case kSymVarParam:
        case kSymResult: Variable(s, r, TypeSize(s)); break;
        case kSymAbsolute:
            if (s->flags & kSymFlagNumericAddr) {
                r->kind = CHASM::kLookupAbsolute;
                r->size = TypeSize(s);
            } else {
                // The value of such an absolute variable is the symbol it lies over, which decides
                // between global, register and frame.
                Variable(reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(s->value)), r, TypeSize(s));
            }
            break;
        case kSymThreadVar:
        case kSymClassVarStorage:
            MarkUsed(s);
            symbol(s, TypeSize(s));
            break;
        case kSymConst: constant(static_cast<std::int32_t>(AsmGetConst(s)), 0); break;
        case kSymClassVmt: r->kind = reinterpret_cast<std::intptr_t>(s), r->size = TypeSize(s); break;
        case kSymTypedConst: symbol(s, TypeSize(s)); break;
        case kSymProc:
        case kSymForwardProc:
        case kSymExternalProc:
        case kSymLabel: symbol(s, -3); break;
        case kSymStdProc: constant(r->value, 0); break;
        // A field is the constant offset in its value, with the size of its type: one at offset 8
        // of 4 bytes gives 8 and 4.
        case kSymField: constant(r->value, TypeSize(s)); break;
        case kSymClassVar: {
            // A class variable's data belongs to a separate storage symbol, so that one is marked
            // and referred to, while the size comes from the variable.
            auto* storage = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(s->value));
            MarkUsed(storage);
            symbol(storage, TypeSize(s));
            break;
        }
        case kSymMethod:
        case kSymConstructor:
        case kSymDestructor:
            symbol(MethodTarget(s), -3);
            // Flags and slot come from the method itself, not from the target, which can be a
            // different symbol.
            r->method_flags = s->flags;
            r->method_index = s->slot;
            break;
        // A type counts as 0, so that in a name such as Rec.Field the type adds nothing and the
        // field's offset remains. Its context is set below.
        case kSymType: constant(0, TypeSize(s)); break;
        case kSymUnit:
        case kSymNamespace:
            constant(0, 0);
            // A unit has no type, so OpensContext would refuse it; the context is set here and the
            // routine left early.
            r->context = reinterpret_cast<std::intptr_t>(s);
            return 0;
        default:
            Error(kMsgAsmSyntax);
            constant(0, 0);
            return 0;
    }
    switch (s->kind) {
        case kSymVar:
        case kSymValParam:
        case kSymVarParam:
        case kSymResult:
        case kSymAbsolute:
        case kSymThreadVar:
        case kSymClassVar:
        case kSymTypedConst:
        case kSymField:
        case kSymType:
            if (OpensContext(s)) r->context = reinterpret_cast<std::intptr_t>(s);
            break;
        default: break;
    }
    return 0;
}

#else

namespace {

bool CountsAsEightBytes(const Symbol* s) { return s->kind == kSymVarParam || s->kind == kSymResult || TypeSize(s) < 0; }

// The size code of a register variable: 0 byte, 1 word, 2 dword, 3 anything else.
std::int32_t SizeCode(const Symbol* s) {
    // This test comes first, so a var parameter of a 1-byte type still gets code 3: its register
    // holds an address.
    if (CountsAsEightBytes(s)) return 3;
    switch (TypeSize(s)) {
        case 1: return 0;
        case 2: return 1;
        case 4: return 2;
        default: return 3;
    }
}

// Variables, parameters and results: a global by its symbol, a register variable by its register,
// anything else in the frame.
void Variable(Symbol* s, CHASM64::LookupRecord* r, std::int32_t size) {
    // This must precede the other tests, as the symbol has no place of its own. The outgoing
    // parameter area begins at the frame base, hence offset 0.
    if (s == paramsSymbol) {
        r->sym = CHASM64::kLookupStackSlot;
        r->value = 0;
        r->size = 8;
        return;
    }
    bool eight = s->kind == kSymVarParam || s->kind == kSymResult || size < 0;
    if (s->level <= 0) {
        r->sym = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(s));
        r->value = 0;
        r->size = eight ? 8 : size;
        MarkUsed(s);
        return;
    }
    if (InRegister(s)) {
        std::int32_t reg = static_cast<std::int32_t>(s->value & 31);
        // Locations 0 to 15 are general registers, 16 to 31 XMM registers.
        r->sym = reg > 15 ? CHASM64::kLookupXmmRegister : CHASM64::kLookupRegister;
        // The machine's number goes above the size code: location 4 with a 4-byte variable maps to
        // 6 and gives 6 * 256 + 2 = 1538. An XMM register keeps its 16, so location 17 stays 17.
        r->value = X64RegMap(reg) * 256 + SizeCode(s);
        r->size = 0;
        return;
    }
    MakeVarAddressable(s);
    // The first variable in the frame fixes the layout for the rest of the body, from the
    // directives and locals known at this point.
    CalcStack();
    std::int32_t offset = static_cast<std::int32_t>(s->value);
    // Offsets from 0 up are parameters, above the whole frame; negative ones are locals, counted
    // down from the top of their area. With one pushed register, 24 bytes of locals (rounded to
    // 32) and 4 outgoing parameters (32 bytes), the frame is 80 bytes: a local at -8 is at 32 + 32
    // - 8 = 56, a parameter at 16 is at 96.
    r->value = offset >= 0 ? stackCalc.frameSize + offset : stackCalc.paramAreaSize + stackCalc.localSize + offset;
    // The number is the same either way; the kind tells the assembler which base register it
    // counts from.
    r->sym = stackCalc.noFrame ? CHASM64::kLookupStackSlot : CHASM64::kLookupFrameSlot;
    r->size = eight ? 8 : size;
}

}  // namespace

std::int32_t AsmLookup(const char* name, CHASM64::LookupRecord* r) {
    char buffer[256];
    auto* context = static_cast<Symbol*>(r->context);
    // Cleared before the search, so every early return below leaves no context unless it sets one.
    r->context = nullptr;
    Symbol* s = AsmSymLookup(CalleeName(name, buffer), context);
    r->value = static_cast<std::int32_t>(s->value);
    r->sym_flags = 0;
    r->sym_index = 0;
    r->size = 0;
    // The value stays 64 bits wide, so an Int64 constant reaches the assembler whole.
    auto constant = [&](std::int64_t value, std::int32_t size) {
        r->sym = CHASM64::kLookupConstant;
        r->value = value;
        r->size = size;
    };
    auto symbol = [&](Symbol* target, std::int32_t size) {
        r->sym = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(target));
        r->value = 0;
        r->size = size;
    };
    if (s == &errorSymbol) {
        constant(0, 0);
        return 0;
    }
    switch (s->kind) {
        case kSymVar:
        case kSymValParam:
        case kSymVarParam:
        case kSymResult: Variable(s, r, TypeSize(s)); break;
        case kSymAbsolute:
            if (s->flags & kSymFlagNumericAddr) {
                // The address is the value stored above, so it is limited to 32 bits and widened
                // with its sign.
                r->sym = CHASM64::kLookupAbsolute;
                r->size = TypeSize(s);
            } else {
                Variable(reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(s->value)), r, TypeSize(s));
            }
            break;
        case kSymThreadVar:
        case kSymClassVarStorage:
            MarkUsed(s);
            symbol(s, TypeSize(s));
            break;
        case kSymConst: constant(AsmGetConst(s), 0); break;
        case kSymClassVmt:
            // The value set at the start is kept here, while the symbol helper would make it 0.
            r->sym = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(s));
            r->size = TypeSize(s);
            break;
        case kSymTypedConst: symbol(s, TypeSize(s)); break;
        case kSymProc:
        case kSymForwardProc:
        case kSymExternalProc:
        case kSymLabel: symbol(s, -3); break;
        case kSymStdProc: constant(r->value, 0); break;
        case kSymField: constant(r->value, TypeSize(s)); break;
        case kSymClassVar: {
            auto* storage = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(s->value));
            MarkUsed(storage);
            symbol(storage, TypeSize(s));
            break;
        }
        case kSymMethod:
        case kSymConstructor:
        case kSymDestructor:
            // The helper fills in target, value and size; the method's flags and slot must follow
            // separately, since no other kind has them.
            symbol(MethodTarget(s), -3);
            r->sym_flags = s->flags;
            r->sym_index = s->slot;
            break;
        case kSymType: constant(0, TypeSize(s)); break;
        case kSymUnit:
        case kSymNamespace:
            constant(0, 0);
            r->context = s;
            return 0;
        default:
            Error(kMsgAsmSyntax);
            constant(0, 0);
            return 0;
    }
    // Only data and types can be followed by a member name. Routines, labels and constants leave
    // the context empty, even if their type is a record or class.
    switch (s->kind) {
        case kSymVar:
        case kSymValParam:
        case kSymVarParam:
        case kSymResult:
        case kSymAbsolute:
        case kSymThreadVar:
        case kSymClassVar:
        case kSymTypedConst:
        case kSymField:
        case kSymType:
            if (OpensContext(s)) r->context = s;
            break;
        default: break;
    }
    return 0;
}

#endif

}  // namespace asm_blocks
