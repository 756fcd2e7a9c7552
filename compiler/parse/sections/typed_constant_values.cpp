// Values of typed constants as the declarations read them: string constants in the form of the
// declared string type, the bytes of fixed-size constants, addresses of symbols with the offsets
// of the fields and elements they name, routine values, list literals of dynamic arrays, and the
// initialiser trees kept with generic declarations and written per instance.

#include <cstring>
#include <string>

#include "constant_expressions.h"
#include "constant_values.h"
#include "data_emission_services.h"
#include "diagnostics.h"
#include "error_recovery.h"
#include "generic_instances.h"
#include "guid_texts.h"
#include "members.h"
#include "memory.h"
#include "options.h"
#include "routine_flags.h"
#include "runtime_init_tables.h"
#include "scanner.h"
#include "scanner_state.h"
#include "section_services.h"
#include "set_constructors.h"
#include "symbol.h"
#include "symbol_lookup.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_replace_lists.h"
#include "type_replace_application.h"
#include "type_records.h"
#include "typed_constant_values.h"
#include "typed_constants.h"
#include "message_ids.h"

// Steps from an instance to its resolved type, one level only. Null, other types and instances not
// yet resolved come back unchanged, so a caller may still receive kFormInstantiated.
TypeRecord* ResolvedType(TypeRecord* type) {
    if (type && type->form == kFormInstantiated && type->inst.resolved) return type->inst.resolved;
    return type;
}

// Gives a type whose form can be examined even for an unresolved instance, by falling back to its
// generic type. Element types read from that result may still name the generic's parameters, which
// is why ElementTypeOf substitutes them.
TypeRecord* FormTypeOf(TypeRecord* type) {
    type = ResolvedType(type);
    if (type && type->form == kFormInstantiated && type->gen.genericType) return type->gen.genericType;
    return type;
}

// Needs a static or dynamic array, or an instance of one; null is not accepted. The element is
// read from the generic shape and then fitted to the instance's arguments.
TypeRecord* ElementTypeOf(TypeRecord* arrayType) {
    TypeRecord* type = ResolvedType(arrayType);
    TypeRecord* shape = FormTypeOf(type);
    // A dynamic array keeps its element type on an inner array record, a static array on itself.
    TypeRecord* element = shape->form == kFormDynArray ? shape->dyn.arrayType->arr.elementType : shape->arr.elementType;
    // Equal pointers mean FormTypeOf did not step to a generic type, so there is nothing to
    // substitute.
    if (type == shape) return ResolvedType(element);
    // An open instance: its arguments replace the generic type's parameters in the element type.
    TypeReplaceList* list = nullptr;
    EnterGenInstToTypeReplaceList(&list, type);
    if (list) return ResolvedType(ApplyTypeReplaceInType(&list, element));
    // The arguments are the generic type's own parameters: a generic element type stands for its
    // instance over them.
    if (element && element->form != kFormInstantiated && possibleGenericType[element->form] && element->gen.typeParams)
        return MakeGenericInstType(element, type->gen.typeArgs, 0);
    return ResolvedType(element);
}

namespace {

// Also serves as the test for whether a constant is text at all; callers take false as the sign to
// try another form.
bool TextOf(const Node* value, std::u16string& text) { return ConstantText(value, &text); }

// Copies by length, not up to a zero, so embedded zero characters survive. The byte count may
// differ from the UTF-16 count, so callers measure the result.
std::string Narrow(const std::u16string& text) {
    AnsiStringVal* a = ToAnsiString(text.data(), static_cast<std::int32_t>(text.size()), 0);
    return std::string(a->text, a->length);
}

}  // namespace

