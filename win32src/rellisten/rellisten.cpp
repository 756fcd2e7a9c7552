// The remote debugger listener program.
#include "ListenerEntry.h"
#include "WorkerAssertReport.h"

int main(int argc, char** argv) {
    installWorkerAssertReport();
    return rellisten_main(argc, argv);
}
