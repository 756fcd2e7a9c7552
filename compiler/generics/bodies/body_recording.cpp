// Recording routine bodies and generic constant expressions as portable bodies, the inlinability
// test, and the attachment of the recorded body to its symbol.

#include "body_recording.h"

#include "attributes.h"
#include "block_services.h"
#include "body_encoder.h"
#include "diagnostics.h"
#include "generic_constants.h"
#include "members.h"
#include "options.h"
#include "portable_bodies.h"
#include "routine_directives.h"
#include "routine_flags.h"
#include "scanner_state.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unit.h"

namespace {

constexpr std::int32_t kMsgInlineCtor = ErrId(524);       // E2442
constexpr std::int32_t kMsgInlineVirtual = ErrId(507);    // E2425
constexpr std::int32_t kMsgInlineOpenArray = ErrId(521);  // E2439

// The inline switch set to automatic inlining of every small routine.
constexpr std::uint8_t kInlineAuto = 2;
// Virtual or dynamic dispatch of a method entry.
constexpr std::uint8_t kBindingMask = 0xC0;
// A symbol of the routine's own scope declared in the interface section.
constexpr std::uint8_t kDeclaredInInterface = 0x40;

// Gives null for a null symbol, a symbol without a type and a type of another form, so callers
// test the result before they read the proc fields.
TypeRecord* ProcTypeOf(const Symbol* routine) {
    TypeRecord* t = routine ? routine->type : nullptr;
    return t && t->form == kFormProcedure ? t : nullptr;
}

// Either mark is enough: the kept flag on the procedure type or the inline flag on the symbol. The
// second still counts when the routine has no procedure type.
bool DeclaredInline(const Symbol* routine) {
    TypeRecord* t = ProcTypeOf(routine);
    return (t && (t->proc.routineFlags & kProcFlagInlineKept)) || TestSymFlagsEx(routine, kSymExInline);
}

bool IsOpenParamType(const TypeRecord* t) {
    return t && t->size < 0 && (t->form == kFormArray || t->form == kFormShortString || t->form == kFormAnsiString);
}

Symbol* CurrentUnitSym() {
    UnitRecord* unit = symtabState.curUnit;
    return unit ? unit->unitSym : nullptr;
}

// Steps common to routine bodies and constant expressions once the walk is done: the tables in
// their final form and the blob copied out. None on any failure or earlier error.
PortableBody* FinishRecording(EncodeContext* ctx, PortableBody* body, bool withParams) {
    // The order of these calls matters. Entering the type arguments of outside routines can add
    // types, so it comes before PBBuildTypeRef sizes its array. That call can in turn record more
    // symbols through PBCloneType, so the symbol entries, one for each symbol, are built after it.
    PBEnterMTypeArgs(body);
    PBBuildTypeRef(body);
    PBBuildSymRef(body);
    EncodeResolveForwardNodes(ctx);
    if (withParams) {
        // A symbol reference is 2 * i + 1, so the shift gives the table index: reference 7 reads
        // useCounts[3]. The count has to be taken before PBShrinkTable frees useCounts.
        body->resultUseCount = body->resultRef == 0 || body->hasExit ? -1 : body->useCounts[body->resultRef >> 1];
    } else {
        body->resultUseCount = -1;
    }
    // Works on symRefEntries and may replace symbols there, so it runs after PBBuildSymRef and
    // before PBFinalize sorts the entries into groups.
    PBMakePermanentSym(body);
    PBMakeParamFlagTable(ctx, body);
    PBShrinkTable(body);
    PBFinalize(body);
    BBGetBlob(&ctx->buffer, &body->blob, &body->blobLength);
    // The flags are read before the context is freed, which happens whether or not the recording
    // succeeded.
    bool failed = ctx->failFlags != 0 || errCnt != 0;
    FreeEncodeContext(ctx);
    return failed ? nullptr : body;
}

// A null body passes straight through: the owner then gets no attribute and no flag. Otherwise the
// flags are added to those already in flagsEx.
SymbolAttr* Attach(Symbol* owner, PortableBody* body, std::uint32_t flags) {
    if (!body) return nullptr;
    SymbolAttr* attr = FetchSymAttr(owner);
    attr->inlineBody = body;
    attr->flagsEx |= flags;
    return attr;
}

}  // namespace

