/* How the outside tools are found and started, shared by the tool runner
 * and the torvane_syn launcher (a plain C program that starts the shared
 * yosys process before it loads any library of this system): the program
 * names, the arguments the shared yosys process runs with, the search
 * along PATH and the environment a kept tool gets. Both sides read them
 * from here, so that the process the launcher starts is the one the
 * front end's session would start, and the session takes it over.
 *
 * Plain C, header only: the launcher links against libc alone. */
#ifndef TORVANE_IPC_LAUNCH_H
#define TORVANE_IPC_LAUNCH_H

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#define IPC_YOSYS_PROGRAM "yosys"
#define IPC_GHDL_PROGRAM "ghdl"
#define IPC_ABC_PROGRAM "berkeley-abc"

/* The arguments (after the program name) of the shared yosys process: it
 * reads its requests as a script on its standard input. Its shell would
 * read them a character at a time (a system call each) and ask for a
 * terminal's settings when it starts; a command that fails ends the
 * process, and the next request starts it again. */
static const char* const IPC_YOSYS_SESSION_ARGS[] = {"-q", "-Q", "-T", "-s", "-", NULL};
/* ... and its C library tunables (see ipc_tool_session_tunables): its heap
 * in huge pages. */
#define IPC_YOSYS_SESSION_TUNABLES "glibc.malloc.hugetlb=1:glibc.malloc.top_pad=4194304"

/* berkeley-abc kept running for many requests (a mapping's session) is
 * started with no arguments but this one, so that it sources no start-up
 * file (see ipc_tool_closing_argument), and with these C library tunables
 * (see ipc_tool_session_tunables). */
#define IPC_ABC_CLOSING_ARGUMENT "-s"
#define IPC_ABC_SESSION_TUNABLES \
    "glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=268435456:glibc.malloc.hugetlb=1"

/* The program file of name: name itself when it holds a '/' (and can be
 * run), else the first along PATH ("/usr/bin:/bin" when unset; an empty
 * entry is the current folder). 1 with the file in path, 0 when there is
 * none or it does not fit in size bytes. */
static inline int ipc_find_program_file(const char* name, char* path, size_t size) {
    if (name == NULL || name[0] == '\0') return 0;
    if (strchr(name, '/') != NULL) {
        size_t n = strlen(name);
        if (n >= size || access(name, X_OK) != 0) return 0;
        memcpy(path, name, n + 1);
        return 1;
    }
    const char* dirs = getenv("PATH");
    if (dirs == NULL) dirs = "/usr/bin:/bin";
    for (const char* p = dirs;; ++p) {
        const char* end = strchr(p, ':');
        size_t n = end ? (size_t)(end - p) : strlen(p);
        int written = n ? snprintf(path, size, "%.*s/%s", (int)n, p, name) : snprintf(path, size, "./%s", name);
        struct stat st;
        if (written > 0 && (size_t)written < size && stat(path, &st) == 0 && S_ISREG(st.st_mode) &&
            access(path, X_OK) == 0)
            return 1;
        if (end == NULL) return 0;
        p = end;
    }
}

/* The environment of a tool kept running between requests: the entries
 * of from, without HOME (a shell reads and rewrites its command history
 * under HOME at every start and end, which costs time and would fill the
 * user's history with this system's requests). to holds room for every
 * entry of from and the null pointer that ends it; the count kept. */
static inline size_t ipc_kept_tool_environment(char* const* from, char** to) {
    size_t n = 0;
    for (char* const* e = from; *e; ++e)
        if (strncmp(*e, "HOME=", 5) != 0) to[n++] = *e;
    to[n] = NULL;
    return n;
}

/* Whether a list of C library tunables ("a=1:b=2") holds one named as the
 * n bytes at name (a pair without '=' is all name). */
static inline int ipc_tunables_name(const char* list, const char* name, size_t n) {
    for (const char* p = list;;) {
        const char* end = strchr(p, ':');
        size_t len = end ? (size_t)(end - p) : strlen(p);
        const char* eq = (const char*)memchr(p, '=', len);
        size_t name_len = eq ? (size_t)(eq - p) : len;
        if (len > 0 && name_len == n && memcmp(p, name, n) == 0) return 1;
        if (end == NULL) return 0;
        p = end + 1;
    }
}

