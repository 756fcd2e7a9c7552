// Typed constants and initialised variables: the value read form by form and written as the
// bytes of the data block, addresses as relocations with their addends in the data, records
// field by field, list literals of dynamic arrays as extra blocks after the current one.

#include "typed_constants.h"

#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

#include "constant_expressions.h"
#include "constant_symbols.h"
#include "constant_values.h"
#include "data_emission_services.h"
#include "diagnostics.h"
#include "error_recovery.h"
#include "guid_texts.h"
#include "host_callbacks.h"
#include "memory.h"
#include "members.h"
#include "nesting_depth.h"
#include "options.h"
#include "runtime_init_tables.h"
#include "scanner.h"
#include "scanner_state.h"
#include "section_services.h"
#include "string_pool_symbols.h"
#include "symbol.h"
#include "symbol_lookup.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_declarations.h"
#include "type_layout.h"
#include "type_conversions.h"
#include "type_records.h"
#include "typed_constant_values.h"
#include "variable_sections.h"
#include "message_ids.h"

namespace {

constexpr std::int32_t kMsgCannotInitialize = ErrId(153);  // E2071
constexpr std::int32_t kMsgNotInstanceField = ErrId(543);  // E2461
constexpr std::uint8_t kListLiteralKind = kSymTypedConst;
constexpr std::uint8_t kListLiteralFlags = 3;

Symbol* stringPoolSym = nullptr;

struct PendingData {
    PendingData* next;
    Symbol* sym;
    PendingDataCallback callback;
    void* userData;
};
PendingData* pendingDataSymList = nullptr;
PendingData** pendingDataSymLink = &pendingDataSymList;

std::int32_t ConstPosition() { return sectionServices.bufferPosition ? sectionServices.bufferPosition() : 0; }

void SegmentStart(Symbol* sym, std::int32_t section) {
    if (!Writing()) return;
    if (sectionServices.genSegmentStart) sectionServices.genSegmentStart(sym, section, GetAlignCodeOfSymbol(sym));
    if (dataEmission.genFixStart) dataEmission.genFixStart(sym);
}

// A block of the compiler's own (pool, pending data) takes the written size into its own type.
void SegmentEnd(Symbol* sym, std::int32_t start, bool ownType) {
    if (!Writing()) return;
    if (dataEmission.genFixEnd) dataEmission.genFixEnd();
    std::int32_t size = ConstPosition() - start;
    if (sectionServices.genSegmentEnd) sectionServices.genSegmentEnd();
    if (ownType) sym->type->size = size;
}

std::int32_t DataSectionOf(const Symbol* sym) {
    bool readOnly = sym->kind == kSymStringPool || (sym->kind == kSymTypedConst && sym->flags == kReadOnlyDataFlags);
    return readOnly ? sectionServices.readOnlySection : sectionServices.dataSection;
}

}  // namespace

namespace {
bool writingSuppressed = false;
}  // namespace

bool Writing() { return !writingSuppressed && !tamblorFlag && compOptions.compileMode != 3; }
void SuppressWriting(bool on) { writingSuppressed = on; }

void ConstByte(std::uint8_t v) {
    if (Writing() && dataEmission.genByte) dataEmission.genByte(v);
}
void ConstWord(std::uint16_t v) {
    if (Writing() && dataEmission.genWord) dataEmission.genWord(v);
}
void ConstLong(std::uint32_t v) {
    if (Writing() && dataEmission.genLong) dataEmission.genLong(v);
}
void ConstIntPtr(std::int64_t v) {
    if (Writing() && sectionServices.genIntPtr) sectionServices.genIntPtr(v);
}
void GenNil() {
    if (Writing() && sectionServices.genNilPointer) sectionServices.genNilPointer();
}
void GenBytes(const void* bytes, std::int32_t count) {
    if (Writing() && dataEmission.genBlock && count > 0) dataEmission.genBlock(bytes, count);
}

std::int32_t DataPointerSize() { return StdType(kStdPointer)->size; }

void GenAddress(Symbol* target, std::int64_t addend) {
    if (!Writing()) return;
    if (sectionServices.genFixupAt) sectionServices.genFixupAt(kFixupAbsoluteAddress, target, ConstPosition());
    // The addend fills the whole slot, sign-extended: an address before the symbol's start must
    // stay negative in all eight bytes.
    ConstIntPtr(addend);
}

