// The stand-in Ostrel compiler's IL compilation, built into the stand-in evaluator library that
// plays QUORLEXIL26.DLL: a fixed table of expressions, each compiled as the compiler would,
// making its references through the host's callbacks.
#pragma once

#include "dbeval32.h"

void fakeOstrelExprToIl(dbeval32::DbEval32ClntOps* ops, const char* expr, int allowed, int calls, unsigned char* il,
                        int ilSize, unsigned char* sig, int sigSize, const char* modPath, int funcTok, int ilOff,
                        int* rc, int* ilLen, int* sigLen, int* canModify, char** suffix);
void fakeOstrelModifyExprToIl(dbeval32::DbEval32ClntOps* ops, const char* expr, const char* newVal, unsigned char* il,
                              int ilSize, const char* modPath, int funcTok, int ilOff, int* rc, int* ilLen);
