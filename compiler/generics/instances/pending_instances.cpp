// Flushing the instances waiting in the unit's registry.

#include "pending_instances.h"

#include "generic_instance_registry.h"
#include "instantiation_entry_points.h"
#include "type_instantiation.h"

#include "section_services.h"
#include "type_records.h"
#include "unit_compile_services.h"

int FlushPendingGenInstTypes() {
    GenInstRegistry* r = CurrentGenInstRegistry();
    GenInstRec* start = r->pending ? r->pending : r->head;
    int instantiated = 0;
    // The step is taken after the body, so records linked in behind this one while it is
    // instantiated are still reached. At the end of the pending chain the walk goes on along the
    // full list.
    for (GenInstRec* rec = start; rec; rec = rec->nextPending ? rec->nextPending : rec->next) {
        if (rec->state != kGenInstToInstantiate || rec->instance->inst.resolved) continue;
        InstantiatePendingInstance(rec->instance);
        instantiated = 1;
    }
    // The chain from the marker keeps only the records still without a concrete type.
    GenInstRec* kept = nullptr;
    r->pending = nullptr;
    // This pass follows the full list, not the old chain, and keeps unresolved records whatever
    // their state. With A, B and C from the marker and B resolved, the chain becomes A, C.
    for (GenInstRec* rec = start; rec; rec = rec->next) {
        if (rec->instance->inst.resolved) continue;
        if (kept)
            kept->nextPending = rec;
        else
            r->pending = rec;
        kept = rec;
    }
    if (kept) kept->nextPending = nullptr;
    return instantiated;
}

void InstallPendingInstanceFlush() {
    sectionServices.flushPendingGenInstTypes = FlushPendingGenInstTypes;
    unitCompileServices.flushPendingGenInstTypes = FlushPendingGenInstTypes;
}