std::int32_t ClassRefDisplacement(const TypeRecord* classType) {
    std::int32_t pointers = classType && classType->form == kFormObject ? 12 / 4 : 100 / 4;
    return pointers * DataPointerSize();
}

void FillZeroes(std::int32_t count) {
    while (count >= 4) {
        ConstLong(0);
        count -= 4;
    }
    while (count-- > 0) ConstByte(0);
}

void FillRecord(TypeRecord* type, std::int32_t from, std::int32_t to) {
    if (to <= from) return;
    if (type->form == kFormObject) {
        std::int32_t vmt = type->st.cls.vmtOffset;
        Symbol* vmtSym = type->st.cls.vmtSym;
        if (vmt >= from && vmt < to && vmtSym) {
            FillZeroes(vmt - from);
            GenAddress(vmtSym, ClassRefDisplacement(type));
            FillZeroes(to - vmt - DataPointerSize());
            return;
        }
    }
    FillZeroes(to - from);
}

void GenLongOrPtrConst(TypeRecord* type, Node* value) {
    if (type->size <= 4) {
        ConstLong(value ? static_cast<std::uint32_t>(GetInt64Value(value)) : 0);
    } else if (value) {
        ConstIntPtr(GetInt64Value(value));
    } else {
        GenNil();
    }
}

void InitStringPoolSym() {
    stringPoolSym = nullptr;
    pendingDataSymList = nullptr;
    pendingDataSymLink = &pendingDataSymList;
}

Symbol* StringPoolSym() {
    if (!stringPoolSym) stringPoolSym = MakeStringPoolSym();
    return stringPoolSym;
}

Symbol* FlushStringPoolSym() {
    Symbol* pool = stringPoolSym;
    if (!pool) return nullptr;
    SetTypeSizeAndAlignCode(pool->type, pool->type->size, StdType(kStdPointer)->align & 0x0F);
    if (Writing()) {
        std::int32_t start = ConstPosition();
        if (sectionServices.genSegmentStart)
            sectionServices.genSegmentStart(pool, sectionServices.readOnlySection, pool->type->align & 0x0F);
        if (dataEmission.flushConst) dataEmission.flushConst();
        std::int32_t size = ConstPosition() - start;
        if (sectionServices.genSegmentEnd) sectionServices.genSegmentEnd();
        pool->type->size = size;
        if (dataEmission.appendGeneratedDataSym) dataEmission.appendGeneratedDataSym(pool);
    }
    stringPoolSym = nullptr;
    return pool;
}

Symbol* MakePendingDataSymbol(std::uint8_t kind, PendingDataCallback callback, void* userData) {
    TypeRecord* type = NewVoidType(0);
    SetTypeSizeAndAlignCode(type, 0, StdType(kStdPointer)->align & 0x0F);
    Symbol* sym = NewSymbol(kind, type, "");
    sym->flags = kind == kSymTypedConst ? kListLiteralFlags : 0;
    sym->slot = -1;
    sym->memberNo = 0xFFFF;
    sym->hash = 0;
    sym->level = decLevel;
    sym->value = 0;
    auto* entry = static_cast<PendingData*>(ExprAlloc(sizeof(PendingData)));
    *entry = {nullptr, sym, callback, userData};
    *pendingDataSymLink = entry;
    pendingDataSymLink = &entry->next;
    return sym;
}

void FlushPendingDataSymbols() {
    while (PendingData* entry = pendingDataSymList) {
        pendingDataSymList = entry->next;
        if (!pendingDataSymList) pendingDataSymLink = &pendingDataSymList;
        Symbol* sym = entry->sym;
        std::int32_t start = ConstPosition();
        SegmentStart(sym, DataSectionOf(sym));
        entry->callback(sym, entry->userData);
        SegmentEnd(sym, start, true);
        if (Writing() && dataEmission.appendGeneratedDataSym) dataEmission.appendGeneratedDataSym(sym);
    }
}

// ---- values ---------------------------------------------------------------------------------

