// The scripted kernel's evaluators, inspectors, link units, record iterators and scopes: every
// call is written to the kernel's call log (SCRIPTED_KERNEL_LOG) with its arguments, and answers
// with fixed values that tell the outs apart. Some expressions make the evaluator call its
// client inside evaluate:
//   "announce"  the process's ntfyEvaluatorDelta(0, added), whose client ops it keeps
//   "linkunit"  ntfyLinkUnitDelta(3, added, debug info) with those client ops
//   "rootscope" ntfyRootScopeDelta(1)
//   "compunit"  link unit 3's ntfyCompUnitDelta(5, "unit1.pas", 6)
#include "ScriptedEvaluators.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "RefusingKernelObjects.h"
#include "ScriptedThread.h"

namespace {

// Printing a null pointer through %s is undefined, so each text argument that may be null passes
// through here before it is logged.
const char* evalOrNull(const char* s) { return s ? s : "(null)"; }

// The address starts zeroed, so the bytes of u.raw after the first four stay 0 whatever word is
// given. addrOf(1, 0x401000) has form 1 and 0x401000 in the first word of raw, which is the word
// getCompUnitIndex reads back.
DbkProcAddr_t addrOf(uint32_t form, uint32_t word) {
    DbkProcAddr_t a{};
    a.form = form;
    std::memcpy(a.u.raw, &word, 4);
    return a;
}

// Copies a text into a text out the kernel is given: into the offered buffer.
void writeInto(LPSTR* out, const char* text) {
    // No length travels with the buffer, so the caller must offer room for the longest text, here
    // the 14 characters of the link unit's path name and the terminator. With a null out or a null
    // buffer nothing is written and the calling method still reports success.
    if (out && *out) std::strcpy(*out, text);
}

// One type serves the evaluator's "top" inspector and the "sub" ones reached through subInsp. The
// name begins each log line, which shows which of them a call reached. The plain getters write no
// log line, so only their values can be checked.
struct ScriptedInspector : Uncounted<Refusing_IDbkInspect> {
    explicit ScriptedInspector(const char* name) : name(name) {}
    HRESULT DBK_CALL resultsAvailable() override {
        scriptedLog("insp %s resultsAvailable", name);
        return 0;
    }
    // These getters each answer a different number, so a call routed to the wrong method shows up
    // as a wrong value: 3 where 4 is expected means memberCount was reached instead of
    // propertyCount.
    HRESULT DBK_CALL inspkind(InspectKind_t* v) override { return word(v, 2); }
    HRESULT DBK_CALL flags(InspectFlags_t* v) override { return word(v, 0x11); }
    HRESULT DBK_CALL memberCount(int32_t* v) override { return word(v, 3); }
    HRESULT DBK_CALL propertyCount(int32_t* v) override { return word(v, 4); }
    HRESULT DBK_CALL methodCount(int32_t* v) override { return word(v, 5); }
    HRESULT DBK_CALL baseCount(int32_t* v) override { return word(v, 6); }
    HRESULT DBK_CALL inspRc(int32_t* v) override { return word(v, 7); }
    HRESULT DBK_CALL inspectRangeStartIndex(int32_t* v) override { return word(v, 8); }
    HRESULT DBK_CALL verifyInspector(int32_t* v) override { return word(v, 9); }
    HRESULT DBK_CALL bindToLocation(int32_t* v) override { return word(v, 10); }
    // Texts of every kind: the kernel's own, written into the offered buffer, none at all, and
    // a failed call that leaves the buffer as it was.
    HRESULT DBK_CALL titleLine(LPSTR* p) override {
        *p = const_cast<LPSTR>(title);
        return 0;
    }
    HRESULT DBK_CALL typeName(LPSTR* p) override {
        writeInto(p, "TPoint class");
        return 0;
    }
    HRESULT DBK_CALL address(LPSTR* p) override {
        *p = nullptr;
        return 0;
    }
    HRESULT DBK_CALL value(LPSTR* p) override {
        *p = const_cast<LPSTR>("(1, 2)");
        return 0;
    }
    HRESULT DBK_CALL originalString(LPSTR* p) override {
        writeInto(p, name);
        return 0;
    }
    HRESULT DBK_CALL errStr(LPSTR*) override { return HRESULT(0xE000000Bu); }
    HRESULT DBK_CALL setInspectRange(int32_t start, int32_t count) override {
        scriptedLog("insp %s setInspectRange %d %d", name, start, count);
        return 0;
    }
    HRESULT DBK_CALL objectSourcePos(CodePos* cp) override {
        *cp = CodePos{1, 2, 3};
        return 0;
    }
    HRESULT DBK_CALL getBaseInfo(int32_t index, LPSTR* typeName, int32_t* membStart, int32_t* membCount,
                                 int32_t* methStart, int32_t* methCount, int32_t* propStart,
                                 int32_t* propCount) override {
        scriptedLog("insp %s getBaseInfo %d", name, index);
        writeInto(typeName, "TBase");
        int32_t* outs[6] = {membStart, membCount, methStart, methCount, propStart, propCount};
        // The array lists the outs in parameter order, so each gets its own number built from the
        // index. Index 2 gives membStart 21, membCount 22, methStart 23, methCount 24, propStart
        // 25 and propCount 26, and no two indexes share a value.
        for (int i = 0; i < 6; ++i) *outs[i] = index * 10 + i + 1;
        return 0;
    }
    // One answer mixes the three ways a text can come back: the name points at the kernel's own
    // text, the type is written into the caller's buffer, and the value is null. The address
    // carries the index, so index 3 gives 0x503.
    HRESULT DBK_CALL getMember(int32_t index, LPSTR* n, LPSTR* t, LPSTR* v, DbkProcAddr_t* addr, InspectItemFlags_t* f,
                               DbkVarTy_t* varType, int32_t* rc) override {
        scriptedLog("insp %s getMember %d", name, index);
        *n = const_cast<LPSTR>("X");
        writeInto(t, "Integer");
        *v = nullptr;
        *addr = addrOf(1, 0x500 + uint32_t(index));
        *f = InspectItemFlags_t(0x21);
        *varType = DbkVarTy_t(2);
        *rc = 14;
        return 0;
    }
    // The texts change roles compared with getMember: here the value uses the caller's buffer and
    // the type is the kernel's own. Addresses start at 0x600, so index 3 gives 0x603 and can't be
    // mistaken for a member's 0x503.
    HRESULT DBK_CALL getMeth(int32_t index, LPSTR* n, LPSTR* t, LPSTR* v, DbkProcAddr_t* addr, InspectItemFlags_t* f,
                             int32_t* rc) override {
        scriptedLog("insp %s getMeth %d", name, index);
        *n = const_cast<LPSTR>("Move");
        *t = const_cast<LPSTR>("procedure");
        writeInto(v, "@Move");
        *addr = addrOf(1, 0x600 + uint32_t(index));
        *f = InspectItemFlags_t(0x22);
        *rc = 15;
        return 0;
    }
    // A property has no address out. Its type is the null text, which getMember and getMeth leave
    // to the value or don't use at all, so between them the three methods return null in different
    // places.
    HRESULT DBK_CALL getProperty(int32_t index, LPSTR* n, LPSTR* t, LPSTR* v, InspectItemFlags_t* f,
                                 int32_t* rc) override {
        scriptedLog("insp %s getProperty %d", name, index);
        *n = const_cast<LPSTR>("Len");
        *t = nullptr;
        writeInto(v, "5");
        *f = InspectItemFlags_t(0x23);
        *rc = 16;
        return 0;
    }
    // The code 12 differs from the 13 of changePropertyValue, so the two calls can be told apart
    // by their answer as well as by the log. Nothing is stored, and a later getMember still gives
    // its fixed texts.
    HRESULT DBK_CALL changeInspectValue(int32_t index, LPSTR text, int32_t* rc) override {
        scriptedLog("insp %s changeInspectValue %d %s", name, index, evalOrNull(text));
        *rc = 12;
        return 0;
    }
    HRESULT DBK_CALL changePropertyValue(int32_t index, LPSTR text, int32_t* rc) override {
        scriptedLog("insp %s changePropertyValue %d %s", name, index, evalOrNull(text));
        *rc = 13;
        return 0;
    }
    HRESULT DBK_CALL setDisplayFlags(InspectDisplayFlags_t newFlags, InspectDisplayFlags_t* oldFlags) override {
        scriptedLog("insp %s setDisplayFlags 0x%x", name, unsigned(newFlags));
        *oldFlags = display;
        // The old flags must be handed out before this line replaces them. The first call
        // therefore returns the starting value 5, and each later call returns what the call before
        // it set.
        display = newFlags;
        return 0;
    }
    HRESULT DBK_CALL subInsp(int32_t membMeth, int32_t index, IDbkInspect** insp) override;
    HRESULT DBK_CALL refreshInspector() override {
        scriptedLog("insp %s refreshInspector", name);
        return 0;
    }
    HRESULT DBK_CALL delInsp() override {
        scriptedLog("insp %s delInsp", name);
        return 0;
    }

