// Unit use: where a used unit comes from, when its compiled file is trusted, how a compile under
// way is resumed, and how circular references and missing units are reported.

#include "unit_use.h"

#include <cstring>
#include <memory>
#include <optional>
#include <set>

#include "compile_context.h"
#include "compile_engine.h"
#include "cx_stack.h"
#include "diagnostics.h"
#include "dependency_files.h"
#include "directive_services.h"
#include "file_names.h"
#include "host_callbacks.h"
#include "include_files.h"
#include "lookup_services.h"
#include "memo_cache.h"
#include "message_ids.h"
#include "name_hash.h"
#include "options.h"
#include "package_records.h"
#include "scanner_state.h"
#include "symbol.h"
#include "symbol_table.h"
#include "unique_names.h"
#include "unit.h"
#include "unit_aliases.h"
#include "unit_compile_services.h"
#include "unit_file_loading.h"
#include "unit_file_names.h"
#include "unit_file_search.h"
#include "unit_freeing.h"
#include "unit_list.h"
#include "unit_proper_names.h"
#include "unit_symbols.h"

namespace {

constexpr std::int32_t kMsgUseFileNotFound = ErrId(26);      // x1026
constexpr std::int32_t kMsgUseCircular = ErrId(129);         // F2047
constexpr std::int32_t kMsgUseCouldNotCompile = ErrId(145);  // F2063
constexpr std::int32_t kMsgUseRecursive = ErrId(174);        // F2092
constexpr std::int32_t kMsgUseUnitNotFound = ErrId(695);     // F2613
constexpr std::int32_t kMsgUseUnitUsedBy = ErrId(696);       // F2614

constexpr std::uint32_t kUseCompletedThisBuild = 0x80000000u;
constexpr std::uint32_t kUsePackaged = 0x10010;
constexpr std::uint32_t kUsePackagedOrWeak = 0x10090;
constexpr std::uint32_t kStandardStamp = 0xFFFFFFFFu;
constexpr std::uint32_t kForcedStamp = 1;
constexpr int kMaxFreedRetries = 2;
constexpr std::uint8_t kLinkMismatchFatal = 0x01;
constexpr std::uint8_t kLinkMayRecompile = 0x02;
constexpr std::uint8_t kLinkMismatch = 0;
constexpr std::uint8_t kLinkDone = 1;
constexpr std::uint8_t kLinkPending = 2;
constexpr std::uint8_t kLinkUnitFreed = 255;
constexpr std::uint8_t kStatusNeedsCompile = 1;
constexpr std::uint8_t kStatusNotAvailable = 2;
constexpr std::uint8_t kProgressLoading = 0;

bool IsStandardUnitName(const char* name) { return NameCmp(name, "System") == 0 || NameCmp(name, "SysInit") == 0; }

const char* UnitNameOf(const UnitRecord* unit) { return unit->unitSym ? unit->unitSym->name : unit->name; }

// How far a unit has come: while it is compiled, its phase runs ahead of the state byte during the
// uses clause that follows a section (the implementation's clause comes after the interface).
std::uint8_t UnitProgress(const UnitRecord* unit) {
    if (unit->state <= 3 && unit->phase > unit->state && unit->phase <= 3) return unit->phase;
    return unit->state;
}

// A finished use: the unit (or null) in the result slot.
int UseAnswer(UnitUseRecord* r, UnitRecord* unit) {
    r->unit = unit;
    if (r->result) *r->result = unit;
    return kUseDone;
}

int UseFail(UnitUseRecord* r, std::uint8_t status = 0) {
    if (status && r->status) *r->status = status;
    r->step = kUseStepFailed;
    r->unit = nullptr;
    if (r->result) *r->result = nullptr;
    return kUseFailed;
}

// The import link of a unit, reporting to the record; the record waits in step.
int PushUseLink(UnitUseRecord* r, UnitRecord* unit, std::uint8_t flags, std::uint8_t step) {
    r->linkedUnit = nullptr;
    r->linkStatus = kLinkPending;
    PushCXStack(NewCXStackLinkImports(unit, flags, r->noStatus != 0, r, &r->linkStatus));
    r->step = step;
    return kUseWait;
}

// The files the search found, and the directory a unit from them is recorded in.
const char* FoundUnitDirPath(const UnitUseRecord* r) { return r->sourceStamp ? r->sourcePath : r->compiledPath; }

void ForceBuildStamp(UnitUseRecord* r, const UnitRecord* unit) {
    if (unit && (unit->flags & kUseCompletedThisBuild)) return;
    // Under build-all a unit of a package built or checked in this compile stays.
    auto* package = static_cast<PackageRecord*>(r->package);
    if ((compOptions.buildFlags & kBuildAll) && unit && (unit->flags & kUsePackaged) && r->compiledStamp && package &&
        (package->flags & kPkgBuiltOrChecked))
        return;
    bool named = IsForuceBuildUnitName(r->name) != 0;
    bool beforeBuild = r->compiledStamp != 0 && r->compiledStamp <= makeAllTime;
    if (named || beforeBuild) r->compiledStamp = kForcedStamp;
}

// The search of item 5; a forced stamp means the compiled file is ignored.
void SearchUnitFiles(UnitUseRecord* r, const UnitRecord* unit) {
    bool packaged = unit && (unit->flags & kUsePackaged) && unit->timeStamp && r->package;
    if (r->compiledStamp == kStandardStamp || packaged) {
        r->sourceStamp = 0;
        r->sourceName[0] = '\0';
        return;
    }
    bool forced = r->compiledStamp == kForcedStamp;
    SearchXquLocation(r->name, r->properName, r->flags, r->sourceName, r->compiledName, &r->sourceStamp,
                      &r->compiledStamp, r->sourcePath, r->compiledPath);
    if (!r->sourceStamp) r->sourceName[0] = '\0';
    if (forced) r->compiledStamp = 0;
}

// How a compiled unit in memory (or just loaded) is judged against the files found.
enum class KeepVerdict { Keep, Restart, Freed };

KeepVerdict JudgeKeptUnit(UnitUseRecord* r, UnitRecord* unit, bool justLoaded) {
    bool packaged = (unit->flags & kUsePackaged) != 0;
    if (!justLoaded && !packaged && unit->timeStamp != kStandardStamp && !CheckUnitDir(unit, FoundUnitDirPath(r))) {
        UnitFree(unit);
        return KeepVerdict::Restart;
    }
    if (!r->sourceStamp) {
        char found[kFnMax] = "";
        if (std::uint32_t stamp = SourceOutdated(unit, found)) {
            r->sourceStamp = stamp;
            FnStrMaxCpy(r->sourcePath, found, kFnMax);
            char ext[kFnMax];
            FnSepName(found, r->sourceName);
            FnStrMaxCat(r->sourceName, FnSepExt(found, ext), kFnMax);
            UnitFree(unit);
            return KeepVerdict::Freed;
        }
    }
    if (!r->sourceStamp || packaged || IsSpecialUnit(unit) || DepsUpToDate(unit)) return KeepVerdict::Keep;
    UnitFree(unit);
    return KeepVerdict::Freed;
}

// A unit read from its compiled file, its directory recorded; null when it cannot be read. A damaged
// file is compiled again from its source; without one it is reported where a missing unit would be.
UnitRecord* LoadFoundUnit(UnitUseRecord* r) {
    if (r->status) UIProgress(kProgressLoading, r->compiledName, 0);
    DamagedUnit damaged = !r->sourceStamp && !r->status && (r->flags & kUnitUseMissingFatal) ? DamagedUnit::kReported
                                                                                             : DamagedUnit::kMissing;
    // A bad format is reported where the unit is named, as a missing one is.
    std::optional<MessagePlace> at;
    if (r->location.fileName) at.emplace(r->location);
    UnitRecord* unit = r->package ? CXLoadUnitFromPackage(r->package, r->properName)
                                  : UnitLoad(r->compiledPath, r->properName, damaged);
    // A package's unit keeps the package file's directory.
    if (unit && !r->package) SetUnitDir(unit, FoundUnitDirPath(r));
    return unit;
}

void MoveToListEnd(UnitRecord* unit) {
    KillUnit(unit);
    AttachUnit(unit);
}

const SourceLoc* UseLocation(const UnitUseRecord* r) { return r->location.fileName ? &r->location : nullptr; }

// Items 5 to 11 with the unit found (or null); kUseDone, kUseWait, kUseFailed, or -1 to restart
// from the alias step.
constexpr int kUseRestart = -1;

int UseFromSearch(CXStack* entry, UnitUseRecord* r, UnitRecord* unit) {
    SearchUnitFiles(r, unit);
    ForceBuildStamp(r, unit);
    if (r->compiledStamp && r->compiledStamp >= r->sourceStamp) {
        bool justLoaded = false;
        if (!unit) {
            unit = LoadFoundUnit(r);
            justLoaded = unit != nullptr;
        }
        if (unit) {
            switch (JudgeKeptUnit(r, unit, justLoaded)) {
                case KeepVerdict::Restart: return kUseRestart;
                case KeepVerdict::Freed: unit = nullptr; break;
                case KeepVerdict::Keep:
                    r->unit = unit;
                    if (r->flags & kUnitUseMustBeComplete) {
                        std::uint8_t linkFlags = kLinkMayRecompile | (r->sourceStamp ? 0 : kLinkMismatchFatal);
                        return PushUseLink(r, unit, linkFlags, kUseStepLoadedLinked);
                    }
                    MoveToListEnd(unit);
                    return UseAnswer(r, unit);
            }
        }
    } else if (unit) {
        UnitFree(unit);
        unit = nullptr;
    }
    r->unit = nullptr;
    if (r->status) return UseFail(r, kStatusNeedsCompile);
    if (!r->sourceStamp && !r->compiledStamp) {
        if (r->flags & kUnitUseMissingFatal) UnitNotFoundFatalError(r->name, r->client);
        return UseFail(r);
    }
    if (r->sourceStamp) {
        CompileContext* context = StartCompile(nullptr, r->client, UseLocation(r), r->sourceStamp, r->sourcePath,
                                               r->sourceName, r->name, false);
        PushCXStack(NewCXStackStartCompile(context, context->unit));
        r->linkStatus = kLinkUnitFreed;
        r->started = context;
        r->step = kUseStepStarted;
        return kUseWait;
    }
    (void)entry;
    if (r->flags & kUnitUseMissingFatal) Fatal(kMsgUseCouldNotCompile, r->sourceName[0] ? r->sourceName : r->name);
    return UseFail(r);
}

// The package of a unit found there, or the package that holds the proper name; a unit it holds
// is loaded from it (unit is updated). False when the package cannot supply the unit.
bool UsePackageOf(UnitUseRecord* r, UnitRecord*& unit) {
    if (unit) {
        auto* owner = static_cast<PackageRecord*>(unit->ownerPackage);
        // A package being built supplies none of its units: they come from their sources, as when
        // they are not loaded yet.
        if (owner && !(owner->flags & kPkgBeingBuilt) && IsPackageInPackageList(owner)) r->package = owner;
        return true;
    }
    if (!r->package) r->package = FindPackageOfUnit(r->properName);
    if (!r->package) return true;
    unit = CXLoadUnitFromPackage(r->package, r->properName);
    if (unit) return true;
    if (r->flags & kUnitUseMissingFatal) UnitNotFoundFatalError(r->name, r->client);
    return false;
}

// Steps 0, 1, 4, 9 (with the alias step) and 10 (without it).
int UseFromStart(CXStack* entry, UnitUseRecord* r, bool aliasStep) {
    if (aliasStep) {
        const char* target = GetUnitAlias(r->name);
        if (target != r->name) FnStrMaxCpy(r->name, target, sizeof r->name);
    }
    // An import entry names its unit's package: no package list is kept yet, so none is found.
    if (r->flags & kUnitUseProperNameIsFinal) {
        FnStrMaxCpy(r->properName, r->name, sizeof r->properName);
        r->byNamespace = 0;
    } else {
        r->byNamespace = CXSSearchUnitNameInNS(r->properName, r->name);
    }
    UnitRecord* unit = r->package ? FindPkgUnitByAlias(r->properName, r->package) : UnitFindByAlias(r->properName);
    if (!UsePackageOf(r, unit)) return UseFail(r);
    r->unit = unit;
    r->sourceStamp = r->compiledStamp = 0;
    if (unit) {
        if (unit->state == kUnitStateNotNeeded) {
            r->compiledStamp = unit->timeStamp;
        } else if (unit->state == 8 || !(r->flags & kUnitUseMustBeComplete)) {
            return UseAnswer(r, unit);
        } else {
            return PushUseLink(r, unit, kLinkMayRecompile, kUseStepFoundLinked);
        }
    }
    return UseFromSearch(entry, r, unit);
}

// A link status of 255: the unit went away while it was linked.
int RetryFreed(UnitUseRecord* r) {
    if (!r->status && r->retries < kMaxFreedRetries) {
        ++r->retries;
        return kUseRestart;
    }
    return UseFail(r, kStatusNotAvailable);
}

[[noreturn]] void RecursiveUse(const UnitUseRecord* r) { Fatal(kMsgUseRecursive, r->name); }

int AfterFoundLinked(CXStack* entry, UnitUseRecord* r) {
    UnitRecord* unit = r->unit;
    switch (r->linkStatus) {
        case kLinkPending: return kUseWait;
        case kLinkUnitFreed: return RetryFreed(r);
        case kLinkMismatch:
            if (r->status) return UseFail(r, kStatusNotAvailable);
            if (unit && unit->state > 3) InternalError("U", kUMismatchPastCompile);
            r->unit = nullptr;
            r->compiledStamp = kForcedStamp;
            return UseFromSearch(entry, r, nullptr);
        default: break;
    }
    if (unit == r->client) RecursiveUse(r);
    if (UnitProgress(unit) >= r->requiredState || (unit->flags & kUnitAggregate)) return UseAnswer(r, unit);
    if (r->status) return UseFail(r, kStatusNotAvailable);
    if (unit->flags & kUsePackaged) InternalError("U", kUResumePackagedUnit);
    r->step = kUseStepResumed;
    r->started = ResumeCompile(unit, r->client, r->name);
    if (r->started) return kUseWait;
    if (r->flags & kUnitUseFailedCompileFatal) Fatal(kMsgUseCouldNotCompile, r->name);
    return UseFail(r);
}

int AfterLoadedLinked(CXStack* entry, UnitUseRecord* r) {
    UnitRecord* unit = r->unit;
    switch (r->linkStatus) {
        case kLinkPending: return kUseWait;
        case kLinkUnitFreed: return RetryFreed(r);
        case kLinkMismatch:
            if (r->status) return UseFail(r, kStatusNotAvailable);
            if (unit) UnitFree(unit);
            r->unit = nullptr;
            r->compiledStamp = 0;
            return UseFromSearch(entry, r, nullptr);
        default: break;
    }
    if (unit == r->client) RecursiveUse(r);
    if (!r->importEntry && (unit->flags & (kUnitAggregate | kUnitLoaded)) == kUnitAggregate) {
        r->step = kUseStepAggregates;
        r->aggregate = nullptr;
        r->aggregatePass = 0;
        if (!UnitLoadAggregates(entry, r->name)) return kUseWait;
        return UseAnswer(r, unit);
    }
    MoveToListEnd(unit);
    return UseAnswer(r, unit);
}

// Steps 3 and 7: the unit of the compile the record waited for.
int AfterCompile(UnitUseRecord* r, bool started) {
    UnitRecord* unit = r->started ? r->started->unit : nullptr;
    if (unit) return UseAnswer(r, unit);
    if (r->flags & kUnitUseFailedCompileFatal)
        Fatal(kMsgUseCouldNotCompile, started && r->sourceName[0] ? r->sourceName : r->name);
    return UseFail(r);
}

CompileContext* ContextOfEntry(const CXStack* entry) {
    if (entry->kind == kCXStartCompile && entry->start.context) return entry->start.context;
    return entry->unit ? FindCompileContext(entry->unit) : nullptr;
}

// The copy of an entry that a resumption pushes.
CXStack* CopyResumedEntry(CXStack* from) {
    CXStack* copy = NewCXStack(nullptr, from->kind, from->unit);
    copy->start = from->start;
    copy->reuse = from->reuse;
    copy->phase = from->phase;
    copy->uses = from->uses;
    copy->link = from->link;
    CopyUURec(copy, from);
    from->suspended = 1;
    copy->nextCopy = from->copies;
    from->copies = copy;
    if (copy->kind >= kCXUseForReuse && copy->kind <= kCXUseForLinkImports) {
        UnitUseRecord* r = copy->uuRec;
        if (!r) InternalError("U", kUResumedWithoutRecord);
        r->step = kUseStepRestart;
        if (copy->kind == kCXUseForReuse) {
            r->result = &copy->reuse.found;
        } else if (copy->kind == kCXUseForUsesClause) {
            r->result = &copy->uses.found;
        } else {
            r->result = &copy->link.found;
            if (!copy->link.mayCompile) r->status = &copy->link.status;
        }
    }
    return copy;
}

struct NestedCompileSource {
    char path[kFnMax];
    char name[kFnMax];
    char unitName[kFnMax];
    std::uint32_t stamp;
};

// The unit compiled at once from its source at an engine level of its own; the unit, or null when
// the compile failed.
UnitRecord* CompileUnitSourceNow(const NestedCompileSource* source, UnitRecord* client) {
    // The proper names found so far may change with the files this compile writes.
    CacheReset(&cache_SearchUnitNameInNS);
    std::uint8_t special = specialUnits;
    if (NameCmp(source->unitName, "System") == 0) specialUnits = static_cast<std::uint8_t>(specialUnits & ~0x01);
    if (NameCmp(source->unitName, "System.Variants") == 0)
        specialUnits = static_cast<std::uint8_t>(specialUnits & ~0x04);
    PushCompileEngine();
    CompileContext* nested =
        StartCompile(nullptr, client, nullptr, source->stamp, source->path, source->name, source->unitName, false);
    int rc = CompileEngine(nested, nullptr, 0, true);
    PopCompileEngine(false);
    specialUnits = special;
    // A fatal error of the nested compile (its output could not be written, say) ends the client's
    // compile too: the unit may be finished in memory, but the job cannot go on past the error.
    if (rc) throw FatalUnwind{rc};
    return UnitFindByAlias(source->unitName);
}

// LinkImports of the import linker: a kind 4 entry run to its end.
void LinkUsedUnit(UnitRecord* unit) { CompileUnit(unit); }

}  // namespace

