// The worker's assertion report: "title:" and the title, the report and the question on standard
// error; an assertion answers "no" so that the process ends, a warning goes on.
#include "WorkerAssertReport.h"

#include <cstdio>

#include "DbkAssert.h"

namespace {

DbkMsgBtn_t reportOnStderr(const char* title, const char* text, const char* extra, uint32_t buttons) {
    std::fprintf(stderr, "title:%s\n%s\n%s\n", title ? title : "", text ? text : "", extra ? extra : "");
    std::fflush(stderr);
    return (buttons & DbkMsgBtn_NO) ? DbkMsgBtn_NO : DbkMsgBtn_OK;
}

}  // namespace

void installWorkerAssertReport() { dbkDebugMsg = reportOnStderr; }
