// The program's entry: console set-up, the arguments echoed, and the role chosen by the first one.
#pragma once

int rellisten_main(int argc, char** argv);