std::uint8_t DefaultUnitUseFlags() {
    if (compOptions.compileMode == 3) return kUnitUseMustBeComplete;
    return kUnitUseMissingFatal | kUnitUseFailedCompileFatal | kUnitUseMustBeComplete;
}

void SetupCXSUnitUse(UnitUseRecord* record, const char* name, UnitRecord* client, const SourceLoc* location,
                     std::uint8_t requiredState, std::uint8_t* status, Symbol* importEntry, std::uint8_t flags,
                     UnitRecord** result) {
    std::memset(static_cast<void*>(record), 0, sizeof *record);
    FnStrMaxCpy(record->name, name, sizeof record->name);
    record->client = client;
    if (location) {
        record->location = *location;
        if (location->fileName) {
            FnStrMaxCpy(record->locationFile, location->fileName, sizeof record->locationFile);
            record->location.fileName = record->locationFile;
        }
    }
    record->requiredState = requiredState;
    record->importEntry = importEntry;
    record->flags = flags;
    record->noStatus = status ? 0 : 1;
    record->status = status;
    record->result = result;
    record->step = kUseStepNew;
}

int CXSUnitUseCore(CXStack* entry) {
    UnitUseRecord* r = entry->uuRec;
    for (;;) {
        int rc = kUseFailed;
        switch (r->step) {
            case kUseStepFailed: return UseFail(r);
            case kUseStepFoundLinked: rc = AfterFoundLinked(entry, r); break;
            case kUseStepResumed: rc = AfterCompile(r, false); break;
            case kUseStepLoadedLinked: rc = AfterLoadedLinked(entry, r); break;
            case kUseStepAggregates: rc = UnitLoadAggregates(entry, r->name) ? UseAnswer(r, r->unit) : kUseWait; break;
            case kUseStepStarted: rc = AfterCompile(r, true); break;
            case kUseStepRestart: rc = UseFromStart(entry, r, false); break;
            default: rc = UseFromStart(entry, r, true); break;
        }
        if (rc != kUseRestart) return rc;
        r->step = kUseStepNew;
    }
}