// Rebuilds the constant from its text instead of relabelling it, since each string form stores its
// characters differently. Returns null after reporting a value that is not text.
Node* StringConstOfType(TypeRecord* type, Node* value) {
    std::u16string text;
    if (!TextOf(value, text)) {
        Error(kMsgConstExpected);
        return nullptr;
    }
    auto n = static_cast<std::int32_t>(text.size());
    Node* s;
    switch (type->form) {
        case kFormWideString: s = MakeWideStringConst(text.data(), n); break;
        case kFormAnsiString: {
            std::string bytes = Narrow(text);
            s = MakeAnsiStringConstFromToken(bytes.data(), static_cast<std::int32_t>(bytes.size()));
            break;
        }
        default: s = MakeUnicodeStringConst(text.data(), n); break;
    }
    // Replaces whatever type the maker set, so the constant carries the declared type and not a
    // standard string type.
    s->type = type;
    return s;
}

// Counts UTF-16 units, so a surrogate pair counts as two. Zero means either empty text or a value
// that is not text; the result does not tell them apart.
std::int32_t StringConstLength(const Node* value) {
    std::u16string text;
    return TextOf(value, text) ? static_cast<std::int32_t>(text.size()) : 0;
}

// Tries short string, character array, set and finally a plain copy of equal size. Character
// arrays yield just the bytes of the text, without padding to type->size, while sets and plain
// copies yield exactly type->size bytes. An empty vector can mean empty text as well as failure.
std::vector<std::uint8_t> ConstBytesOfType(TypeRecord* type, Node* value) {
    std::vector<std::uint8_t> bytes;
    std::u16string text;
    if (type->form == kFormShortString) {
        if (!TextOf(value, text)) return bytes;
        std::string narrow = Narrow(text);
        // The declared size includes the length byte. A short string of size 6 has room for 5, so
        // 'abcdefg' is cut to 'abcde' and the length byte written is 5.
        std::size_t room = type->size > 0 ? static_cast<std::size_t>(type->size - 1) : 0;
        if (narrow.size() > room) narrow.resize(room);
        bytes.push_back(static_cast<std::uint8_t>(narrow.size()));
        bytes.insert(bytes.end(), narrow.begin(), narrow.end());
        return bytes;
    }
    // An array whose value is not text falls through to the comparison of sizes below.
    if (type->form == kFormArray && TextOf(value, text)) {
        TypeRecord* element = ResolvedType(type->arr.elementType);
        if (element->form == kFormWideChar) {
            for (char16_t c : text) {
                // Writes the low byte first whatever the host's byte order: U+0041 becomes 41 00.
                bytes.push_back(static_cast<std::uint8_t>(c));
                bytes.push_back(static_cast<std::uint8_t>(c >> 8));
            }
        } else {
            std::string narrow = Narrow(text);
            bytes.assign(narrow.begin(), narrow.end());
        }
        return bytes;
    }
    if (type->form == kFormSet && value->type && value->type->form == kFormSet) {
        // A set constant of another byte range is seen through the declared one.
        Node* fitted = value->type == type ? value : CastSetConst(value, type);
        // The value of a set constant is a pointer to its bytes; after the cast there are as many
        // as the declared type needs.
        auto* p = static_cast<const std::uint8_t*>(fitted->value);
        if (p) bytes.assign(p, p + type->size);
        return bytes;
    }
    // The value field is about to be followed as a pointer to the bytes, so the condition demands
    // equal sizes, more than 4 bytes and a non-null value. Everything else is reported.
    if (value->type && value->type->size > 0 && value->type->size == type->size && value->value &&
        value->type->size > 4) {
        auto* p = static_cast<const std::uint8_t*>(value->value);
        bytes.assign(p, p + type->size);
        return bytes;
    }
    Error(kMsgConstExpected);
    return bytes;
}

// With an ordinal index the bounds decide: 3..7 gives 7 - 3 + 1 = 5. Otherwise the sizes do: 12
// bytes of 4-byte elements give 3. A missing or zero-sized element gives 0, which also avoids
// dividing by zero.
std::int32_t ArrayElementCount(const TypeRecord* array) {
    const TypeRecord* index = array->arr.indexType;
    if (index && (typeDesc[index->form] & kTdOrdinal))
        return static_cast<std::int32_t>(index->ord.high - index->ord.low + 1);
    const TypeRecord* element = array->arr.elementType;
    return element && element->size > 0 ? array->size / element->size : 0;
}

