// Stand-in until the folder of expanded and recalled bodies is built: it leaves every
// tree as it is. Replaced (this file removed) when that folder lands.

#include "recalled_body_folding.h"

Node* ConstantFoldingOptimize(Node* statement) { return statement; }
Node* ConstantFoldingOptimizeExpr(Node* expression) { return expression; }