void CXSUnitUse(CXStack* entry) {
    if (entry->kind < kCXUseForReuse || entry->kind > kCXUseForLinkImports) InternalError("U", kUUnitUseEntryKind);
    // A suspended entry was copied to the top by a resumption; the copy did its work.
    if (entry->suspended) {
        PopCXStack();
        return;
    }
    switch (CXSUnitUseCore(entry)) {
        case kUseWait: return;
        case kUseDone:
        case kUseFailed: ReturnFromUnitUse(entry, OwnerKindOfUnitUse(entry->kind)); return;
        default: InternalError("U", kUUnitUseResult);
    }
}

CompileContext* ResumeCompile(UnitRecord* unit, UnitRecord* client, const char* name) {
    (void)client;
    (void)name;
    std::uint8_t level = 1;
    for (CXStack* e = g_cxStack; e; e = e->next) {
        switch (e->kind) {
            case kCXReuseUnits: continue;
            case kCXLinkImports:
                if (e->unit == unit && e->link.pass > level) level = e->link.pass;
                continue;
            default:
                if (e->unit && UnitProgress(e->unit) > level) level = UnitProgress(e->unit);
                break;
        }
        if (e->suspended || e->unit != unit) continue;
        // Every unit from the top down to this one is still in its heading or interface.
        if (level < 2) CircularReferenceError(unit);
        CompileContext* context = ContextOfEntry(e);
        PushCXStack(CopyResumedEntry(e));
        return context;
    }
    return nullptr;
}

