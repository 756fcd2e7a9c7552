// Routine bodies: statement parts handed to code generation or kept in routine blocks, bodies
// skipped in code-insight mode, post-body inlining and code generation, and the declarations of
// anonymous methods.

#include "routine_bodies.h"

#include "attributes.h"
#include "block_services.h"
#include "code_insight.h"
#include "diagnostics.h"
#include "error_recovery.h"
#include "label_sections.h"
#include "options.h"
#include "routine_blocks.h"
#include "declaration_blocks.h"
#include "routine_declarations.h"
#include "routine_flags.h"
#include "scanner.h"
#include "self_and_result.h"
#include "source_offsets.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "variable_sections.h"
#include "message_ids.h"

namespace {

// Turns a statement part into a tree, then either passes it to inlining and code generation at
// once or stores it in the open routine block for a later flush. ParseBody drives this through the
// optional hooks in blockServices; where a parser hook is not installed, token skippers stand in
// for it. In compile mode 3 the same skippers pass over a body unless they meet the insight point,
// in which case the scanner is wound back and the body is parsed normally. The skippers count
// nesting and leave the closing END current, which is what ExpectEnd relies on.
enum class SkipStop { kEnd, kEndOfFile, kInsightPoint };

bool Stops(TokenCode code) { return code == tEndOfFile || code == tTamblorPoint; }

SkipStop StopAt() {
    if (token.code == tEndOfFile) return SkipStop::kEndOfFile;
    if (token.code == tTamblorPoint) return SkipStop::kInsightPoint;
    return SkipStop::kEnd;
}

// From the token after ASM to the block's END; "@@End:" and "@End" are labels. The scanner is
// quiet meanwhile, as it is for the assembler.
void SkipAsmText() {
    std::uint8_t savedMode = scannerState.scanMode;
    scannerState.scanMode |= kScanQuiet;
    TokenCode previous = tAsm;
    // In "@End" the token before END is "@", so the loop runs on; a plain END stops it and stays
    // current.
    while (!Stops(token.code) && !(token.code == tEnd && previous != tAt)) {
        previous = token.code;
        Scan();
    }
    scannerState.scanMode = savedMode;
}

// From RECORD or OBJECT to the END that closes it; their variant parts hold CASE without END.
void SkipNestedType() {
    // The opening RECORD or OBJECT is not counted, so its own END takes depth from 0 to -1. With
    // one record nested inside, depth goes 0, 1, 0 and then -1 at the outer END. CASE is not
    // counted, because a variant part has no END of its own.
    int depth = 0;
    TokenCode previous = tRecord;
    for (;;) {
        previous = token.code;
        Scan();
        if (Stops(token.code)) return;
        if (previous == tAt) continue;
        if (token.code == tRecord || token.code == tObject) ++depth;
        if (token.code == tEnd && --depth < 0) return;
    }
}

// From the current token to the END that closes the enclosing block.
SkipStop SkipToMatchingEnd() {
    // The enclosing BEGIN is already behind the scanner, so depth starts at 0 for it: "begin x end
    // end" gives 1, 0, -1 and stops at the second END. Words inside parentheses do not change the
    // depth, and a stray ")" cannot take parens below 0.
    int depth = 0;
    int parens = 0;
    for (;;) {
        switch (token.code) {
            case tEndOfFile:
            case tTamblorPoint: return StopAt();
            case tLParen: ++parens; break;
            case tRParen:
                if (parens > 0) --parens;
                break;
            case tBegin:
            case tCase:
            case tInitialization:
            case tTry:
                if (!parens) ++depth;
                break;
            case tEnd:
                if (!parens && --depth < 0) return SkipStop::kEnd;
                break;
            case tAsm:
                if (parens) break;
                Scan();
                // Leaves the assembler block's END current; the Scan at the bottom of the loop
                // steps over it, so it is not counted against depth.
                SkipAsmText();
                if (Stops(token.code)) return StopAt();
                break;
            case tRecord:
            case tObject:
                if (parens) break;
                SkipNestedType();
                if (Stops(token.code)) return StopAt();
                break;
            default: break;
        }
        Scan();
    }
}

// The form is tested before gen.typeParams is read, so a type of another form counts as having no
// type parameters.
bool HasTypeParams(const TypeRecord* t) {
    return t && (possibleGenericType[t->form] || t->form == kFormProcedure) && t->gen.typeParams;
}

TypeRecord* DeclaringType(const Symbol* routine) {
    if (routine->kind == kSymUnit || !routine->type) return nullptr;
    if (TypeRecord* container = GetContainerType(routine)) return container;
    return routine->type->form == kFormProcedure ? routine->type->outerType : nullptr;
}

// A method without type parameters still counts as generic when its declaring type has some.
bool IsGenericRoutine(const Symbol* routine) {
    if (routine->kind == kSymUnit || !routine->type) return false;
    return HasTypeParams(routine->type) || HasTypeParams(DeclaringType(routine));
}

// A class destructor: a routine whose type has both the class and the destructor bits.
bool IsClassDestructor(const Symbol* routine) {
    if (routine->kind == kSymUnit || !routine->type || routine->type->form != kFormProcedure) return false;
    constexpr std::uint32_t kBoth = kProcFlagClassMethod | kProcFlagDestructor;
    return (routine->type->proc.routineFlags & kBoth) == kBoth;
}

// Puts the body in the try part and the cleanup in the finally part, so the cleanup also runs when
// the body raises. The tree comes back unchanged if the declaring type has nothing to clean up; a
// null tree is replaced by an empty statement, since the try part needs one.
Node* WithClassCleanup(Symbol* routine, Node* tree, std::int32_t line) {
    TypeRecord* type = DeclaringType(routine);
    if (!type || !(typeDesc[type->form] & kTdStructured) || !HasClassMembersToBeCleanedUp(type)) return tree;
    Node* guarded = MakeTryFinallyStmt(line, tree ? tree : EmptyStatement());
    SetTryFinallyStmtFinallyBlock(guarded, BuildClassMemberCleanupStmtList(type));
    return guarded;
}

// The unit's finalization routine opens its block as the main block's last child; without a
// main block (an assembler main block) it is generated at once.
void MakeFinalizationUnder(ProcBlock* main) {
    if (!blockServices.makeFinalization) return;
    ProcBlock* savedRoot = rootBlock;
    ProcBlock* savedCurrent = currBlock;
    // ParseBody has already left the main block, so it is made root and current again for the
    // finalization to link under it. Leaving a finalization block clears rootBlock, which is why
    // both globals are saved before and put back after.
    if (main) rootBlock = currBlock = main;
    blockServices.makeFinalization(0, main ? 1 : 0);
    rootBlock = savedRoot;
    currBlock = savedCurrent;
    if (!main) return;
    ProcBlock* last = main->firstChild;
    while (last && last->next) last = last->next;
    // The new block was appended last, so its flag is read from the end of the child list and
    // passed up: an anonymous method in the finalization also lies below the main block.
    if (last) main->flags |= last->flags & kBlockAnonConverted;
}

void ExpectEnd() {
    if (token.code != tEnd) Skip(tEnd, cEnd | cDeclStart | cStatStart);
    if (token.code == tEnd) Scan();
}

void DropPendingAttributes() { TakePendingAttributes(); }

}  // namespace