    // The conversion to T lets enum outs and integer outs share one helper. The out must not be
    // null.
    template <class T>
    HRESULT word(T* out, uint32_t v) {
        *out = T(v);
        return 0;
    }

    // Only the pointer is kept, so the text must outlive the inspector; the names used here are
    // string literals.
    const char* name;
    const char* title = "pt: TPoint";
    InspectDisplayFlags_t display = InspectDisplayFlags_t(5);
    ScriptedInspector* sub = nullptr;
};

HRESULT DBK_CALL ScriptedInspector::subInsp(int32_t membMeth, int32_t index, IDbkInspect** insp) {
    scriptedLog("insp %s subInsp %d %d", name, membMeth, index);
    // The sub-inspector is made on the first call and then reused, so repeated calls give the same
    // pointer and its display flags carry over. It's made even when a negative index goes on to
    // get null and a failure. An inspector below "sub" is also called "sub", so the log doesn't
    // show the depth.
    if (!sub) sub = new ScriptedInspector("sub");
    *insp = index < 0 ? nullptr : sub;
    return index < 0 ? HRESULT(0xE0000009u) : 0;
}

// Three records from an array, in batches of the client's size.
template <class Base, class Record>
struct ScriptedRecords : Uncounted<Base> {
    // The array is referenced, not copied, and must hold exactly three records, because next stops
    // at the fixed position 3.
    ScriptedRecords(const char* name, const Record* all) : name(name), all(all) {}
    // Reading goes on from where the last call stopped. With max=2 the calls give two records,
    // then one, then none, and log at=0, at=2 and at=3. The result is 0 each time, so the end
    // shows only in the count.
    HRESULT DBK_CALL next(Record* buf, int32_t max, int32_t* n) override {
        scriptedLog("%s next max=%d at=%d", name, max, at);
        *n = 0;
        while (*n < max && at < 3) buf[(*n)++] = all[at++];
        return 0;
    }
    // The position moves although the answer is a failure code, so a client can be checked for
    // passing the code on while the next call's at= shows the move. After skip(2) from the start,
    // next logs at=2 and gives just the third record.
    HRESULT DBK_CALL skip(int32_t count) override {
        scriptedLog("%s skip %d", name, count);
        at += count;
        return HRESULT(0xE0000003u);
    }
    const char* name;
    const Record* all;
    int32_t at = 0;
};

// The entries adjoin: each address plus the third field gives the next address, as 0x401000 + 0x20
// = 0x401020 and 0x401020 + 0x10 = 0x401030.
const DbkFuncEntry funcRecords[3] = {{"main", addrOf(1, 0x401000), 0x20, 1},
                                     {"Init", addrOf(1, 0x401020), 0x10, 2},
                                     {"Done", addrOf(1, 0x401030), 8, 3}};
const DbkCompUnit unitRecords[3] = {{"app", 0, 0, 1}, {"unit1", 1, 2, 2}, {"unit2", 2, 3, 4}};
const DbkCompUnitEntry entryRecords[3] = {{"e1", {1, 2, 3}}, {"e2", {4, 5, 6}}, {"e3", {7, 8, 9}}};

// The single link unit, number 3, which lives inside its evaluator. Its iterators are members, so
// the pointers it hands out stay valid as long as the evaluator does.
struct ScriptedLinkUnit : Uncounted<Refusing_IDbkLinkUnit> {
    HRESULT DBK_CALL linkUnitId(DbkLinkUnitId_t* id) override {
        *id = 3;
        return 0;
    }
    HRESULT DBK_CALL entryPoint(DbkProcAddr_t* a) override {
        *a = addrOf(1, 0x401000);
        return 0;
    }
    HRESULT DBK_CALL baseAddress(DbkProcAddr_t* a) override {
        *a = addrOf(1, 0x400000);
        return 0;
    }
    HRESULT DBK_CALL moduleName(LPSTR* p) override {
        *p = const_cast<LPSTR>("app.exe");
        return 0;
    }
    HRESULT DBK_CALL pathName(LPSTR* p, uint32_t* age) override {
        writeInto(p, "c:\\app\\app.exe");
        *age = 77;
        return 0;
    }
    HRESULT DBK_CALL hasDbgInfo(BOOL* b) override {
        *b = TRUE;
        return 0;
    }
    HRESULT DBK_CALL symFileNames(LPSTR* p) override {
        *p = nullptr;
        return 0;
    }
    // The same iterator is handed out on each call and isn't rewound. A client that asks again
    // after reading all three records gets an iterator already at its end. The same holds for
    // getCompUnits and getCompUnitEntries.
    HRESULT DBK_CALL getFuncEntries(IDbkFuncEntries** p) override {
        *p = &funcs;
        return 0;
    }
    HRESULT DBK_CALL getFileCnt(int32_t* n) override {
        *n = 2;
        return 0;
    }
    // The valid indexes 0 and 1 match the count from getFileCnt, and each returns its text in a
    // different way: index 0 replaces the pointer, index 1 fills the offered buffer. For any other
    // index the out stays untouched and the call fails.
    HRESULT DBK_CALL getFileName(int32_t index, LPSTR* p) override {
        scriptedLog("unit getFileName %d", index);
        if (index == 0) *p = const_cast<LPSTR>("main.pas");
        if (index == 1) writeInto(p, "unit1.pas");
        return index == 0 || index == 1 ? 0 : HRESULT(0xE0000009u);
    }
    HRESULT DBK_CALL setFileName(int32_t index, LPSTR name) override {
        scriptedLog("unit setFileName %d %s", index, evalOrNull(name));
        return 0;
    }
    // The comparison is exact, including case, and index 1 agrees with getFileName(1). A null or
    // unmatched name gives -1 with a success result, so the caller must look at the index.
    HRESULT DBK_CALL getFileIndex(LPSTR name, int32_t* index) override {
        scriptedLog("unit getFileIndex %s", evalOrNull(name));
        *index = name && std::strcmp(name, "unit1.pas") == 0 ? 1 : -1;
        return 0;
    }
    HRESULT DBK_CALL getCompUnits(IDbkCompUnits** p) override {
        *p = &units;
        return 0;
    }
    // Only index 1 has entries; any other index gives null and a failure code together.
    HRESULT DBK_CALL getCompUnitEntries(int32_t index, IDbkCompUnitEntries** p) override {
        scriptedLog("unit getCompUnitEntries %d", index);
        *p = index == 1 ? &entries : nullptr;
        return index == 1 ? 0 : HRESULT(0xE0000009u);
    }
    HRESULT DBK_CALL getCompUnitIndex(const DbkProcAddr_t* a, int32_t* index) override {
        uint32_t w = 0;
        // The word comes from u.raw, past the form, so the log shows both parts of the address
        // that arrived. The index answered is 2 whatever the address.
        std::memcpy(&w, a->u.raw, 4);
        scriptedLog("unit getCompUnitIndex form=%u 0x%x", a->form, w);
        *index = 2;
        return 0;
    }
    HRESULT DBK_CALL findEntryPointAddr(LPSTR name, DbkProcAddr_t* a) override {
        scriptedLog("unit findEntryPointAddr %s", evalOrNull(name));
        *a = addrOf(1, 0x401234);
        return 0;
    }
    HRESULT DBK_CALL appDomainInfo(LPSTR* name, int32_t* id) override {
        writeInto(name, "DefaultDomain");
        *id = 1;
        return 0;
    }