void CircularReferenceError(UnitRecord* unit) {
    if (!unit || !unit->unitSym) InternalError("U", kUCircularWithoutName);
    Fatal(kMsgUseCircular, unit->unitSym->name);
}

int UnitLoadAggregates(CXStack* entry, const char* name) {
    UnitUseRecord* r = entry->uuRec;
    // The aggregates linked are those of the units of the name that packages hold. No package
    // list is kept yet, so on the first call none is found and the walk has nothing to link.
    (void)name;
    UnitRecord* next = r->aggregatePass && r->aggregate ? UnitNextAggregate(r->aggregate) : nullptr;
    r->aggregatePass = 1;
    for (; next; next = UnitNextAggregate(next)) {
        if (next->state > 7) continue;
        r->aggregate = next;
        r->linkedUnit = nullptr;
        PushCXStack(NewCXStackLinkImports(next, 0, false, r, &r->linkStatus));
        return 0;
    }
    r->aggregate = nullptr;
    return 1;
}

CompileContext* StartRecompile(UnitRecord* client, const char* name) {
    auto r = std::make_unique<UnitUseRecord>();
    SetupCXSUnitUse(r.get(), name, client, nullptr, 2, nullptr, nullptr, 7, nullptr);
    FnStrMaxCpy(r->properName, name, sizeof r->properName);
    SearchXquLocation(r->name, r->properName, 7, r->sourceName, r->compiledName, &r->sourceStamp, &r->compiledStamp,
                      r->sourcePath, r->compiledPath);
    if (!r->sourceStamp) return nullptr;
    return StartCompile(nullptr, client, nullptr, r->sourceStamp, r->sourcePath, r->sourceName, name, false);
}

