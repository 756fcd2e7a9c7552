// A stand-in evaluator library: the worker only loads it by name and hands its module to the
// kernel.
#include <windows.h>

extern "C" __declspec(dllexport) int evaluatorFixtureMarker() { return 27; }
