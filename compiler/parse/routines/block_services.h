#pragma once
// What declaration blocks and routine bodies need of the parsers and code generators built
// elsewhere: the type, constant, resource-string and export sections, custom attributes, generic
// type parameters, statements and assembler blocks, initialization parts, inlining and code
// generation. Every hook may be null; the comment of each says what happens then.

#include <cstdint>

struct Node;
struct ProcBlock;
struct Scope;
struct Symbol;
struct TypeRecord;
struct UnitRecord;

// Where a parameter arrives in the layout that allocParms made last.
enum : std::int32_t {
    kParamPlaceNone = -1,  // the parameter has no place in the layout
    kParamPlaceRegister = 0,
    kParamPlaceStack = 1,
    kParamPlaceOther = 2,
};
struct ParamPlace {
    std::int32_t kind;
    std::int32_t where;  // the register number, or the stack offset
};

struct BlockServices {
    // Sections, called at the first token after their word (the first three are this parser's own
    // sections unless a test replaces them). Null: the section's text is skipped up to the next
    // declaration start.
    void (*constSection)();
    void (*typeSection)();
    void (*resStringSection)();
    void (*exportSection)();

    // Custom attributes at "[": returns the parsed list, pending for the next declaration. Null:
    // the bracketed text is skipped and nothing is pending.
    void* (*parseCustomAttributes)();
    // Gives a pending list to the declaration it belongs to (flags: the heading flags of a
    // routine, which an attribute may add to; null otherwise). Null: the list is dropped.
    void (*applyCustomAttributes)(Symbol* target, void* list, std::uint32_t* flags);
    // Checks a routine's attributes and attaches the helper and fragment uses of its types
    // before its body. Null: nothing.
    void (*verifyRoutineAttributes)(Symbol* routine);

    // A type parameter list at "<", up to and past ">". Null: the names between the brackets
    // become unconstrained type parameters.
    Symbol* (*parseTypeParams)();
    // Marks the parameter types of a generic method implementation. Null: nothing.
    void (*markTemporaryInstantiation)(TypeRecord* routineType, Symbol* typeParams);

    // Statements after BEGIN, INITIALIZATION or FINALIZATION up to, not including, their END.
    // Null: the text is skipped over nested blocks and no tree is made.
    Node* (*body)();
    // An ASM ... END block, from ASM up to its END, which is left current. Null: skipped to its
    // END, no tree.
    Node* (*parseAsmBlock)();
    void (*allocateAsmLocals)();
    // The x86 build's code-coverage probe before a body's statements (the body begins at the
    // line). Null: the tree unchanged.
    Node* (*instrumentCoverage)(Node* tree, std::int32_t line);

    // Initialization parts and main blocks (this parser's own, installed from the start). Null:
    // as below.
    // withStatements: the current token is BEGIN (parsed as a body when null); else the unit
    // has no statement part (nothing when null).
    void (*parseProgramMain)(UnitRecord* unit, Symbol* unitSym, std::uint8_t kind, int withStatements);
    void (*makeRuntimeInitTables)();
    // At INITIALIZATION: the part up to the unit's END (parsed as a body when null). unit is
    // null in a routine's block.
    void (*parseInitialization)(Symbol* owner, UnitRecord* unit, std::uint8_t kind, int inInterface);
    // The finalization routine of a unit whose main block is being finished; with makeBlock its
    // routine block becomes the last child of the open block (the main block). Null: nothing.
    ProcBlock* (*makeFinalization)(int withStatements, int makeBlock);
    // The package information table of a program or library prepared for its finalization.
    // Null: nothing.
    void (*prepareToFinalizePackage)();
    // Object files named by link directives: non-zero while the loader has work pending, and
    // loading them. Null: none pending, nothing loaded.
    int (*objectLoaderPending)();
    void (*loadObjects)();
    // Appends a routine to the unit-level list of routines to generate. Null: nothing.
    void (*appendUnitRoutine)(Symbol* routine);

    // Inlining and generic bodies. Null: no expansion, nothing recorded.
    Node* (*expandInline)(Node* tree);
    void (*recordInlineBody)(Symbol* routine, Node* tree, std::int32_t line);
    void (*finalizeAutoInline)(Symbol* routine);
    void (*recordGenericMethodBody)(Symbol* routine, Node* tree, std::int32_t line);
    // Converts the anonymous methods of a finished tree of routine blocks and generates every
    // routine in it. Null: nothing.
    void (*flushProcBlockTree)(ProcBlock* root);
    // Reverts the class helpers fixed for the scope being closed. Null: nothing.
    void (*cleanFixedHelpersFromScope)();

    // Code generation. Null: nothing.
    void (*genLineNum)(std::int32_t line);
    void (*setProcAlign)(Symbol* routine, std::uint32_t alignment);
    void (*genBody)(Node* tree, Symbol* routine, std::uint8_t kind);
    // The empty code range of a generic routine (its fixup start and end).
    void (*genEmptyCodeRange)(Symbol* routine);
    void (*reserveConstructorFrameSlots)();
    void (*allocParms)(Scope* scope);
    // The layout the last allocParms call made, while the heap zone still holds it: the size of
    // its parameter area, and where a parameter of it arrives. Null: no layout is reported, and
    // method table entries describe no parameters.
    std::int32_t (*paramAreaSize)();
    ParamPlace (*paramPlace)(const Symbol* param);
};
extern BlockServices blockServices;