UnitRecord* FindClientUnit(UnitRecord* unit) {
    if (auto* context = static_cast<CompileContext*>(unit->compileContext)) return context->clientUnit;
    if (CompileContext* context = FindCompileContext(unit)) return context->clientUnit;
    for (CXStack* e = g_cxStack; e; e = e->next) {
        if (e->suspended || e->kind < kCXUseForReuse || e->kind > kCXUseForLinkImports || !e->uuRec) continue;
        UnitUseRecord* r = e->uuRec;
        if (r->unit == unit || NameCmp(r->name, UnitNameOf(unit)) == 0) return r->client;
    }
    return nullptr;
}

void UnitNotFoundFatalError(const char* name, UnitRecord* client) {
    const char* recorded = GetUnitFileName(name);
    if (IsStandardUnitName(name)) Fatal(kMsgUnitNotFound, recorded ? recorded : name, ".xqu");
    char used[kFnMax];
    MsgHandle message;
    if (recorded) {
        message = FatalMessage(kMsgUseFileNotFound, recorded);
        FnSepName(recorded, used);
    } else {
        message = FatalMessage(kMsgUseUnitNotFound, name);
        FnStrMaxCpy(used, name, kFnMax);
    }
    // One line per user up to the main file; a client met again closes a cycle.
    std::set<const UnitRecord*> seen;
    while (client) {
        const char* clientName = UnitNameOf(client);
        SubMessage(message, kMsgUseUnitUsedBy, used, clientName);
        if (!seen.insert(client).second) break;
        FnStrMaxCpy(used, clientName, kFnMax);
        client = FindClientUnit(client);
    }
    FatalTerminate();
}

