// The outside tools this system runs (yosys, ghdl, berkeley-abc), and the
// one runner that starts them all.
//
// One table holds what is known of each tool: its program, the Debian
// package that installs it, on which streams it writes its diagnostics and
// how they read, and whether its exit status can be trusted (berkeley-abc
// ends with status 0 after an error). A run goes from an argument vector,
// never through a shell, with a time limit; its diagnostics are parsed once
// into records of file, line, severity and text. A runner owns one scratch
// folder under $TMPDIR for the files its runs exchange; the folder goes with
// the runner.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ipc/ipc.h"

class FIO_TEMP_DIR;

enum IPC_TOOL { IPC_TOOL_YOSYS, IPC_TOOL_GHDL, IPC_TOOL_ABC };

enum IPC_SEVERITY { IPC_SEVERITY_ERROR, IPC_SEVERITY_WARNING };

struct IPC_DIAGNOSTIC {
    IPC_SEVERITY severity = IPC_SEVERITY_ERROR;
    std::string file;  // "" when the tool named no file
    int line = 0;      // 0 when the tool named no line
    std::string text;
    bool is_error() const { return severity == IPC_SEVERITY_ERROR; }
};

const char* ipc_tool_program(IPC_TOOL tool);
const char* ipc_tool_package(IPC_TOOL tool);
bool ipc_tool_installed(IPC_TOOL tool);
// The program a run of the tool starts (for ghdl, the back end its script
// would start); "" when the tool is not installed.
std::string ipc_tool_program_to_run(IPC_TOOL tool);
// "the yosys program is not installed; install the Debian package "yosys"".
std::string ipc_tool_missing_text(IPC_TOOL tool);

// The setting (read by name, as TORVANE_INI gives it) holding the seconds a
// run of the tool may take, and its default: half an hour, generous for any
// design, yet a run that never ends still ends with an error. 0 sets no limit.
const char* ipc_tool_time_limit_setting(IPC_TOOL tool);
constexpr int IPC_TOOL_DEFAULT_TIME_LIMIT = 1800;

// The diagnostics in a tool's log text. yosys: "f.v:6: ERROR: text",
// "ERROR: text", "f.v:3.5-3.9: Warning: text", "Warning: text". ghdl:
// "f.vhd:1:30: text", "f.vhd:1:30:warning: text", "ghdl: text" (notes,
// source echo and caret lines are passed over). berkeley-abc: "Error: text",
// "** cmd error: text", "Warning: text".
std::vector<IPC_DIAGNOSTIC> ipc_tool_diagnostics(IPC_TOOL tool, const std::string& log);

// A tool's output split into lines (a trailing '\r' dropped), and a line
// number read from its digits (0 when empty or beyond any real file).
std::vector<std::string> ipc_split_lines(const std::string& text);
int ipc_line_number(const std::string& digits);

struct IPC_TOOL_RESULT {
    IPC_TOOL tool = IPC_TOOL_YOSYS;
    bool installed = true;
    IPC_RESULT process;
    std::vector<IPC_DIAGNOSTIC> diagnostics;
    // Why the caller's watch stopped the run ("" when it did not).
    std::string stopped_by;
    // Seconds the run was given (0: no limit).
    double time_limit = 0;

    // Ran to its end and succeeded (for a tool whose exit status says
    // nothing: wrote no error either).
    bool ok() const;
    size_t error_count() const;
    // Why the run never came to an end of its own, "" when it did: the tool
    // is missing (naming its package), could not start, was stopped at the
    // time limit ("<tool> did not finish <doing> within the time limit of
    // <n> s (setting <name>; ...)") or
    // by the caller's watch ("<tool> was stopped while <doing>: <why>").
    std::string stop_text(const std::string& doing) const;
    // Up to n last lines the tool wrote (its output, then its error stream),
    // blank lines left out, joined by " | "; for a message about a run that
    // failed without saying why.
    std::string last_lines(size_t n) const;
};

class IPC_TOOL_RUNNER {
public:
    explicit IPC_TOOL_RUNNER(double time_limit_seconds = 600);
    ~IPC_TOOL_RUNNER();
    IPC_TOOL_RUNNER(const IPC_TOOL_RUNNER&) = delete;
    IPC_TOOL_RUNNER& operator=(const IPC_TOOL_RUNNER&) = delete;

    void set_time_limit(double seconds) { m_time_limit = seconds; }
    // Seconds of processor time each run may spend (0: no limit); a run
    // stopped there has process.processor_time_out set.
    void set_processor_time_limit(double seconds) { m_processor_time_limit = seconds; }
    // A descriptor that, once readable, ends the run under way (see
    // IPC_COMMAND::set_stop_event); -1: none.
    void set_stop_event(int fd) { m_stop_fd = fd; }
    // The scratch folder ("<tmp>/<prefix>XXXXXX"), made at first use and
    // made again when it has gone; "" with *error when it cannot be made.
    std::string scratch_folder(const std::string& prefix, std::string* error = nullptr);
    // The scratch folder made so far, "" before the first use.
    std::string scratch_path() const;
    // Runs the tool with these arguments (after the program name).
    IPC_TOOL_RESULT run(IPC_TOOL tool, const std::vector<std::string>& args);
    // Number of runs of an installed tool.
    int runs() const { return m_runs; }

private:
    double m_time_limit;
    double m_processor_time_limit = 0;
    int m_stop_fd = -1;
    int m_runs = 0;
    std::unique_ptr<FIO_TEMP_DIR> m_scratch;
};