    // Null until the "linkunit" expression stores what the client returned. "compunit" does
    // nothing without it.
    IDbkLinkUnitClntOps* ops = nullptr;
    ScriptedRecords<Refusing_IDbkFuncEntries, DbkFuncEntry> funcs{"funcs", funcRecords};
    ScriptedRecords<Refusing_IDbkCompUnits, DbkCompUnit> units{"units", unitRecords};
    ScriptedRecords<Refusing_IDbkCompUnitEntries, DbkCompUnitEntry> entries{"entries", entryRecords};
};

// Items of a scope: the first lies in a scope of its own (handle 0x77), the second in none.
struct ScriptedScopeItems : Uncounted<Refusing_IDbkScopeItemIter> {
    HRESULT DBK_CALL count(int32_t* n) override {
        *n = 2;
        return 0;
    }
    // Unlike the record iterators this one keeps no position; the caller names the first item.
    // first=1 with max=5 gives only "s", and first=2 or more gives a count of 0 with success.
    HRESULT DBK_CALL get(uint32_t first, DbkScopeItemInfo* buf, int32_t max, int32_t* n) override {
        scriptedLog("items get first=%u max=%d", first, max);
        // The caller receives copies of these structures, but the text pointers in them still
        // refer to the kernel's literals. The handle 0x77 is none of the evaluator's scopes, so
        // getScopeInfo fails for it.
        static DbkScopeItemInfo all[2] = {
            {1, 2, const_cast<LPSTR>("i"), const_cast<LPSTR>("42"), const_cast<LPSTR>("Int32"), addrOf(5, 0x10),
             DbkScope(uintptr_t(0x77)), 0x06000001},
            {3, 4, const_cast<LPSTR>("s"), nullptr, const_cast<LPSTR>("String"), addrOf(5, 0x20), nullptr, 0x06000002}};
        *n = 0;
        for (uint32_t i = first; *n < max && i < 2; ++i) buf[(*n)++] = all[i];
        return 0;
    }
};

// A scope tree: roots "Global" (with the sub-scope "Inner") and "Other"; a scope handle is the
// scope object itself.
struct ScriptedScope : Uncounted<Refusing_IDbkScopeInfo> {
    ScriptedScope(const char* name, ScriptedScope* parent) : name(name), parent(parent) {}
    HRESULT DBK_CALL getSummary(int32_t* a, int32_t* b, int32_t* c) override {
        *a = 1;
        *b = 2;
        *c = 3;
        return 0;
    }
    HRESULT DBK_CALL getItemCount(uint32_t kind, int32_t* n) override {
        scriptedLog("scope %s getItemCount %u", name, kind);
        *n = 2;
        return 0;
    }
    // The kind is only logged. Each scope returns its own items object, but the contents are the
    // same for every scope and kind, in line with the 2 from getItemCount.
    HRESULT DBK_CALL getItemIter(uint32_t kind, IDbkScopeItemIter** iter) override {
        scriptedLog("scope %s getItemIter %u", name, kind);
        *iter = &items;
        return 0;
    }
    HRESULT DBK_CALL getName(LPSTR* p) override {
        *p = const_cast<LPSTR>(name);
        return 0;
    }
    HRESULT DBK_CALL getLinkUnitId(DbkLinkUnitId_t* id) override {
        *id = 3;
        return 0;
    }
    // Null for the roots; for "Inner" it's the handle of "Global", which getScopeInfo accepts.
    HRESULT DBK_CALL getParent(DbkScope* p) override {
        *p = parent;
        return 0;
    }
    // The count tells how many sub-scopes exist, not how many were stored. For "Global" with max=0
    // it's 1 and vec is left alone, so a client can ask for the size first.
    HRESULT DBK_CALL getSubScopes(DbkScope* vec, int32_t max, int32_t* n) override {
        scriptedLog("scope %s getSubScopes max=%d", name, max);
        *n = child ? 1 : 0;
        if (child && max > 0) vec[0] = child;
        return 0;
    }
    const char* name;
    ScriptedScope* parent;
    ScriptedScope* child = nullptr;
    ScriptedScopeItems items;
};

// One evaluator per process. It owns the inspector, the link unit and the scopes it hands out, so
// their state carries over from one call to the next.
struct ScriptedEvaluator : Uncounted<Refusing_IDbkEvaluator> {
    // procOps is the address of the process's field, not its value, because the process builds its
    // evaluator before its client callbacks are stored. Taking the value here would keep a null
    // pointer.
    ScriptedEvaluator(IDbkProcClntOps* const* procOps, IDbkThread* t10, IDbkThread* t20)
        : procOps(procOps), thread10(t10), thread20(t20) {
        global.child = &inner;
    }