namespace {

// UnitUseEx. With toCompile, a unit that needs compiling from its source is not started: the
// source is described there and null answered.
UnitRecord* UnitUseExCore(const char* name, UnitRecord* client, std::uint8_t* status, Symbol* importEntry,
                          std::uint8_t flags, NestedCompileSource* toCompile) {
    auto r = std::make_unique<UnitUseRecord>();
    SetupCXSUnitUse(r.get(), name, client, nullptr, 2, status, importEntry, flags, nullptr);
    for (;;) {
        const char* target = GetUnitAlias(r->name);
        if (target != r->name) FnStrMaxCpy(r->name, target, sizeof r->name);
        FnStrMaxCpy(r->properName, r->name, sizeof r->properName);
        UnitRecord* unit = UnitFindByAlias(r->name);
        r->sourceStamp = r->compiledStamp = 0;
        if (unit && (unit->state == 8 || unit->state <= 3)) return unit;
        if (!UsePackageOf(r.get(), unit)) return nullptr;
        if (r->package) {
            if (!(unit->flags & kUsePackagedOrWeak)) InternalError("U", kUPackageUnitNotPackaged);
            if (unit->state == kUnitStateNotNeeded) unit->state = 6;
            return unit;
        }
        if (unit) r->compiledStamp = unit->timeStamp;
        if (unit && r->compiledStamp == kStandardStamp) {
            r->sourceName[0] = '\0';
        } else {
            SearchXquLocation(r->name, r->properName, r->flags, r->sourceName, r->compiledName, &r->sourceStamp,
                              &r->compiledStamp, r->sourcePath, r->compiledPath);
            if (!r->sourceStamp) r->sourceName[0] = '\0';
        }
        if (!unit && !r->sourceStamp && !r->compiledStamp) {
            if (flags & kUnitUseMissingFatal) UnitNotFoundFatalError(r->name, client);
            return nullptr;
        }
        ForceBuildStamp(r.get(), unit);
        if (r->compiledStamp && r->compiledStamp >= r->sourceStamp) {
            bool justLoaded = false;
            if (!unit) {
                unit = LoadFoundUnit(r.get());
                justLoaded = unit != nullptr;
                if (unit && unit->compileContext) InternalError("U", kULoadedUnitHasContext);
            }
            if (unit) {
                KeepVerdict verdict = JudgeKeptUnit(r.get(), unit, justLoaded);
                if (verdict == KeepVerdict::Restart) continue;
                if (verdict == KeepVerdict::Keep) {
                    MoveToListEnd(unit);
                    if (unit->state == kUnitStateNotNeeded) unit->state = unit->phase = 6;
                    return unit;
                }
                unit = nullptr;
            }
        } else if (unit) {
            UnitFree(unit);
            unit = nullptr;
        }
        if (status) {
            *status = kStatusNeedsCompile;
            return nullptr;
        }
        if (!r->sourceStamp) {
            if (flags & kUnitUseMissingFatal) UnitNotFoundFatalError(r->name, client);
            return nullptr;
        }
        if (toCompile) {
            FnStrMaxCpy(toCompile->path, r->sourcePath, kFnMax);
            FnStrMaxCpy(toCompile->name, r->sourceName, kFnMax);
            FnStrMaxCpy(toCompile->unitName, r->name, kFnMax);
            toCompile->stamp = r->sourceStamp;
            return nullptr;
        }
        CompileContext* context =
            StartCompile(nullptr, client, nullptr, r->sourceStamp, r->sourcePath, r->sourceName, r->name, false);
        return context->unit;
    }
}

}  // namespace