// One failed check does not end the test, so with report set a routine can receive all three
// messages in one call.
int PreCheckInlinable(Symbol* routine, int report) {
    int ok = 1;
    TypeRecord* t = ProcTypeOf(routine);
    std::uint32_t flags = t ? t->proc.routineFlags : 0;
    if (routine->kind == kSymConstructor || routine->kind == kSymDestructor ||
        (flags & (kProcFlagConstructor | kProcFlagDestructor))) {
        if (report) Error(kMsgInlineCtor);
        ok = 0;
    }
    // The dispatch bits are read from the member entry in the declaring type, not from the routine
    // symbol passed in. A routine without a declaring type passes this check.
    if (TypeRecord* decl = t ? t->outerType : nullptr) {
        Symbol* member = IsStructuredType(decl) ? FindMember(decl, routine) : nullptr;
        if (member && (member->flags & kBindingMask)) {
            if (report) Error(kMsgInlineVirtual);
            ok = 0;
        }
    }
    for (Symbol* p = t ? t->proc.params : nullptr; p; p = p->next) {
        if ((p->kind == kSymValParam || p->kind == kSymVarParam) && IsOpenParamType(p->type)) {
            if (report) Error(kMsgInlineOpenArray);
            ok = 0;
            // One open parameter decides the result, and stopping here keeps the message from
            // being repeated for the next one.
            break;
        }
    }
    return ok;
}

PortableBody* MakePortableBody(Symbol* routine, Scope* scope, Node* tree, std::int32_t firstLine, int generic) {
    // Silent means nobody asked for inlining: the routine is a candidate merely because the switch
    // is automatic. It is therefore checked without messages, and a failure returns null before a
    // body or context is created.
    bool silent = !generic && !DeclaredInline(routine) && compOptions.inlineMode == kInlineAuto;
    if (silent && !PreCheckInlinable(routine, 0)) return nullptr;
    TypeRecord* rt = ProcTypeOf(routine);
    TypeRecord* decl = rt ? rt->outerType : nullptr;
    PortableBody* body = NewPortableBody(kBodyRoutine, decl ? decl->typeSym : nullptr, routine);
    PBSetupEncode(body);
    EncodeContext* ctx = NewEncodeContext(body);
    ctx->scope = scope;
    ctx->silent = silent ? 1 : 0;
    if (rt && (rt->proc.routineFlags & kProcFlagConstructor) && decl &&
        (decl->form == kFormClass || decl->form == kFormInterface || decl->form == kFormRecord) &&
        (decl->st.typeFlags & kTypeIsFragment))
        ctx->modeFlags |= kEncModeFragmentCtor;
    EncRecordNewNode(ctx, nullptr);
    // A null type takes index 0, so that an index of 0 can mean no type. PBRecordType returns 0
    // for a null type on this ground.
    PBRecordNewType(body, nullptr);
    bool interfaced = (routine->flags & kDeclaredInInterface) != 0;
    for (Symbol* s = scope ? scope->symList : nullptr; s; s = s->next) {
        // Each symbol of the scope gets an entry in scope order, used or not, and its use count
        // starts at 0.
        std::int32_t ref = PBRecordNewSym(body, s);
        if (s == scope->resultVar) body->resultRef = static_cast<std::uint32_t>(ref);
        // The comparison is on the first character of the name: code 65, the letter A, is the
        // lowest one checked. Type symbols that begin lower, and those that pass the check, fall
        // through to the last branch, where their type is recorded.
        if (s->kind == kSymType && static_cast<unsigned char>(s->name[0]) > 64 && !IsAcceptableLocalType(s->type)) {
            ctx->failFlags |= kEncFailLocalType;
            if (!silent) EncReportLocalSymUse(ctx, s);
        } else if (s->kind == kSymProc && interfaced) {
            // The loop goes on after a failure, so later symbols are still checked.
            // FinishRecording turns the flag into a null result.
            ctx->failFlags |= kEncFailLocalSym;
            if (!silent) EncReportLocalSymUse(ctx, s);
        } else if (s->kind != kSymLabel && s->kind != kSymNamespace) {
            body->symTypeIndexes[ref >> 1] = PBRecordType(body, s->type);
        }
    }
    body->baseLine = firstLine;
    body->lastLine = scannerState.line;
    body->lineSpan = scannerState.line - firstLine;
    body->unitSym = CurrentUnitSym();
    body->declUnit = symtabState.curUnit;
    // Has to be set between the scope loop and the walk. Entries below this count are the
    // routine's own symbols, those added later come from outside, and PBBuildSymRef,
    // PBMakePermanentSym and PBFinalize treat the two groups differently.
    body->localSymCount = body->symCount;
    body->rootRef = EncodeStmt(ctx, tree);
    AnalyzeParams(ctx, tree);
    return FinishRecording(ctx, body, true);
}