    // The pointer is only compared, not followed, so a thread of another process is logged as
    // "other" without being touched.
    const char* threadName(IDbkThread* t) const {
        return t == thread10 ? "10" : t == thread20 ? "20" : t ? "other" : "none";
    }

    HRESULT DBK_CALL evalTy(DbkEvalTy_t* kind) override {
        *kind = DbkEvalTy_t(4);
        return 0;
    }
    // The count is 2 even when max is smaller: max=1 stores only id 3. Id 4 is listed too, but
    // scriptedLinkUnit refuses it, which gives a client a listed unit that can't be opened.
    HRESULT DBK_CALL getLinkUnitIds(DbkLinkUnitId_t* vec, int32_t max, int32_t* n) override {
        scriptedLog("getLinkUnitIds max=%d", max);
        for (int32_t i = 0; i < max && i < 2; ++i) vec[i] = DbkLinkUnitId_t(3 + i);
        *n = 2;
        return 0;
    }
    // Only the parent decides the answer: "TObject" gives 1, any other name or null gives 0. The
    // child is just logged.
    HRESULT DBK_CALL isClassDerived(LPSTR parent, LPSTR child, uint32_t* derived) override {
        scriptedLog("isClassDerived %s %s", evalOrNull(parent), evalOrNull(child));
        *derived = parent && std::strcmp(parent, "TObject") == 0 ? 1 : 0;
        return 0;
    }
    HRESULT DBK_CALL evaluate(IDbkThread* thread, LPSTR expr, LPSTR result, uint32_t resultSize, int32_t* canModify,
                              int32_t sideEffects, const CodePos* cp, LPSTR options, DbkProcAddr_t* resultAddr,
                              int32_t* valueSize, LPSTR type, uint32_t typeSize, int32_t* evalResult) override {
        // This line is written before any callback, so in the log the evaluate call comes ahead of
        // the callback results it causes. cp is read without a check and must not be null.
        scriptedLog("evaluate thread=%s expr=%s n=%u side=%d pos=%u/%u/%u options=%s t=%u type=%s", threadName(thread),
                    evalOrNull(expr), resultSize, sideEffects, cp->file_index, cp->line_no, cp->symtab_no,
                    evalOrNull(options), typeSize, type ? "given" : "null");
        std::string e = expr ? expr : "";
        // The client is called back here, while its own evaluate call is still waiting, and before
        // any out is written.
        callbacks(e);
        // The text is cut to fit and terminated. With resultSize 9 the expression "x" gives "value
        // of", 8 characters and the terminator. A size of 0 leaves the buffer untouched, so it may
        // then be null.
        if (resultSize) std::snprintf(result, resultSize, "value of %s", e.c_str());
        if (type && typeSize) std::snprintf(type, typeSize, "%s", "Integer");
        *canModify = 1;
        *resultAddr = addrOf(1, 0x4000);
        *valueSize = 4;
        *evalResult = 7;
        return 0;
    }
    HRESULT DBK_CALL modify(IDbkThread* thread, LPSTR value, LPSTR result, uint32_t size,
                            int32_t* evalResult) override {
        scriptedLog("modify thread=%s value=%s n=%u", threadName(thread), evalOrNull(value), size);
        if (size) std::snprintf(result, size, "set %s", evalOrNull(value));
        *evalResult = 3;
        return 0;
    }
    HRESULT DBK_CALL evalCondition(IDbkThread* thread, LPSTR expr, LPSTR err, uint32_t size, int32_t* res) override {
        scriptedLog("evalCondition thread=%s expr=%s n=%u", threadName(thread), evalOrNull(expr), size);
        if (size) std::snprintf(err, size, "cond %s", evalOrNull(expr));
        *res = 1;
        return 0;
    }
    HRESULT DBK_CALL newInsp(IDbkThread* thread, LPSTR expr, const CodePos* cp, int32_t frame,
                             IDbkInspect** insp) override {
        scriptedLog("newInsp thread=%s expr=%s pos=%u/%u/%u frame=%d", threadName(thread), evalOrNull(expr),
                    cp->file_index, cp->line_no, cp->symtab_no, frame);
        // "none" is the one expression that gets null and a failure. Any other, even null, gets
        // the same "top" inspector, so flags set through one newInsp are still there after the
        // next.
        bool none = expr && std::strcmp(expr, "none") == 0;
        *insp = none ? nullptr : &inspector;
        return none ? HRESULT(0xE0000009u) : 0;
    }
    HRESULT DBK_CALL getRootScopes(DbkScope* vec, int32_t max, int32_t* n) override {
        scriptedLog("getRootScopes max=%d", max);
        DbkScope roots[2] = {&global, &other};
        for (int32_t i = 0; i < max && i < 2; ++i) vec[i] = roots[i];
        *n = 2;
        return 0;
    }
    HRESULT DBK_CALL getScopeInfo(DbkScope scope, IDbkScopeInfo** info) override {
        ScriptedScope* all[3] = {&global, &other, &inner};
        *info = nullptr;
        // The handle is compared with the known scopes and not followed, so an unknown value such
        // as 0x77 ends in null and a failure instead of a bad read.
        for (ScriptedScope* s : all)
            if (scope == s) *info = s;
        scriptedLog("getScopeInfo %s", *info ? static_cast<ScriptedScope*>(*info)->name : "unknown");
        return *info ? 0 : HRESULT(0xE0000009u);
    }

