/* torvane_syn: starts the front end's yosys process, then loads the host
 * library (the interpreter and the four synthesis libraries) and runs it.
 *
 * Loading the libraries and starting the interpreter take a good part of a
 * short run, and so does yosys' own start-up: begun here, before any library
 * is loaded, the two overlap. The host's front-end session takes the process
 * over when its program and arguments are the ones it would start itself;
 * otherwise, or when the run never needs yosys, the process is ended. It
 * ends with this process in any case. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host_launch.h"
#include "ipc/ipc_launch.h"

extern char** environ;

#define HOST_LIBRARY "libtorvane_host.so"
#ifndef HOST_LIBRARY_FILE
#define HOST_LIBRARY_FILE HOST_LIBRARY
#endif

/* Whether the command line asks for a run that may read HDL: a script or
 * the default flow, and no help. The host reads the command line itself. */
static int may_read_hdl(int argc, char** argv) {
    int run = 0;
    for (int i = 1; i < argc; ++i) {
        const char* w = argv[i];
        if (!strcmp(w, "-h") || !strcmp(w, "--help") || !strcmp(w, "-help")) return 0;
        if (!strcmp(w, "-t") || !strcmp(w, "-e")) return 1; /* the words after it are the script's */
        if (!strcmp(w, "--project") || !strcmp(w, "--top") || !strcmp(w, "--dni") ||
            !strcmp(w, "--netlist"))
            run = 1;
    }
    return run;
}

static void close_pair(int fd[2]) {
    close(fd[0]);
    close(fd[1]);
}

/* Starts yosys on a socket (its input) and two pipes (its outputs), with
 * the program, arguments and environment the host's session starts it
 * with (ipc_launch.h); 0 when it cannot. */
static int start_yosys(TORVANE_STARTED_TOOL* tool, char* program, size_t size) {
    if (!ipc_find_program_file(IPC_YOSYS_PROGRAM, program, size)) return 0;
    int in[2], out[2], err[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0) return 0;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close_pair(in);
        return 0;
    }
    if (pipe2(err, O_CLOEXEC) != 0) {
        close_pair(in);
        close_pair(out);
        return 0;
    }
    size_t count = 0;
    for (char** e = environ; *e; ++e) ++count;
    char** env = malloc((count + 1) * sizeof *env);
    enum { ARG_COUNT = sizeof IPC_YOSYS_SESSION_ARGS / sizeof *IPC_YOSYS_SESSION_ARGS };
    char* argv[ARG_COUNT + 1];
    pid_t pid = -1;
    if (env != NULL) {
        ipc_kept_tool_environment(environ, env);
        argv[0] = program;
        for (size_t i = 0; IPC_YOSYS_SESSION_ARGS[i]; ++i) argv[i + 1] = (char*)IPC_YOSYS_SESSION_ARGS[i];
        argv[ARG_COUNT] = NULL;
        const pid_t parent = getpid();
        /* The child only makes system calls, on our memory, until yosys
         * replaces it; we wait that long, and copy no memory. */
        pid = vfork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(127); /* the launcher ended before the line above */
            if (dup2(in[1], 0) == 0 && dup2(out[1], 1) == 1 && dup2(err[1], 2) == 2) execve(program, argv, env);
            _exit(127);
        }
        free(env);
    }
    close(in[1]);
    close(out[1]);
    close(err[1]);
    if (pid < 0) {
        close(in[0]);
        close(out[0]);
        close(err[0]);
        return 0;
    }
    tool->program = program;
    tool->args = IPC_YOSYS_SESSION_ARGS;
    tool->pid = pid;
    tool->in = in[0];
    tool->out = out[0];
    tool->err = err[0];
    return 1;
}

int main(int argc, char** argv) {
    static char program[4096];
    TORVANE_STARTED_TOOL yosys;
    memset(&yosys, 0, sizeof yosys);
    const int started = may_read_hdl(argc, argv) && start_yosys(&yosys, program, sizeof program);

    /* The library as built; else along the library path. */
    void* host = dlopen(HOST_LIBRARY_FILE, RTLD_LAZY | RTLD_GLOBAL);
    if (host == NULL) host = dlopen(HOST_LIBRARY, RTLD_LAZY | RTLD_GLOBAL);
    typedef int (*ENTRY)(int, char**, const TORVANE_STARTED_TOOL*);
    ENTRY entry = host ? (ENTRY)dlsym(host, "torvane_host_main") : NULL;
    if (entry == NULL) {
        fprintf(stderr, "torvane_syn: cannot load the host library " HOST_LIBRARY ": %s\n", dlerror());
        return 1;
    }
    return entry(argc, argv, started ? &yosys : NULL);
}
