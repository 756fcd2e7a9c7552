// The source files of the unit a code-insight result names.

#include "tamblor_files.h"

#include "dependency_files.h"
#include "file_names.h"
#include "unit.h"

namespace {

DepFile* Files(const TamblorResult* ctx) { return ctx && ctx->unit ? ctx->unit->depFiles : nullptr; }

// The number each entry carries, as the result's 16-bit fileIndex holds it.
std::int32_t Number(const DepFile* f) { return static_cast<std::uint16_t>(f->index); }

}  // namespace

extern "C" std::int32_t QX_HOSTCALL TamblorGetFileCount(const TamblorResult* ctx) {
    std::int32_t n = 0;
    for (DepFile* f = Files(ctx); f; f = f->next) ++n;
    return n;
}

extern "C" std::int32_t QX_HOSTCALL TamblorGetFileIndex(const TamblorResult* ctx, const char* fileName) {
    if (!fileName) return -1;
    for (DepFile* f = Files(ctx); f; f = f->next)
        if (FnCompare(f->name, fileName) == 0) return Number(f);
    return -1;
}

extern "C" const char* QX_HOSTCALL TamblorGetFileName(const TamblorResult* ctx, std::int32_t fileNumber) {
    for (DepFile* f = Files(ctx); f; f = f->next)
        if (Number(f) == fileNumber) return f->name;
    return nullptr;
}