    // The calls to the client that an expression asks for.
    void callbacks(const std::string& e) {
        // The expressions build on one another: "announce" obtains ops, "linkunit" needs ops and
        // obtains unit.ops, "compunit" needs unit.ops. Out of order an expression does nothing and
        // logs no callback, while evaluate still answers as usual.
        if (e == "announce") {
            IDbkEvaluatorClntOps* got = nullptr;
            HRESULT r = (*procOps)->ntfyEvaluatorDelta(DbkEvalTy_t(0), TRUE, &got);
            // A null answer doesn't replace callbacks already held, whereas "linkunit" below
            // stores whatever it gets, null included.
            if (got) ops = got;
            scriptedLog("ntfyEvaluatorDelta result=%u ops=%s", unsigned(r), got ? "given" : "null");
        } else if (e == "linkunit" && ops) {
            IDbkLinkUnitClntOps* got = nullptr;
            HRESULT r = ops->ntfyLinkUnitDelta(3, TRUE, TRUE, &got);
            unit.ops = got;
            scriptedLog("ntfyLinkUnitDelta result=%u ops=%s", unsigned(r), got ? "given" : "null");
        } else if (e == "rootscope" && ops) {
            scriptedLog("ntfyRootScopeDelta result=%u", unsigned(ops->ntfyRootScopeDelta(TRUE)));
        } else if (e == "compunit" && unit.ops) {
            uint32_t out = 0;
            // The callback takes a writable text, so it gets a local array and not a literal.
            char text[] = "unit1.pas";
            HRESULT r = unit.ops->ntfyCompUnitDelta(5, text, 6, &out);
            scriptedLog("ntfyCompUnitDelta result=%u out=%u", unsigned(r), out);
        }
    }

    IDbkProcClntOps* const* procOps;
    IDbkThread* thread10;
    IDbkThread* thread20;
    IDbkEvaluatorClntOps* ops = nullptr;
    ScriptedInspector inspector{"top"};
    ScriptedLinkUnit unit;
    ScriptedScope global{"Global", nullptr}, other{"Other", nullptr}, inner{"Inner", &global};
};

}  // namespace

IDbkEvaluator* makeScriptedEvaluator(IDbkProcClntOps* const* procOps, IDbkThread* thread10, IDbkThread* thread20) {
    return new ScriptedEvaluator(procOps, thread10, thread20);
}

// The cast requires an evaluator from makeScriptedEvaluator. It's done here because the type is
// known only in this file. Any id but 3 gives null and a failure code.
HRESULT scriptedLinkUnit(IDbkEvaluator* evaluator, DbkLinkUnitId_t id, IDbkLinkUnit** unit) {
    scriptedLog("getLinkUnit %u", id);
    *unit = id == 3 ? &static_cast<ScriptedEvaluator*>(evaluator)->unit : nullptr;
    return *unit ? 0 : HRESULT(0xE0000009u);
}