// Consumes the name only when it is a resource string. On null the token is still current, so the
// caller can read it as something else.
Symbol* AtResourceString() {
    if (token.code != tIdent) return nullptr;
    Symbol* s = TrySymLookupEx(token.hash, token.text, nullptr);
    if (!s || s->kind != kSymResString) return nullptr;
    Scan();
    return s;
}

// ---- addresses ------------------------------------------------------------------------------

namespace {

bool IsRoutineOrMethod(const Symbol* s) { return s->kind == kSymMethod || IsDeclaredRoutineKind(s->kind); }

// A byte offset as the first operand of a field-access node holds it.
Node* ByteOffsetNode(std::int64_t offset) { return reinterpret_cast<Node*>(static_cast<std::intptr_t>(offset)); }

// The symbol of a VMT a type name stands for, with its class-reference displacement; null for
// other types.
Symbol* VmtOf(Symbol* typeSym, std::int64_t* displacement) {
    TypeRecord* t = ResolvedType(typeSym->type);
    // The displacement is written only on success, so callers start it at zero.
    if (!t || (t->form != kFormClass && t->form != kFormObject) || !t->st.cls.vmtSym) return nullptr;
    *displacement = ClassRefDisplacement(t);
    return t->st.cls.vmtSym;
}

// Selectors after a named symbol: ".field" and "[index, ...]", their offsets summed.
bool Selectors(TypeRecord* type, std::int64_t* offset) {
    // Example: for ".F[3]" with F at offset 8 and declared as array [1..4] of a 4-byte type, the
    // sum is 8 + (3 - 1) * 4 = 16. On false the offset may be partly summed and must not be used.
    for (;;) {
        type = ResolvedType(type);
        if (token.code == tDot) {
            Scan();
            // Only records and old-style objects hold their fields in place. A class variable
            // holds a reference, so its fields have no fixed offset from the symbol.
            if (token.code != tIdent || !type || (type->form != kFormRecord && type->form != kFormObject)) return false;
            Symbol* field = FindFieldByName(type, token.hash, token.text);
            if (!field || field->kind != kSymField) return false;
            Scan();
            *offset += static_cast<std::int32_t>(field->value);
            type = field->type;
        } else if (token.code == tLBracket) {
            Scan();
            for (;;) {
                // After a comma the loop continues with the element type, so [1, 2] is read
                // exactly like [1][2].
                if (!type || type->form != kFormArray) return false;
                Node* index = SectionConstExpr();
                TypeRecord* element = ResolvedType(type->arr.elementType);
                std::int64_t low = type->arr.indexType ? type->arr.indexType->ord.low : 0;
                *offset += (GetInt64Value(index) - low) * element->size;
                type = element;
                if (token.code != tComma) break;
                Scan();
            }
            if (token.code != tRBracket) return false;
            Scan();
        } else {
            return true;
        }
    }
}

// The token it stops at stays current, because the caller still has to see the separator or
// closing bracket.
void SkipValue() {
    while (token.code != tComma && token.code != tSemicolon && token.code != tRParen && token.code != tRBracket &&
           token.code != tEndOfFile)
        Scan();
}

// Passes over the rest of the value without reporting. The message comes later, when
// EmitProcedureValue or AddressValueNode meets this kind.
AddressValue NotConstant() {
    SkipValue();
    AddressValue v;
    v.kind = AddressValue::kNotConstant;
    return v;
}

AddressValue AddressOf() {
    Scan();  // "@"
    if (token.code != tIdent) return NotConstant();
    Symbol* s = SymLookupEx(token.hash, token.text, nullptr);
    Scan();
    AddressValue v;
    // An unknown or already faulty symbol yields the value in its default state, without a message
    // from here.
    if (!s || s->type == errorType) {
        SkipValue();
        return v;
    }
    // A named constant has no storage of its own, so its address is that of a pooled copy. The
    // name is already scanned, hence the expression parser is handed the symbol.
    if (s->kind == kSymConst) {
        v.kind = AddressValue::kPooled;
        v.constant = SectionConstExprWithSym(s);
        return v;
    }
    std::int64_t offset = 0;
    if (!Selectors(s->type, &offset)) return NotConstant();
    // Compares kinds by their order in the enumeration, so moving a kind across kSymExternalProc
    // changes what counts as addressable.
    bool unitLevel = s->kind <= kSymExternalProc && s->level <= 0;
    // These kinds have static storage wherever they are declared, so the level does not matter.
    bool anyLevel = s->kind == kSymClassVarStorage || s->kind == kSymTypedConst || s->kind == kSymResString;
    if (!unitLevel && !anyLevel) return NotConstant();
    v.kind = AddressValue::kSymbol;
    v.sym = s;
    v.addend = offset;
    return v;
}

}  // namespace

