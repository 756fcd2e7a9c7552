#pragma once
// The rewrite of a finished routine tree that contains anonymous methods: the references to
// anonymous methods and to the symbols they capture are collected block by block (and each
// anonymous method given its method-reference interface), anonymous methods no slot reaches any
// more are dropped, activation records are built and the anonymous bodies attached to them as
// methods, and then every block gets its entry code, every captured reference becomes a field
// access through the chain of records, every anonymous-method value becomes the enclosing record
// seen as the method's interface, and the declaration levels follow the new nesting.

#include "routine_blocks.h"

struct Node;

// Numbers the children of every block and walks the bodies: first every block inside an anonymous
// method (and the anonymous methods themselves), then the others, each subtree bottom-up.
void AmCollectRefsAndEmitIntfs(ProcBlock* root);
void AmCollectRefsAndEmitIntfs_AnonMeths(ProcBlock* block, int inside);
void AmCollectRefsAndEmitIntfs_Normals(ProcBlock* block, int inside);

// The callbacks of the collection walk over block's body.
int AnonMethPredicate(void* block, Node* node);
Node* AnonMethTransform(void* block, Node* node);
void AnonMethVisitor(void* block, NodeRefList* refs);
void AnonMethFinalize(void* block, Node* node);

// Unlinks the anonymous methods below block whose value no slot holds any more, with the
// reference entries of their symbols.
void AmKillDeadBlocks(ProcBlock* block);
void AmRemovingDeadBlock(ProcBlock* block);

// Activation records parents first, then the anonymous methods' implementations children first.
void AmCreateActRecs(ProcBlock* block);

// Entry code, captured references, anonymous-method values and levels, block by block.
void AmRewriteTree(ProcBlock* block);
void RewriteSymbolRefs(ProcBlock* block);
// The activation record holding what lies count declaration levels above block: its own "$frame"
// for 0; from an anonymous method its Self and then the "___Parent" links; from any other block
// the "$frame" of the block count levels up.
Node* BuildPathToActRec(ProcBlock* block, int count);
void RewriteParentAnonMethRefs(ProcBlock* anon);
// 1 plus the steps up to the nearest anonymous-method ancestor; the block's own saved level when
// it has none.
std::int32_t CalcAmNestedDecLevel(ProcBlock* block);

// Internal-error numbers (tag "D").
enum : int {
    kDAmCollectedNode = 4660,
    kDAmMissingField = 4661,
    kDAmParentLink = 4662,
    kDAmMissingFrame = 4663,
    kDAmMissingSelf = 4664,
    kDAmBodyMethod = 4665,
    kDAmParentFrame = 4666,
    kDAmOuterFrame = 4667,
    kDAmFieldByName = 4668,
};