#define IPC_TUNABLES_VARIABLE "GLIBC_TUNABLES="

/* The GLIBC_TUNABLES entry of an environment ("NAME=value" entries up to a
 * null pointer) with the tunables ("a=1:b=2") added: the environment's own
 * entry, its pairs first, followed by each pair of tunables whose name it
 * does not set already; "GLIBC_TUNABLES=" and the tunables when it has
 * none. *at is the index of the entry it replaces (-1: none, it is added
 * after the last). The entry is allocated (the caller frees it); null when
 * memory runs out. */
static inline char* ipc_tunables_entry(char* const* env, const char* tunables, long* at) {
    const size_t variable = sizeof IPC_TUNABLES_VARIABLE - 1;
    const char* own = NULL;
    *at = -1;
    for (long i = 0; env[i] != NULL; ++i)
        if (strncmp(env[i], IPC_TUNABLES_VARIABLE, variable) == 0) {
            own = env[i];
            *at = i;
            break;
        }
    const char* base = own ? own : IPC_TUNABLES_VARIABLE;
    const size_t size = strlen(base) + 2 * strlen(tunables) + 2;
    char* entry = (char*)malloc(size);
    if (entry == NULL) return NULL;
    strcpy(entry, base);
    size_t used = strlen(entry);
    for (const char* p = tunables;;) {
        const char* end = strchr(p, ':');
        size_t len = end ? (size_t)(end - p) : strlen(p);
        const char* eq = (const char*)memchr(p, '=', len);
        size_t name_len = eq ? (size_t)(eq - p) : len;
        if (len > 0 && !(own && ipc_tunables_name(own + variable, p, name_len))) {
            if (used > variable) entry[used++] = ':';
            memcpy(entry + used, p, len);
            used += len;
            entry[used] = '\0';
        }
        if (end == NULL) break;
        p = end + 1;
    }
    return entry;
}

/* The library berkeley-abc is started with, loaded ahead of every other
 * (ipc_thread_clock.c: its thread's processor time read without a system
 * call on most reads), as built; none when the build names none. */
#ifdef IPC_THREAD_CLOCK_LIBRARY
#define IPC_ABC_PRELOAD IPC_THREAD_CLOCK_LIBRARY
#else
#define IPC_ABC_PRELOAD NULL
#endif

#define IPC_PRELOAD_VARIABLE "LD_PRELOAD="

/* The LD_PRELOAD entry of an environment with library added after the
 * libraries it names already; *at as for ipc_tunables_entry. Null (the
 * environment stays as it is) when library is null, names a file that
 * cannot be read (the loader would complain on the tool's error output at
 * every start), is named already, or memory runs out; an allocated entry
 * otherwise (the caller frees it). */
static inline char* ipc_preload_entry(char* const* env, const char* library, long* at) {
    const size_t variable = sizeof IPC_PRELOAD_VARIABLE - 1;
    const char* own = NULL;
    *at = -1;
    if (library == NULL || library[0] == '\0' || access(library, R_OK) != 0) return NULL;
    for (long i = 0; env[i] != NULL; ++i)
        if (strncmp(env[i], IPC_PRELOAD_VARIABLE, variable) == 0) {
            own = env[i];
            *at = i;
            break;
        }
    const size_t length = strlen(library);
    for (const char* p = own ? own + variable : NULL; p != NULL && (p = strstr(p, library)) != NULL; p += length) {
        const char after = p[length];
        const int whole = (p == own + variable || p[-1] == ':' || p[-1] == ' ') &&
                          (after == '\0' || after == ':' || after == ' ');
        if (whole) return NULL;
    }
    const char* base = own && own[variable] != '\0' ? own : NULL;
    char* entry = (char*)malloc((base ? strlen(base) + 1 : variable) + length + 1);
    if (entry == NULL) return NULL;
    if (base) {
        strcpy(entry, base);
        strcat(entry, ":");
    } else {
        strcpy(entry, IPC_PRELOAD_VARIABLE);
    }
    strcat(entry, library);
    return entry;
}

#endif