namespace {

bool IsError(const Node* n) { return !n || n->type == errorType; }

void GenOrdinal(TypeRecord* type, std::int64_t v) {
    switch (type->size) {
        case 1: ConstByte(static_cast<std::uint8_t>(v)); break;
        case 2: ConstWord(static_cast<std::uint16_t>(v)); break;
        case 4: ConstLong(static_cast<std::uint32_t>(v)); break;
        case 8:
            ConstLong(static_cast<std::uint32_t>(v));
            ConstLong(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v) >> 32));
            break;
        default: InternalError("D", kDTypedConstSize);
    }
}

}  // namespace

void EmitOrdinalNode(TypeRecord* type, Node* value) {
    if (IsError(value)) return;
    // A value outside the declared type is reported (E1012), never cut to the type's size unseen.
    CheckBoundsProper(value, type, kBoundsConstantsOnly);
    GenOrdinal(type, GetInt64Value(value));
}

void EmitRealNode(TypeRecord* type, Node* value, bool reportOverflow) {
    if (IsError(value)) return;
    long double v = 0;
    if (value->type->form == kFormReal)
        std::memcpy(&v, value->value, 10);
    else
        v = static_cast<long double>(GetInt64Value(value));
    std::uint8_t out[16] = {};
    int overflow = 0;
    if (dataEmission.convertReal) {
        overflow = dataEmission.convertReal(type, v, out);
    } else if (type->size == 4) {
        overflow = v > FLT_MAX || v < -FLT_MAX;
        auto f = static_cast<float>(v);
        std::memcpy(out, &f, 4);
    } else if (type->size == 8) {
        overflow = v > DBL_MAX || v < -DBL_MAX;
        auto d = static_cast<double>(v);
        std::memcpy(out, &d, 8);
    } else {
        std::memcpy(out, &v, 10);
    }
    if (overflow && reportOverflow) Error(ErrId(181));  // E2099
    GenBytes(out, type->size);
}

