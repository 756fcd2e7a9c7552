// Declaration blocks: the loop over the declarations of a program, unit part or routine, with
// custom attributes pending for the declaration that follows them.

#include "declaration_blocks.h"

#include "block_services.h"
#include "code_insight.h"
#include "diagnostics.h"
#include "directive_words.h"
#include "error_recovery.h"
#include "scanner_messages.h"
#include "label_sections.h"
#include "routine_bodies.h"
#include "routine_declarations.h"
#include "routine_flags.h"
#include "scanner.h"
#include "symbol.h"
#include "symbol_table.h"
#include "unit.h"
#include "variable_sections.h"
#include "message_ids.h"

namespace {

enum : std::int32_t {
    kMsgLabelInInterface = ErrId(131),  // E2049
    kMsgRoutineExpected = ErrId(439),   // E2357
};

// The directive word OPERATOR after CLASS.

void DropPending() { TakePendingAttributes(); }

// Attributes before a main block or an initialization part belong to a program, library or
// package; a unit's and a routine's are dropped.
void ApplyPendingToOwner(Symbol* owner, UnitRecord* unit) {
    void* list = TakePendingAttributes();
    if (!list || !unit || !owner || owner->kind != kSymUnit || !blockServices.applyCustomAttributes) return;
    if (scannerState.unitKind != tUnit) blockServices.applyCustomAttributes(owner, list, nullptr);
}

void SkipSection() {
    while (!(classTab[token.code] & (cDeclStart | cAlwaysStop))) Scan();
}

void BlockRuntimeInitTables() {
    if (blockServices.makeRuntimeInitTables) blockServices.makeRuntimeInitTables();
}

void ProgramMain(Symbol* owner, UnitRecord* unit, std::uint8_t kind, int withStatements) {
    if (blockServices.parseProgramMain)
        blockServices.parseProgramMain(unit, owner, kind, withStatements);
    else if (withStatements)
        ParseBodyAndOutputAsm(owner, kind);
}

void ClassHeading(int inInterface) {
    Scan();
    switch (token.code) {
        case tConstructor:
            Scan();
            ProcDecl(kSymMethod, inInterface, kProcFlagClassMethod | kProcFlagConstructor, kHeadingClassInitializer);
            return;
        case tDestructor:
            Scan();
            ProcDecl(kSymMethod, inInterface, kProcFlagClassMethod | kProcFlagDestructor, kHeadingClassInitializer);
            return;
        case tFunction:
            Scan();
            ProcDecl(kSymProc, inInterface, kProcFlagClassMethod | kProcFlagFunction, kHeadingOrdinary);
            return;
        case tProcedure:
            Scan();
            ProcDecl(kSymProc, inInterface, kProcFlagClassMethod, kHeadingOrdinary);
            return;
        default: break;
    }
    if (token.code == tIdent && GetCurrentDirective() == kDirOperator) {
        Scan();
        ProcDecl(kSymMethod, inInterface, kProcFlagClassMethod | kProcFlagFunction, kHeadingOperator);
        return;
    }
    Error(kMsgRoutineExpected);
}

}  // namespace

void ParsePendingAttributes() {
    if (blockServices.parseCustomAttributes) {
        void* list = blockServices.parseCustomAttributes();
        if (symtabState.curScope) symtabState.curScope->pendingAttrs = list;
        return;
    }
    int depth = 0;
    do {
        if (token.code == tLBracket) ++depth;
        if (token.code == tRBracket) --depth;
        Scan();
    } while (depth > 0 && !(classTab[token.code] & cAlwaysStop));
}

void* TakePendingAttributes() {
    Scope* scope = symtabState.curScope;
    if (!scope) return nullptr;
    void* list = scope->pendingAttrs;
    scope->pendingAttrs = nullptr;
    return list;
}

void ParseSection(TokenCode word) {
    void (*section)() = nullptr;
    switch (word) {
        case tConst: section = blockServices.constSection; break;
        case tType: section = blockServices.typeSection; break;
        case tResourceString: section = blockServices.resStringSection; break;
        case tExports: section = blockServices.exportSection; break;
        default: break;
    }
    if (section)
        section();
    else
        SkipSection();
}

void Block(Symbol* owner, UnitRecord* unit, std::uint8_t kind, int inInterface) {
    for (;;) {
        switch (token.code) {
            case tAsm:
            case tBegin:
                ApplyPendingToOwner(owner, unit);
                if (inInterface) {
                    Error(kMsgStatementsInInterface);
                    ParseBodyAndOutputAsm(owner, kind);
                    if (token.code == tSemicolon) Scan();
                    break;
                }
                if (unit)
                    ProgramMain(owner, unit, kind, 1);
                else
                    ParseBodyAndOutputAsm(owner, kind);
                return;
            case tClass: ClassHeading(inInterface); break;
            case tConst:
            case tType:
            case tResourceString:
            case tExports: {
                TokenCode word = token.code;
                DropPending();
                Scan();
                ParseSection(word);
                break;
            }
            case tVar:
                DropPending();
                Scan();
                VarSection(kSymVar);
                break;
            case tThreadVar:
                DropPending();
                if (decLevel > 0) Error(kMsgThreadVarLocal);
                Scan();
                VarSection(kSymThreadVar);
                break;
            case tLabel:
                DropPending();
                if (inInterface) Error(kMsgLabelInInterface);
                Scan();
                LabelSection();
                break;
            case tProcedure:
                Scan();
                ProcDecl(kSymProc, inInterface, 0, kHeadingOrdinary);
                break;
            case tFunction:
                Scan();
                ProcDecl(kSymProc, inInterface, kProcFlagFunction, kHeadingOrdinary);
                break;
            case tConstructor:
                Scan();
                ProcDecl(kSymConstructor, inInterface, 0, kHeadingOrdinary);
                break;
            case tDestructor:
                Scan();
                ProcDecl(kSymDestructor, inInterface, 0, kHeadingOrdinary);
                break;
            case tLBracket: ParsePendingAttributes(); break;
            case tInitialization:
                ApplyPendingToOwner(owner, unit);
                BlockRuntimeInitTables();
                if (blockServices.parseInitialization)
                    blockServices.parseInitialization(owner, unit, kind, inInterface);
                else
                    ParseBodyAndOutputAsm(owner, kind);
                return;
            case tFinalization:
                ApplyPendingToOwner(owner, unit);
                BlockRuntimeInitTables();
                SkipTo(cDeclStart, 0);
                ParseBodyAndOutputAsm(owner, kind);
                return;
            case tEnd: {
                DropPending();
                Scan();
                if (errCnt > 0) return;
                if (unit) {
                    ProgramMain(owner, unit, kind, 0);
                } else {
                    char expected[kTokStrSize], found[kTokStrSize];
                    Error(kMsgExpectedButFound, TokStr(tBegin, expected), TokStr(tEnd, found));
                }
                return;
            }
            case tImplementation:
                if (inInterface) {
                    DropPending();
                    return;
                }
                // Reported, then passed over: the token is a declaration start itself, and the
                // loop would meet it again.
                SkipTo(cDeclStart, cNoSkip);
                Scan();
                break;
            case tTamblorPoint: TamblorTokens(cDeclStart); return;
            default:
                SkipTo(cDeclStart, 0);
                if (token.code == tEndOfFile) return;
                break;
        }
    }
}