UnitRecord* UnitUseEx(const char* name, UnitRecord* client, std::uint8_t* status, Symbol* importEntry,
                      std::uint8_t flags) {
    return UnitUseExCore(name, client, status, importEntry, flags, nullptr);
}

UnitRecord* UnitUse(const char* name, UnitRecord* client, std::uint8_t* status) {
    std::uint8_t flags = DefaultUnitUseFlags();
    char proper[kFnMax];
    if (CXSSearchUnitNameInNS(proper, name)) flags |= kUnitUseProperNameIsFinal;
    auto saved = std::make_unique<Token>(token);
    std::int8_t level = decLevel;
    // A unit that needs compiling is compiled at once rather than started for the engine.
    auto source = std::make_unique<NestedCompileSource>();
    UnitRecord* unit = UnitUseExCore(proper, client, status, nullptr, flags, source.get());
    if (source->stamp)
        unit = CompileUnitSourceNow(source.get(), client);
    else if (unit)
        LinkUsedUnit(unit);
    decLevel = level;
    token = *saved;
    return unit;
}

UnitRecord* QualifiedUnitUse(const char* name, UnitRecord* client, std::uint8_t* status) {
    UnitRecord* unit = UnitUseEx(name, client, status, nullptr, DefaultUnitUseFlags());
    if (unit) LinkUsedUnit(unit);
    return unit;
}

