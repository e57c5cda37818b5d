/* torvane_syn: starts the front end's yosys process and the ABC process that
 * synthesis maps the logic in, then loads the host library (the
 * interpreter and the four synthesis libraries) and runs it.
 *
 * Loading the libraries and starting the interpreter take a good part of a
 * short run, and so do the tools' own start-ups: begun here, before any
 * library is loaded, they overlap. ABC is sent its warm-up at once
 * (engines_abc_launch.h). The host's sessions take the processes over when
 * their programs and arguments are the ones they would start themselves;
 * otherwise, or when the run never needs a tool, its process is ended. They
 * end with this process in any case. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engines/engines_abc_launch.h"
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

/* Whether the command line asks for the default flow, which maps logic to
 * LUTs in ABC, or is that of a parallel-synthesis helper of the stage that
 * does so: as the host reads it, a -t or -e makes it a script (the words
 * after it being the script's), help makes it none. */
static int maps_logic(int argc, char** argv) {
    int flow = 0, helper = 0, mapping_stage = 0;
    for (int i = 1; i < argc; ++i) {
        const char* w = argv[i];
        if (!strcmp(w, "-h") || !strcmp(w, "--help") || !strcmp(w, "-help")) return 0;
        if (!strcmp(w, "-t") || !strcmp(w, "-e")) return 0;
        if (!strcmp(w, "--parallel_synthesis")) helper = 1;
        if (!strcmp(w, "--parallel_stage=mls")) mapping_stage = 1;
        if (!strcmp(w, "--project")) flow = 1;
    }
    return helper ? mapping_stage : flow;
}

static void close_pair(int fd[2]) {
    close(fd[0]);
    close(fd[1]);
}

/* Runs the program with its standard streams on in, out and err; the
 * child's process id, or -1. The child only makes system calls, on our
 * memory, until the tool replaces it; we wait that long, and copy no
 * memory. */
static __attribute__((noinline)) pid_t spawn(const char* program, char** argv, char** env, int in, int out, int err) {
    const pid_t parent = getpid();
    const pid_t pid = vfork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127); /* the launcher ended before the line above */
        if (dup2(in, 0) == 0 && dup2(out, 1) == 1 && dup2(err, 2) == 2) execve(program, argv, env);
        _exit(127);
    }
    return pid;
}

/* Starts the program on a socket (its input) and two pipes (its outputs),
 * with these arguments (after the program name, up to a null pointer) and
 * the environment a kept tool gets (ipc_launch.h), tunables added to its
 * GLIBC_TUNABLES unless null and the library preload added to its
 * LD_PRELOAD unless null (ipc_preload_entry); 0 when it cannot. */
static int start_tool(TORVANE_STARTED_TOOL* tool, const char* program, const char* const* args,
                      const char* closing, const char* tunables, const char* preload) {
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
    size_t count = 0, arg_count = 0;
    for (char** e = environ; *e; ++e) ++count;
    while (args[arg_count]) ++arg_count;
    char** env = malloc((count + 3) * sizeof *env);
    char** argv = malloc((arg_count + 3) * sizeof *argv);
    char* tuned = NULL;
    char* preloaded = NULL;
    pid_t pid = -1;
    if (env != NULL && argv != NULL) {
        size_t kept = ipc_kept_tool_environment(environ, env);
        long at = -1;
        if (tunables != NULL && (tuned = ipc_tunables_entry(env, tunables, &at)) != NULL) {
            if (at >= 0) {
                env[at] = tuned;
            } else {
                env[kept++] = tuned;
                env[kept] = NULL;
            }
        }
        if ((preloaded = ipc_preload_entry(env, preload, &at)) != NULL) {
            if (at >= 0) {
                env[at] = preloaded;
            } else {
                env[kept++] = preloaded;
                env[kept] = NULL;
            }
        }
        size_t n = 0;
        argv[n++] = (char*)program;
        for (size_t i = 0; i < arg_count; ++i) argv[n++] = (char*)args[i];
        if (closing != NULL) argv[n++] = (char*)closing;
        argv[n] = NULL;
        if (tunables == NULL || tuned != NULL) pid = spawn(program, argv, env, in[1], out[1], err[1]);
    }
    free(env);
    free(argv);
    free(tuned);
    free(preloaded);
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
    tool->args = args;
    tool->pid = pid;
    tool->in = in[0];
    tool->out = out[0];
    tool->err = err[0];
    return 1;
}

/* Sends text to a tool's input; its end is left to the session to find
 * when it has gone. */
static void send_all(int fd, const char* text) {
    for (size_t sent = 0, size = strlen(text); sent < size;) {
        ssize_t n = send(fd, text + sent, size - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return;
        sent += (size_t)n;
    }
}

static const char* const no_args[] = {NULL};

int main(int argc, char** argv) {
    static char yosys_program[4096], abc_program[4096];
    TORVANE_STARTED_TOOL yosys, abc;
    memset(&yosys, 0, sizeof yosys);
    memset(&abc, 0, sizeof abc);
    const int yosys_started = may_read_hdl(argc, argv) &&
                              ipc_find_program_file(IPC_YOSYS_PROGRAM, yosys_program, sizeof yosys_program) &&
                              start_tool(&yosys, yosys_program, IPC_YOSYS_SESSION_ARGS, NULL, IPC_YOSYS_SESSION_TUNABLES,
                                         NULL);
    const int abc_started = maps_logic(argc, argv) &&
                            ipc_find_program_file(IPC_ABC_PROGRAM, abc_program, sizeof abc_program) &&
                            start_tool(&abc, abc_program, no_args, IPC_ABC_CLOSING_ARGUMENT, IPC_ABC_SESSION_TUNABLES,
                                       IPC_ABC_PRELOAD);
    if (abc_started) send_all(abc.in, ENGINES_ABC_REQUEST(ENGINES_ABC_WARM_UP));

    /* The library as built; else along the library path. */
    void* host = dlopen(HOST_LIBRARY_FILE, RTLD_LAZY | RTLD_GLOBAL);
    if (host == NULL) host = dlopen(HOST_LIBRARY, RTLD_LAZY | RTLD_GLOBAL);
    typedef int (*ENTRY)(int, char**, const TORVANE_STARTED_TOOL*, const TORVANE_STARTED_TOOL*);
    ENTRY entry = host ? (ENTRY)dlsym(host, "torvane_host_main") : NULL;
    if (entry == NULL) {
        fprintf(stderr, "torvane_syn: cannot load the host library " HOST_LIBRARY ": %s\n", dlerror());
        return 1;
    }
    return entry(argc, argv, yosys_started ? &yosys : NULL, abc_started ? &abc : NULL);
}