// Tries nil, "@", type names, routines and finally a constant expression. Names are looked up
// without being consumed, so a named constant can fall through and be read whole by
// SectionConstExpr.
AddressValue ParseAddressValue(TypeRecord* type) {
    AddressValue v;
    if (token.code == tNil) {
        Scan();
        v.kind = AddressValue::kNil;
        return v;
    }
    if (token.code == tAt) return AddressOf();
    if (token.code == tIdent) {
        Symbol* s = SymLookupEx(token.hash, token.text, nullptr);
        if (s && s->kind == kSymType) {
            Scan();
            if (token.code == tLParen) {
                // A cast of a constant to the type: an integer or nil.
                Scan();
                if (token.code == tNil) {
                    Scan();
                    v.kind = AddressValue::kNil;
                } else {
                    v.constant = SectionConstExpr();
                    v.kind = v.constant->type == errorType ? AddressValue::kError : AddressValue::kConstant;
                }
                if (token.code == tRParen)
                    Scan();
                else
                    Expected(tRParen);
                return v;
            }
            // Without a parenthesis a type name is a class reference: the VMT symbol plus its
            // displacement. Types that have no VMT give no constant.
            std::int64_t displacement = 0;
            if (Symbol* vmt = VmtOf(s, &displacement)) {
                v.kind = AddressValue::kSymbol;
                v.sym = vmt;
                v.addend = displacement;
                return v;
            }
            return NotConstant();
        }
        // A bare routine name already stands for its address; "@" is not needed.
        if (s && IsDeclaredRoutineKind(s->kind)) {
            Scan();
            v.kind = AddressValue::kSymbol;
            v.sym = s;
            return v;
        }
        // Constants, and names the lookup did not find, go on to SectionConstExpr. Other symbols,
        // such as variables, have values not known until run time.
        if (s && s->kind != kSymConst) {
            if (s->type == errorType) {
                Scan();
                SkipValue();
                return v;
            }
            return NotConstant();
        }
    }
    Node* n = SectionConstExpr();
    if (n->type == errorType) return v;
    // Tested before text, so a constant of a character type stays an ordinal value and is not
    // pooled as a string.
    if (typeDesc[n->type->form] & kTdOrdinal) {
        v.kind = AddressValue::kConstant;
        v.constant = n;
        return v;
    }
    std::u16string text;
    if (TextOf(n, text)) {
        // A literal text for a character pointer: the text in the pool.
        v.kind = AddressValue::kPooled;
        v.constant = n;
        return v;
    }
    v.kind = AddressValue::kNotConstant;
    return v;
}

bool PositionIndependentCode() { return (compOptions.codeFlags & kCodePositionIndependent) != 0; }