void SkipStatements() { SkipToMatchingEnd(); }

void SkipAsmBlock() {
    Scan();
    SkipAsmText();
}

void ParseBody(Symbol* routine, std::uint8_t kind) {
    std::int32_t line = scannerState.line;
    // Settled before the body is parsed and used twice: for the kBlockGeneric flag of a stored
    // body, or as the argument that makes DoPostBlockCodeGen record the body instead of generating
    // it.
    int generic = IsGenericRoutine(routine) ? 1 : 0;
    tempVarCounter = 0;
    bool isUnit = routine->kind == kSymUnit;
    ProcBlock* main = nullptr;
    Node* tree = nullptr;
    if (token.code == tAsm) {
        if (blockServices.allocateAsmLocals) blockServices.allocateAsmLocals();
        if (blockServices.parseAsmBlock)
            tree = blockServices.parseAsmBlock();
        else
            SkipAsmBlock();
    } else {
        Scan();
        // A skipped body has no tree, so the method returns after its END without opening a main
        // block or reaching code generation.
        if (compOptions.compileMode == 3 && SkipBody()) {
            ExpectEnd();
            return;
        }
        if (isUnit) {
            // Only a unit's main block is opened here; for a routine, the caller has opened the
            // record and it is currBlock by now. An assembler main block does not come this way,
            // so main stays null for it.
            main = EnterProcBlock(0, line);
            if (main) {
                main->routine = routine;
                main->kind = routine->kind;
                main->flags |= kBlockMain;
            }
        }
        tree = blockServices.body ? blockServices.body() : (SkipStatements(), nullptr);
        if (isUnit) LeaveProcBlock();
    }
#ifdef QX_TARGET_X86
    if (blockServices.instrumentCoverage) tree = blockServices.instrumentCoverage(tree, line);
#endif
    if (compOptions.compileMode != 1 && compOptions.compileMode != 3) {
        tree = GenProfileEntry(routine, tree);
        if (errCnt == 0 && IsClassDestructor(routine)) tree = WithClassCleanup(routine, tree, line);
    }
    if (errCnt == 0 && isUnit) MakeFinalizationUnder(main);
    if (errCnt == 0) {
        if (main) {
            main->tree = tree;
            main->line = line;
            // Each flushed block sets the line counter to its own line (the empty finalization's
            // is 0): the source goes on counting from where it is.
            std::int32_t scannedLine = scannerState.line;
            // The state is saved after the body has been parsed, so the scope and the temporary
            // counter are those the later generation has to continue from.
            SwapProcBlockState(main, nullptr);
            if (blockServices.flushProcBlockTree) blockServices.flushProcBlockTree(main);
            scannerState.line = scannedLine;
        } else if (!currBlock) {
            DoPostBlockCodeGen(routine, kind, tree, generic, line);
        } else {
            // The body belongs to a routine whose tree is still open. It is parked in its record
            // and generated when the whole tree is flushed.
            if (generic) currBlock->flags |= kBlockGeneric;
            currBlock->tree = tree;
            currBlock->line = line;
            SwapProcBlockState(currBlock, nullptr);
        }
    }
    ExpectEnd();
}

