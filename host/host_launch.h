/* The entry of the host library, called by the torvane_syn launcher once it
 * has loaded the library. Plain C: the launcher is a C program. */
#ifndef TORVANE_HOST_LAUNCH_H
#define TORVANE_HOST_LAUNCH_H

#ifdef __cplusplus
extern "C" {
#endif

/* A tool the launcher started before it loaded the host library. */
typedef struct TORVANE_STARTED_TOOL {
    const char* program;      /* the program file run */
    const char* const* args;  /* its arguments after the program name, ending with a null pointer */
    int pid;
    int in;                   /* a socket to the tool's standard input */
    int out, err;             /* pipes from its standard output and error */
} TORVANE_STARTED_TOOL;

/* Runs torvane_syn; yosys is the yosys process started ahead, or null; abc
 * the berkeley-abc process started ahead (and sent its warm-up, see
 * engines_abc_launch.h), or null. */
__attribute__((visibility("default"))) int torvane_host_main(int argc, char** argv, const TORVANE_STARTED_TOOL* yosys,
                                                             const TORVANE_STARTED_TOOL* abc);

#ifdef __cplusplus
}
#endif

#endif
