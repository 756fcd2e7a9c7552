#pragma once
// The flush of a finished unit-level routine tree (a routine with its nested routines and
// anonymous methods, a main block, an initialization or finalization section): when anonymous
// methods lie in it the tree is rewritten first (anonymous_tree_rewrite.h), then every block goes
// to code generation, innermost first, in the parse state it was saved in.

struct ProcBlock;
struct TypeList;
struct TypeRecord;

// The entry: nothing for no block, in a code-insight compilation or with errors pending.
void FlushProcBlockTree(ProcBlock* root);
// Appends the type parameters of the type's containers (outermost first) and then of the type
// itself to the list at *list; the new head.
TypeList* CollectAllTypeParams(TypeList** list, TypeRecord* type);
// The block's children (recursively, in list order), then the block.
void FlushProcBlock(ProcBlock* block);
// Hands one block to code generation in its own parse state, with the clean-ups of its scope.
void CodeGenProcBlock(ProcBlock* block);

// Makes FlushProcBlockTree the declaration parser's flush of block trees.
void InstallProcBlockFlush();