Symbol* ImplicitlyUnitUse(const char* name, UnitRecord* client, bool relink) {
    UnitRecord* unit = UnitUse(name, client, nullptr);
    if (!unit || !unit->unitSym) return nullptr;
    Symbol* unitSym = unit->unitSym;
    if (NameCmp(name, unitSym->name) != 0 && !IsAliasUnit(name))
        AttachUnitSymToNamespaceSymbol(AddNsSyms(name), unitSym);
    if (relink && client) LinkUsedUnit(client);
    return unitSym;
}

UnitRecord* FindUnitAsUnitUseEx(const char* name, Symbol* importEntry) {
    if (EmptyUnitAliasList()) FillDefOptionsAliasList();
    const char* alias = GetUnitAlias(name);
    // An import entry's package and the package list are not kept yet: only its bound unit counts.
    UnitRecord* unit = importEntry && importEntry->value
                           ? reinterpret_cast<UnitRecord*>(static_cast<std::uintptr_t>(importEntry->value))
                           : UnitFindByAlias(alias);
    if (!unit) {
        std::uint32_t sourceStamp = 0;
        char sourcePath[kFnMax] = "";
        char compiledPath[kFnMax] = "";
        if (FindXquLocation(alias, 0, &sourceStamp, sourcePath, compiledPath)) {
            unit = UnitLoad(compiledPath, alias);
            if (unit) SetUnitDir(unit, sourceStamp ? sourcePath : compiledPath);
        }
    }
    return unit;
}

void InstallUnitUses() {
    compileEngineServices.unitUse = CXSUnitUse;
    compileEngineServices.resumeCompile = ResumeCompile;
    compileEngineServices.startRecompile = StartRecompile;
    lookupServices.unitUse = [](const char* name, UnitRecord* user) { return UnitUse(name, user, nullptr); };
    lookupServices.unitFind = [](const char* name) { return UnitFindByAlias(name); };
    lookupServices.qualifiedUnitUse = [](const char* name, UnitRecord* user) {
        return QualifiedUnitUse(name, user, nullptr);
    };
    unitCompileServices.implicitlyUnitUse = [](const char* name, UnitRecord* user) -> UnitRecord* {
        Symbol* unitSym = ImplicitlyUnitUse(name, user, false);
        return unitSym ? UnitFindByAlias(unitSym->name) : nullptr;
    };
    directiveServices.searchFile = SearchFile;
}