// Accepts nil, a routine, or Class.Method for method pointers. The last form needs two addresses,
// so the result carries the method in sym and the class in classVmt with its displacement.
AddressValue ParseProcedureValue(TypeRecord* /*type*/) {
    AddressValue v;
    if (token.code == tNil) {
        Scan();
        v.kind = AddressValue::kNil;
        return v;
    }
    // The operator is optional and makes no difference to the result.
    if (token.code == tAt) Scan();
    Symbol* s = token.code == tIdent ? SymLookupEx(token.hash, token.text, nullptr) : nullptr;
    if (s && IsDeclaredRoutineKind(s->kind)) {
        Scan();
        v.kind = AddressValue::kSymbol;
        v.sym = s;
        return v;
    }
    if (s && s->kind == kSymType && s->type != errorType) {
        Scan();
        std::int64_t displacement = 0;
        Symbol* vmt = VmtOf(s, &displacement);
        // If the name after the dot is no method, control falls to NotConstant, which skips
        // whatever is left of the value.
        if (vmt && token.code == tDot) {
            Scan();
            Symbol* method =
                token.code == tIdent ? FindFieldByName(ResolvedType(s->type), token.hash, token.text) : nullptr;
            if (method && (method->kind == kSymMethod || IsDeclaredRoutineKind(method->kind))) {
                Scan();
                v.kind = AddressValue::kMethodOfClass;
                v.sym = method;
                v.classVmt = vmt;
                v.addend = displacement;
                return v;
            }
        }
    }
    if (s && s->type == errorType) {
        Scan();
        SkipValue();
        return v;
    }
    return NotConstant();
}

// Writes the value at dataSym plus offset. A method pointer takes two pointers, code first and
// then the class, so both positions are needed for start-up entries.
void EmitProcedureValue(TypeRecord* type, const AddressValue& v, Symbol* dataSym, std::int32_t offset) {
    bool methodPointer = (type->proc.routineFlags & kProcFlagOfObject) != 0;
    bool packageImport = v.sym && dataEmission.isPackageDataImport && dataEmission.isPackageDataImport(v.sym);
    switch (v.kind) {
        case AddressValue::kNil:
        case AddressValue::kConstant:
            // A null constant makes GenLongOrPtrConst write nil. For a method pointer the second
            // half is nil as well.
            GenLongOrPtrConst(type, v.kind == AddressValue::kConstant ? v.constant : nullptr);
            if (methodPointer) GenNil();
            return;
        case AddressValue::kSymbol:
            if (!IsDeclaredRoutineKind(v.sym->kind)) break;
            // Position-independent code reaches a routine of another package through start-up,
            // not through a relocation the loader fixes.
            if (packageImport && PositionIndependentCode()) AddRuntimeInit(kInitImports, dataSym, offset, v.sym, 0);
            GenAddress(v.sym, 0);
            return;
        case AddressValue::kMethodOfClass:
            GenAddress(v.sym, 0);
            // The class half lies one pointer after the code half: that is the slot start-up
            // must fill when the class comes from a package.
            if (dataEmission.isPackageDataImport && dataEmission.isPackageDataImport(v.classVmt))
                AddRuntimeInit(kInitImports, dataSym, offset + DataPointerSize(), v.classVmt,
                               static_cast<std::int32_t>(v.addend));
            GenAddress(v.classVmt, v.addend);
            return;
        case AddressValue::kError: GenNil(); return;
        case AddressValue::kPooled:
        case AddressValue::kNotConstant: break;
    }
    // Reached by the kinds that broke out of the switch: symbols that are no routine, pooled texts
    // and values that are not constant.
    Error(kMsgConstExpected);
    GenNil();
}

// ---- addresses in initialiser trees ---------------------------------------------------------

