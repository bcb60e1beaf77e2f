#pragma once

#if defined(__GNUC__)
#define BRAMLOW_EXPORT __attribute__((visibility("default")))
#else
#define BRAMLOW_EXPORT
#endif

// The program's entry point, called by the launcher.
extern "C" BRAMLOW_EXPORT int bramlowMain(int argc, char** argv);