PortableBody* MakePortableExpr(std::uint8_t kind, Symbol* declaringSym, Symbol* constSym, Node* expression) {
    PortableBody* body = NewPortableBody(kind, declaringSym, constSym);
    PBSetupEncode(body);
    EncodeContext* ctx = NewEncodeContext(body);
    EncRecordNewNode(ctx, nullptr);
    PBRecordNewType(body, nullptr);
    body->unitSym = CurrentUnitSym();
    body->declUnit = symtabState.curUnit;
    body->rootRef = EncodeExpr(ctx, expression, 1);
    // A bare symbol writes nothing; the blob is never empty.
    if (ctx->buffer.cursor == ctx->buffer.start) BBStoreByte(&ctx->buffer, 0);
    return FinishRecording(ctx, body, false);
}

SymbolAttr* RecordInlineBody(Symbol* routine, Node* tree, std::int32_t firstLine) {
    return Attach(routine, MakePortableBody(routine, symtabState.curScope, tree, firstLine, 0), kSymExInlineBody);
}

SymbolAttr* RecordGenericMethodBody(Symbol* routine, Node* tree, std::int32_t firstLine) {
    return Attach(routine, MakePortableBody(routine, symtabState.curScope, tree, firstLine, 1),
                  kSymExInlineBody | kSymExGenericBody);
}

SymbolAttr* RecordGenericConstBody(Symbol* declaringSym, Symbol* constSym, Node* expression) {
    TypeRecord* t = declaringSym ? declaringSym->type : nullptr;
    // Any other form, and a missing declaring symbol, gives the routine kind. PBSetTypeRef depends
    // on that kind when it meets a method's type parameter whose method it cannot find.
    bool structured = t && (t->form == kFormClass || t->form == kFormInterface || t->form == kFormRecord ||
                            t->form == kFormObject || t->form == kFormHelper);
    PortableBody* body =
        MakePortableExpr(structured ? kBodyTypeConst : kBodyRoutineConst, declaringSym, constSym, expression);
    return Attach(constSym, body, kSymExInlineBody | kSymExGenericBody);
}

namespace {

// Bodies the compiler makes itself (type initializers) are made again for every instance and
// every unit: nothing is rebuilt from them. Their scopes carry the scope kind 16; the owner kind says
// only what the body belongs to (16 for every method's own body).
constexpr std::int32_t kCompilerMadeScope = 16;

bool CompilerMadeBody() {
    Scope* scope = symtabState.curScope;
    return scope && scope->scopeKind == kCompilerMadeScope;
}

}  // namespace

void InstallBodyRecording() {
    blockServices.recordInlineBody = [](Symbol* routine, Node* tree, std::int32_t line) {
        if (!CompilerMadeBody()) RecordInlineBody(routine, tree, line);
    };
    blockServices.recordGenericMethodBody = [](Symbol* routine, Node* tree, std::int32_t line) {
        if (!CompilerMadeBody()) RecordGenericMethodBody(routine, tree, line);
    };
    // Report is on here, so a refused directive gives its messages, unlike the quiet call in
    // MakePortableBody.
    inlinePreCheck = [](Symbol* routine) { return PreCheckInlinable(routine, 1); };
}