Node* AddressValueNode(TypeRecord* type, const AddressValue& v) {
    // Turns a parsed address into a tree that can be kept, and AddressValueOfNode reads it back.
    // The node shapes chosen here and those accepted there must change together.
    TypeRecord* pointer = StdType(kStdPointer);
    switch (v.kind) {
        case AddressValue::kError: return InitialiserErrorNode();
        case AddressValue::kNil: return MakePermanentConst(type, 0);
        case AddressValue::kConstant: return v.constant;
        case AddressValue::kPooled: {
            // A literal text stands for its pooled copy as it is; a named constant's address is
            // taken explicitly, since an ordinal constant would otherwise be read as its value.
            std::u16string text;
            if (v.addend == 0 && TextOf(v.constant, text)) return v.constant;
            Node* at = v.constant;
            if (v.addend != 0) at = MakeOp(kNodeFieldAccess, v.constant->type, ByteOffsetNode(v.addend), at);
            return MakeOp(kNodeAddressOf, pointer, at, nullptr);
        }
        case AddressValue::kSymbol: {
            // The displacement is not stored in the tree. AddressValueOfNode works it out again
            // from the class reference type of the VMT symbol; the same holds for
            // kNodeMethodOfClass.
            if (v.sym->kind == kSymClassVmt) return SymNode(v.sym);
            Node* at = SymNode(v.sym);
            if (v.addend != 0) at = MakeOp(kNodeFieldAccess, v.sym->type, ByteOffsetNode(v.addend), at);
            return MakeOp(kNodeAddressOf, pointer, at, nullptr);
        }
        case AddressValue::kMethodOfClass: return MakeOp(kNodeMethodOfClass, type, SymNode(v.sym), SymNode(v.classVmt));
        case AddressValue::kNotConstant: break;
    }
    Error(kMsgConstExpected);
    return MakePermanentConst(type, 0);
}

// Reverse of AddressValueNode. A tree of a shape it does not know is an internal error, not a
// message to the user.
AddressValue AddressValueOfNode(Node* n) {
    AddressValue v;
    // Conversions and members at offset 0 do not change the address.
    while (n && !IsSymbolLeaf(n) && (n->kind == kNodeTypeConversion || (n->kind == kNodeFieldAccess && n->ivalue == 0)))
        n = n->kind == kNodeTypeConversion ? n->op1 : n->op2;
    if (!n) InternalError("D", kDInitialiserNode);
    if (IsSymbolLeaf(n)) {
        Symbol* s = NodeSym(n);
        v.kind = AddressValue::kSymbol;
        v.sym = s;
        if (s->kind == kSymClassVmt && s->type && s->type->form == kFormClassRef)
            v.addend = ClassRefDisplacement(s->type->ref.classType);
        return v;
    }
    std::u16string text;
    switch (n->kind) {
        // AddressValueNode writes nil as a permanent constant of the pointer type. Such a constant
        // is neither ordinal nor text, so the last branch turns it back into nil.
        case kNodeConst:
            v.constant = n;
            if (n->type && (typeDesc[n->type->form] & kTdOrdinal))
                v.kind = AddressValue::kConstant;
            else if (TextOf(n, text))
                v.kind = AddressValue::kPooled;
            else
                v.kind = AddressValue::kNil;
            return v;
        case kNodeAddressOf: {
            std::int64_t offset = 0;
            Node* at = n->op1;
            // Nested field accesses add up: offsets 8 and 4 around a symbol give an addend of 12.
            while (at && !IsSymbolLeaf(at) && at->kind == kNodeFieldAccess) {
                offset += at->ivalue;
                at = at->op2;
            }
            if (at && IsSymbolLeaf(at)) {
                v.kind = AddressValue::kSymbol;
                v.sym = NodeSym(at);
            } else if (at && at->kind == kNodeConst) {
                v.kind = AddressValue::kPooled;
                v.constant = at;
            } else {
                InternalError("D", kDInitialiserNode);
            }
            v.addend = offset;
            return v;
        }
        case kNodeMethodOfClass:
            // Both operands are checked before use: the first must be a routine or method, the
            // second the VMT of a class.
            if (!n->op1 || !IsSymbolLeaf(n->op1) || !IsRoutineOrMethod(NodeSym(n->op1)) || !n->op2 ||
                !IsSymbolLeaf(n->op2) || NodeSym(n->op2)->kind != kSymClassVmt)
                InternalError("D", kDInitialiserNode);
            v.kind = AddressValue::kMethodOfClass;
            v.sym = NodeSym(n->op1);
            v.classVmt = NodeSym(n->op2);
            v.addend = ClassRefDisplacement(v.classVmt->type->ref.classType);
            return v;
        default: InternalError("D", kDInitialiserNode);
    }
    return v;
}

