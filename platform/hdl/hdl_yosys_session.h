// The one yosys process of a run, shared by analysis and elaboration: it
// starts once, and the elaboration goes on from the design the analysis
// read (and, for the expected top, already elaborated) instead of reading
// every file again.
//
// A script runs as one request; its whole log comes back as the result's
// standard error, with the diagnostics parsed from it, and the result fails
// when the log holds an error. The analysis records what the session holds
// after it: the files it read (with their sizes and times, so that a
// changed file is noticed), and the top it elaborated, with the diagnostics
// of that elaboration, which the elaboration of the same top repeats as its
// own. The top is the process's current design, as a run of its own would
// have it (yosys numbers the objects it makes from one counter for the
// whole process, and a saved copy loses some source places), so it serves
// one elaboration: any later request forgets it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ipc/ipc_tool.h"


// Whether runs use the shared process (on unless "hdl_shared_yosys" is off).
bool hdl_yosys_session_enabled();

// Runs a yosys script (commands, one a line) in the shared process.
IPC_TOOL_RESULT hdl_yosys_session_run(const std::string& script, double time_limit_seconds);

// A request that writes a file: the script, then "WRITE PATH". When a
// request with the same script and writer (and a file of the same kind) was
// sent ahead, its result is taken (waited for, its file moved to path)
// instead of running it again; when another one was, the design is no
// longer what the request expects: it is not run (not started, the caller
// runs yosys on its own).
IPC_TOOL_RESULT hdl_yosys_session_run_writing(const std::string& script, const std::string& write,
                                              const std::string& path, double time_limit_seconds);
// Sends such a request while the process runs, without waiting for it, so
// that yosys works while the caller goes on (its file ends in extension,
// ".il" or ".json"). The request that takes it reads its result; any other
// request drops it first (waiting for it a moment, or ending the process),
// and so does the end of the process.
void hdl_yosys_session_send_ahead(const std::string& script, const std::string& write, const std::string& extension);

// The file the request sent ahead writes, when it runs script and write
// and is not taken yet ("" otherwise): its reader may follow it as yosys
// writes it.
std::string hdl_yosys_session_ahead_file(const std::string& script, const std::string& write);

// Number of times the shared process was started in this run.
int hdl_yosys_session_starts();

// Whether no request has run in the shared process yet: what it does first
// comes out as from a run of its own (the same object numbers).
bool hdl_yosys_session_unused();
// Runs the script when the process is unused (false in *ran otherwise).
IPC_TOOL_RESULT hdl_yosys_session_run_first(const std::string& script, double time_limit_seconds, bool* ran);
// Starts the process ahead of its first request, so that it starts while
// other work goes on; nothing when it runs or ran already.
void hdl_yosys_session_prestart();

// Whether the shared process runs in folder dir (or runs not at all: the
// next request starts it in this process's folder).
bool hdl_yosys_session_runs_in(const std::string& dir);
// Ends the process without waiting for it, once what it holds serves no
// later request (an elaboration took the design the analysis left): its
// end, which takes a while on a large design, overlaps the caller's next
// work. A later request starts it again.
void hdl_yosys_session_end_soon();
// Ends the process and waits for it, once the run needs yosys no more, so
// that what it used counts among the run's finished children (a process
// ended soon is only waited for here or at exit).
void hdl_yosys_session_stop();

struct HDL_SESSION_DESIGN {
    std::vector<std::string> files;       // full paths, in the order read
    std::string top;                      // the current design, "" when none
    std::vector<IPC_DIAGNOSTIC> top_diagnostics;
};

// Records what the last analysis left in the session, with a digest of each
// file's text: `texts` as the analysis read them (one per file), or without
// them the files as they are now. A file's time would not show every change:
// a rewrite within the filesystem's time step, or a copy that keeps the
// times, leaves it as it was. Forget drops the design.
void hdl_yosys_session_record(const HDL_SESSION_DESIGN& design, const std::vector<std::string_view>& texts = {});
void hdl_yosys_session_forget();
// The recorded design when it was read from exactly these files, none of
// them changed since; null otherwise.
const HDL_SESSION_DESIGN* hdl_yosys_session_design_for(const std::vector<std::string>& files);