// A tool that the program's launcher started before this library was
// loaded (so that the tool starts up while the program does): its program,
// arguments, process and our ends of its standard streams (a socket to its
// input, pipes from its outputs). The first session of that tool to start
// with the same program and arguments takes it over; one started with
// others ends it, and so does the end of the process when none took it.
// One tool of each kind may wait so; a second offer of a kind ends the first.
void ipc_tool_offer_started(IPC_TOOL tool, const std::string& program, const std::vector<std::string>& args, int pid,
                            int in, int out, int err);

// An environment ("NAME=value" entries up to a null pointer) with C library
// tunables ("name=value" pairs separated by colons) added to its
// GLIBC_TUNABLES; a tunable of a name the environment sets already keeps
// its value.
std::vector<std::string> ipc_environment_with_tunable(char* const* env, const std::string& tunables);

// The C library tunables ("a=1:b=2") a tool kept running for many requests
// (IPC_TOOL_SESSION) runs with, or null.
const char* ipc_tool_session_tunables(IPC_TOOL tool);

// An environment with library added to its LD_PRELOAD (ipc_preload_entry):
// the environment as it is when library is null, cannot be read or is
// named there already.
std::vector<std::string> ipc_environment_with_preload(char* const* env, const char* library);

// The library a tool is started with ahead of all others (every start of
// it, kept or not), or null: berkeley-abc's IPC_ABC_PRELOAD.
const char* ipc_tool_preload(IPC_TOOL tool);

// An environment with the tunables (unless null) added to its GLIBC_TUNABLES,
// then the library (unless null) to its LD_PRELOAD: what a start of a tool
// is given.
std::vector<std::string> ipc_tool_environment(char* const* env, const char* tunables, const char* library);

// The argument every start of a tool ends with, or null: berkeley-abc's "-s",
// so that it sources no start-up file (abc.rc or .abc.rc in the folder it
// runs in or in the user's home). Such a file runs before the requests, and
// its aliases and commands would change what this system's scripts do.
const char* ipc_tool_closing_argument(IPC_TOOL tool);

// Waits for the end of every tool a session let go of
// (IPC_TOOL_SESSION::end_and_let_go): a tool's peak memory counts in the
// process's children (getrusage) only once its end is waited for.
void ipc_tool_wait_for_ended();

// Seconds between two looks of a session's watch.
constexpr double IPC_WATCH_INTERVAL = 0.1;

// A tool kept running for many requests: it reads commands on its standard
// input (yosys reading a script there), so that it starts once and keeps
// what it has read between requests. Started at the first request; a
// request writes its commands and reads both output streams until the tool
// prints the request's end line, the time limit passes (the tool is then
// killed) or the tool ends (its exit status or signal is reported, and the
// next request starts it again). Stopping the session kills it; it never
// outlives the process that started it.
class IPC_TOOL_SESSION {
public:
    IPC_TOOL_SESSION(IPC_TOOL tool, std::vector<std::string> args);
    ~IPC_TOOL_SESSION();
    IPC_TOOL_SESSION(const IPC_TOOL_SESSION&) = delete;
    IPC_TOOL_SESSION& operator=(const IPC_TOOL_SESSION&) = delete;

    // Sends commands (ending with the one that prints end_line as a line of
    // its own, on either stream); the result holds what the tool wrote
    // before that line. Diagnostics are parsed as for a run.
    IPC_TOOL_RESULT request(const std::string& commands, const std::string& end_line, double time_limit_seconds);
    // Looks at what the tool does while a request waits for it (called
    // every IPC_WATCH_INTERVAL or so): a text that is not empty stops the
    // request there, the tool is killed and the text is the result's
    // stopped_by.
    using WATCH = std::function<std::string()>;
    // A request in two halves, so that the tool works while the caller goes
    // on: send writes the commands (starting the tool when it is not
    // running; false, with the reason in *r, when it cannot), receive reads
    // what they wrote up to the end line, as request does. Several requests
    // may be sent before they are received, each receive reading one.
    bool send(const std::string& commands, IPC_TOOL_RESULT* r);
    IPC_TOOL_RESULT receive(const std::string& end_line, double time_limit_seconds, const WATCH& watch = {});
    bool running() const { return m_pid > 0 && !m_ending; }
    // The running tool's process id (-1 when none runs).
    int pid() const { return running() ? m_pid : -1; }
    // Starts the tool ahead of the first request (nothing when it runs), so
    // that it starts up while the caller does other work.
    void prestart();
    // Number of times the tool was started.
    int starts() const { return m_starts; }
    // Whether the tool running is the one started ahead
    // (ipc_tool_offer_started) that this session took over: it holds what
    // was sent to it before.
    bool started_ahead() const { return running() && m_started_ahead; }
    // Ends the tool (killed: what it holds between requests goes anyway).
    void stop();
    // Ends the tool without waiting for it (killed), so that its end
    // overlaps what the caller does next; the next request (which starts it
    // again) or stop waits for it.
    void end_soon();
    // Ends the tool without waiting for it (killed) and lets go of it: the
    // session no longer runs it (the next request starts it again), and
    // its end is waited for by ipc_tool_wait_for_ended, or at the end of
    // the process. For a session about to go, whose owner should not wait
    // for the tool's end (a large heap takes the system a few
    // milliseconds to take back).
    void end_and_let_go();

private:
    bool start(IPC_RESULT* failure);
    void reap(IPC_RESULT* r, bool killed);
    // After the tool's end (or its handing over to ended_tools): no tool
    // runs and its streams are closed.
    void forget();

    IPC_TOOL m_tool;
    std::vector<std::string> m_args;
    int m_pid = -1;
    int m_in = -1, m_out = -1, m_err = -1;
    int m_starts = 0;
    bool m_started_ahead = false;
    bool m_ending = false;  // killed, not waited for yet
    // Output read past the end line of a request: the start of the next
    // one's (a caller may send a request before it receives the one before).
    std::string m_left[2];
};