// ---- list literals --------------------------------------------------------------------------

Node* ParseListLiteral(TypeRecord* dynArray) {
    // Entered with "[" as the current token. An empty list returns null, which
    // GenFixPtrToListLiteral later writes as nil.
    TypeRecord* element = ElementTypeOf(dynArray);
    Scan();  // "["
    Node* first = nullptr;
    // Points at the slot for the next argument, so elements are appended in source order without
    // walking the list.
    Node** link = &first;
    std::int32_t count = 0;
    if (token.code != tRBracket) {
        for (;;) {
            *link = MakeArgNode(KeptInitialiser(element, ParseTypedInitExpr(element)), nullptr);
            link = &(*link)->op2;
            ++count;
            if (token.code != tComma) break;
            Scan();
        }
    }
    if (token.code == tRBracket)
        Scan();
    else
        Expected(tRBracket);
    if (count == 0) return nullptr;
    Node* constructor = MakeOp(kNodeArrayConstructor, dynArray, first, nullptr);
    // Must precede the assignment of op1. An offset stored in the first operand is read back as
    // ivalue elsewhere, so both name the same storage and clearing it afterwards would lose the
    // list.
    constructor->ivalue = 0;
    constructor->op1 = first;
    // The second operand holds the element count as an integer, not a node. Code that walks the
    // tree must not follow it; EmitListLiteral casts it back.
    constructor->op2 = reinterpret_cast<Node*>(static_cast<std::intptr_t>(count));
    return constructor;
}

namespace {

// What the callback needs to write one literal, kept until its block is emitted.
struct ListLiteral {
    TypeRecord* type;
    Node* constructor;
};

// Must equal what EmitListLiteral writes before the elements: 4 + 4 bytes for 4-byte pointers, 4 +
// 4 + 8 for 8-byte ones.
std::int32_t ListHeaderSize() { return DataPointerSize() == 8 ? 16 : 8; }

// The literal is the whole of its own data symbol, so it starts at offset 0.
void EmitListLiteralCB(Symbol* sym, void* userData) {
    auto* list = static_cast<ListLiteral*>(userData);
    EmitListLiteral(sym, 0, list->type, list->constructor);
}

}  // namespace

// Writes the pointer now and leaves the block it points to as a pending symbol, emitted through
// the callback.
void GenFixPtrToListLiteral(TypeRecord* dynArray, Node* constructor) {
    if (!constructor) {
        GenNil();
        return;
    }
    // Allocated, not a local variable, because the pending symbol keeps the pointer after this
    // function returns.
    auto* list = static_cast<ListLiteral*>(ExprAlloc(sizeof(ListLiteral)));
    *list = {dynArray, constructor};
    Symbol* block = MakePendingDataSymbol(kSymTypedConst, EmitListLiteralCB, list);
    // A dynamic array refers to its first element, so the address skips the header.
    GenAddress(block, ListHeaderSize());
}

// Needs a constructor built by ParseListLiteral; empty lists are null and do not come here. Header
// and elements are written in address order.
void EmitListLiteral(Symbol* dataSym, std::int32_t offset, TypeRecord* dynArray, Node* constructor) {
    TypeRecord* element = ElementTypeOf(dynArray);
    auto count = static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(constructor->op2));
    // Padding that brings the header to 16 bytes and puts the 8-byte count on an 8-byte boundary.
    if (DataPointerSize() == 8) ConstLong(0);
    ConstLong(0xFFFFFFFFu);
    ConstIntPtr(count);
    std::int32_t index = 0;
    // Elements get their own offset so that anything they register for start-up names the right
    // slot. With 8-byte pointers and 4-byte elements, index 2 lies at offset + 16 + 8.
    for (Node* arg = constructor->op1; arg; arg = arg->op2, ++index)
        EmitTypedConstantRecursive(element, dataSym, offset + ListHeaderSize() + index * element->size, arg->op1);
}
