// The worker start-up of both forms: "-shmem" (process-control server for a local client over
// shared memory) and "-socket" (takes over a connection accepted by the listener and serves it as
// the process-control server or the remote kernel server, chosen by its first four bytes).
#pragma once

int pcntrl_main(int argc, char** argv);