void ParseBodyAndOutputAsm(Symbol* routine, std::uint8_t kind) { ParseBody(routine, kind); }

int SkipBody() {
    if (scannerState.outer || InTamblorLine()) return 0;
    std::int32_t offset = ScannerPos();
    std::int32_t line = scannerState.line;
    std::int32_t sourceLine = scannerState.srcLineBase + (line - scannerState.lineAtBase);
    switch (SkipToMatchingEnd()) {
        case SkipStop::kEnd:
        case SkipStop::kEndOfFile: return 1;
        case SkipStop::kInsightPoint: break;
    }
    // The offset was taken before the skip, which may have opened include files, so those are
    // closed before seeking. The Scan then makes the body's first token current again for
    // ParseBody.
    PopIncludes();
    ScannerSeek(offset, sourceLine, line);
    Scan();
    return 0;
}

Node* GenProfileEntry(Symbol*, Node* tree) { return tree; }

void DoPostBlockCodeGen(Symbol* routine, std::uint8_t kind, Node* tree, int generic, std::int32_t line) {
    if (compOptions.compileMode == 1 || compOptions.compileMode == 3) return;
    const BlockServices& s = blockServices;
    // Inline mode 1 turns expansion and recording off, mode 2 records each non-generic body, and
    // other modes record just the routines marked for inlining.
    bool inliningOff = compOptions.inlineMode == 1;
    bool automatic = compOptions.inlineMode == 2;
    if (!inliningOff && s.expandInline) tree = s.expandInline(tree);
    // A generic body is recorded for its instances and gets an empty code range and size 0;
    // returning here keeps it away from genBody.
    if (generic) {
        if (s.recordGenericMethodBody) s.recordGenericMethodBody(routine, tree, line);
        if (s.genEmptyCodeRange) s.genEmptyCodeRange(routine);
        if (routine->type) routine->type->size = 0;
        if (s.setProcAlign) s.setProcAlign(routine, compOptions.codeAlign);
        return;
    }
    if (line > 0 && s.genLineNum) s.genLineNum(line);
    bool marked = (routine->type && routine->type->form == kFormProcedure &&
                   (routine->type->proc.routineFlags & kProcFlagInlineKept)) ||
                  TestSymFlagsEx(routine, kSymExInline);
    if (!inliningOff && (marked || automatic)) {
        if (s.recordInlineBody) s.recordInlineBody(routine, tree, line);
        if (s.setProcAlign) s.setProcAlign(routine, compOptions.codeAlign);
    }
    // Counting restarts for the generation of this body. The error count is tested again because
    // the steps above may have reported something.
    tempVarCounter = 0;
    if (errCnt == 0 && s.genBody) s.genBody(tree, routine, kind);
    if (automatic && !marked && s.finalizeAutoInline) s.finalizeAutoInline(routine);
}

void ParseAnonMethBlock() {
    for (;;) {
        switch (token.code) {
            case tBegin: DropPendingAttributes(); return;
            case tConst:
            case tType:
            case tResourceString:
            case tExports: {
                // Scan overwrites the current token, so the section's word is kept for
                // ParseSection.
                TokenCode word = token.code;
                DropPendingAttributes();
                Scan();
                ParseSection(word);
                break;
            }
            case tProcedure:
                Scan();
                ProcDecl(kSymProc, 0, 0, kHeadingOrdinary);
                break;
            case tFunction:
                Scan();
                ProcDecl(kSymProc, 0, kProcFlagFunction, kHeadingOrdinary);
                break;
            case tVar:
                Scan();
                VarSection(kSymVar);
                break;
            case tThreadVar:
                // The section is still parsed after the error, so its names are declared and uses
                // of them cause no further messages.
                Error(kMsgThreadVarLocal);
                Scan();
                VarSection(kSymThreadVar);
                break;
            case tLabel:
                Scan();
                LabelSection();
                break;
            case tLBracket: ParsePendingAttributes(); break;
            case tTamblorPoint: TamblorTokens(cDeclStart); return;
            default:
                // A declaration start without a case of its own is reported and passed over, so
                // that the loop does not meet it again.
                if (classTab[token.code] & cDeclStart) {
                    SkipTo(cDeclStart, cNoSkip);
                    Scan();
                    break;
                }
                SkipTo(cDeclStart, 0);
                if (token.code == tEndOfFile) return;
                break;
        }
    }
}