// The bytes of a constant of a fixed-size form (set, short string, array from a string), up to
// the type size and zero-filled after.
void EmitConstBytes(TypeRecord* type, Node* value) {
    if (IsError(value)) return;
    std::vector<std::uint8_t> bytes = ConstBytesOfType(type, value);
    if (static_cast<std::int32_t>(bytes.size()) > type->size) bytes.resize(static_cast<std::size_t>(type->size));
    GenBytes(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    FillZeroes(type->size - static_cast<std::int32_t>(bytes.size()));
}

void EmitPooledAddress(Node* constant, std::int64_t addend) {
    Symbol* pool = StringPoolSym();
    std::int32_t offset = 0;
    if (Writing() && dataEmission.bufferConst) offset = dataEmission.bufferConst(constant);
    GenAddress(pool, offset + addend);
}

void EmitStringNode(TypeRecord* type, Node* value, Symbol* dataSym, std::int32_t offset) {
    if (IsError(value)) return;
    Node* s = StringConstOfType(type, value);
    if (!s || StringConstLength(s) == 0) {
        GenNil();
        return;
    }
    if (type->form == kFormWideString) {
        Symbol* pool = StringPoolSym();
        std::int32_t poolOffset = Writing() && dataEmission.bufferConst ? dataEmission.bufferConst(s) : 0;
        AddRuntimeInit(kInitWideStrings, dataSym, offset, pool, poolOffset);
        GenNil();
        return;
    }
    EmitPooledAddress(s, 0);
}

void EmitResourceString(TypeRecord* type, Symbol* resString, Symbol* dataSym, std::int32_t offset) {
    bool imported = dataEmission.isPackageDataImport && dataEmission.isPackageDataImport(resString);
    AddRuntimeInitEx(imported ? kInitResStringImports : kInitResStrings, dataSym, offset, resString, 0, type);
    GenNil();
}

bool IsPackageImport(Symbol* sym) { return dataEmission.isPackageDataImport && dataEmission.isPackageDataImport(sym); }

void EmitAddressValue(TypeRecord* type, const AddressValue& v, Symbol* dataSym, std::int32_t offset) {
    switch (v.kind) {
        case AddressValue::kError: return;
        case AddressValue::kConstant: GenLongOrPtrConst(type, v.constant); return;
        case AddressValue::kNil: GenLongOrPtrConst(type, nullptr); return;
        case AddressValue::kPooled: EmitPooledAddress(v.constant, v.addend); return;
        case AddressValue::kSymbol:
            // Data and class references of a package are set at start-up; a routine's address is
            // bound by the linker.
            if (v.sym->kind != kSymProc && v.sym->kind != kSymForwardProc && v.sym->kind != kSymExternalProc &&
                IsPackageImport(v.sym))
                AddRuntimeInit(kInitImports, dataSym, offset, v.sym, static_cast<std::int32_t>(v.addend));
            GenAddress(v.sym, v.addend);
            return;
        case AddressValue::kMethodOfClass:
        case AddressValue::kNotConstant:
            Error(kMsgConstExpected);
            GenNil();
            return;
    }
}

namespace {

void EmitArray(TypeRecord* type, Symbol* dataSym, std::int32_t offset) {
    TypeRecord* element = ResolvedType(type->arr.elementType);
    std::int32_t declared = ArrayElementCount(type);
    Scan();  // "("
    std::int32_t count = 0;
    for (;;) {
        std::int32_t at = offset + count * element->size;
        std::int32_t before = ConstPosition();
        ParseAndEmitTypedConstant(element, dataSym, at);
        // A value that wrote nothing (an error) keeps its room, so later elements stay in place.
        if (Writing() && ConstPosition() == before) FillZeroes(element->size);
        ++count;
        if (token.code != tComma) break;
        Scan();
    }
    if (token.code == tRParen)
        Scan();
    else
        Expected(tRParen);
    if (count != declared) Error(kMsgElementCount, count, declared);
}

void EmitRecord(TypeRecord* record, Symbol* dataSym, std::int32_t offset) {
    std::int32_t scope = Writing() && dataEmission.openScope ? dataEmission.openScope(nullptr, record, 0) : 0;
    Scan();  // "("
    std::int32_t end = 0;
    while (token.code == tIdent) {
        end = ParseAndEmitTypedRecordField(record, end, dataSym, offset);
        if (token.code != tSemicolon) break;
        Scan();
    }
    if (token.code == tRParen)
        Scan();
    else
        Expected(tRParen);
    FillRecord(record, end, record->size);
    if (Writing() && dataEmission.closeScope) dataEmission.closeScope(scope);
}

}  // namespace

Symbol* ParseTypedRecordField(TypeRecord* record) {
    char name[kTokenTextSize];
    std::memcpy(name, token.text, sizeof name);
    std::uint8_t hash = token.hash;
    Scan();
    Symbol* field = FindFieldByName(record, hash, name);
    if (field && field->kind != kSymField) {
        Error(kMsgNotInstanceField, name);
        field = nullptr;
    } else if (!field) {
        Error(kMsgUndeclared, name);
    }
    if (token.code == tColon)
        Scan();
    else
        Expected(tColon);
    return field;
}

std::int32_t ParseAndEmitTypedRecordField(TypeRecord* record, std::int32_t end, Symbol* dataSym, std::int32_t base) {
    Symbol* field = ParseTypedRecordField(record);
    if (!field) {
        SectionConstExpr();
        return end;
    }
    auto fieldOffset = static_cast<std::int32_t>(field->value);
    TypeRecord* type = ResolvedType(field->type);
    if (fieldOffset < end) {
        Error(kMsgFieldOrder);
        // The value is read, but its bytes would land on what is written already.
        bool saved = writingSuppressed;
        SuppressWriting(true);
        ParseAndEmitTypedConstant(type, dataSym, base + fieldOffset);
        SuppressWriting(saved);
        return end;
    }
    FillRecord(record, end, fieldOffset);
    std::int32_t before = ConstPosition();
    ParseAndEmitTypedConstant(type, dataSym, base + fieldOffset);
    if (Writing() && ConstPosition() == before) FillZeroes(type->size);
    return fieldOffset + type->size;
}

void ParseAndEmitTypedConstant(TypeRecord* declared, Symbol* dataSym, std::int32_t offset) {
    NestingLevel level;
    TypeRecord* type = ResolvedType(declared);
    switch (type->form) {
        case kFormBoolean:
        case kFormAnsiChar:
        case kFormWideChar:
        case kFormEnum:
        case kFormInteger:
        case kFormInt64: EmitOrdinalNode(type, SectionConstExprOfType(type)); return;
        case kFormReal: EmitRealNode(type, SectionConstExprOfType(type), false); return;
        case kFormSet: EmitConstBytes(type, SectionConstExprOfType(type)); return;
        case kFormShortString: EmitConstBytes(type, SectionConstExpr()); return;
        case kFormAnsiString:
        case kFormUnicodeString:
        case kFormWideString: {
            if (Symbol* res = AtResourceString()) {
                EmitResourceString(type, res, dataSym, offset);
                return;
            }
            EmitStringNode(type, SectionConstExpr(), dataSym, offset);
            return;
        }
        case kFormPointer:
        case kFormClass:
        case kFormClassRef:
        case kFormInterface: EmitAddressValue(type, ParseAddressValue(type), dataSym, offset); return;
        case kFormDynArray:
            if (token.code == tLBracket) {
                GenFixPtrToListLiteral(type, ParseListLiteral(type));
                return;
            }
            EmitAddressValue(type, ParseAddressValue(type), dataSym, offset);
            return;
        case kFormProcedure: EmitProcedureValue(type, ParseProcedureValue(type), dataSym, offset); return;
        case kFormArray:
            if (token.code == tLParen) {
                EmitArray(type, dataSym, offset);
                return;
            }
            EmitConstBytes(type, SectionConstExpr());
            return;
        case kFormRecord:
        case kFormObject:
            if (token.code == tLParen) {
                EmitRecord(type, dataSym, offset);
                return;
            }
            if (systemTGUID && type->typeSym == systemTGUID) {
                std::uint8_t guid[16] = {};
                ConstGuidExpr(guid);
                GenBytes(guid, 16);
                return;
            }
            Expected(tLParen);
            return;
        default:
            Error(kMsgCannotInitialize);
            SectionConstExpr();
            return;
    }
}

namespace {

bool HasGenericParams(const TypeRecord* t) { return t && possibleGenericType[t->form] && t->gen.typeParams; }

// Generic code: a method body of a type with type parameters, or an owner whose own type has them (a
// generic routine's type, or a generic type declaring a class constant).
bool InGenericCode(const Symbol* owner) {
    bool typed = owner->kind == kSymType || (owner->kind >= kSymProc && owner->kind <= kSymExternalProc) ||
                 (owner->kind >= kSymMethod && owner->kind <= kSymDestructor);
    return HasGenericParams(symtabState.bodyType) || (typed && HasGenericParams(owner->type));
}

}  // namespace

void Initialize(Symbol* owner, Symbol* constant, Symbol* dataSym, std::int32_t /*line*/) {
    if (owner && InGenericCode(owner)) {
        Node* tree = ParseTypedInitExpr(dataSym->type);
        if (Writing() && tree && tree->type != errorType) {
            if (recordGenericConstExpr) recordGenericConstExpr(owner, constant ? constant : dataSym, tree);
        }
        if (Writing() && dataEmission.genFixStart) dataEmission.genFixStart(dataSym);
        if (Writing() && dataEmission.genFixEnd) dataEmission.genFixEnd();
        return;
    }
    std::int32_t start = ConstPosition();
    SegmentStart(dataSym, sectionServices.dataSection);
    TypeRecord* declared = dataSym->type;
    ParseAndEmitTypedConstant(declared, dataSym, 0);
    SegmentEnd(dataSym, start, false);
    // The symbol keeps its declared type; the piece's size is read back by the emitter.
    dataSym->type = declared;
    FlushPendingDataSymbols();
    if (stringPoolSym) FlushStringPoolSym();
}

void EmitInstantiatedTypedConstant(Symbol* dataSym, Node* tree) {
    std::int32_t start = ConstPosition();
    SegmentStart(dataSym, sectionServices.dataSection);
    EmitTypedConstantRecursive(dataSym->type, dataSym, 0, tree);
    SegmentEnd(dataSym, start, false);
    FlushPendingDataSymbols();
    if (stringPoolSym) FlushStringPoolSym();
}

namespace {

void InitializeVariable(Symbol* sym, TypeRecord* /*type*/, Symbol* genericOwner) {
    Initialize(genericOwner, nullptr, sym, scannerState.line);
}

}  // namespace

void InstallTypedConstants() {
    InitStringPoolSym();
    sectionServices.initialize = Initialize;
    variableSectionServices.initialize = InitializeVariable;
}
