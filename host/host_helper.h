// The command line torvane_syn gets as a parallel-synthesis helper process:
//   torvane_syn --ipc_mode --disable_all_banners --parallel_synthesis --parallel=1
//     --parallel_stage=S --process_id=N --partition=P --dl_named_pipe=D
//     --ul_named_pipe=U [-r] PROJECT -c REVISION
// Every value is one word of the argument vector, taken as it stands.
#pragma once

#include <string>

struct HOST_HELPER_OPTIONS {
    std::string stage;
    int process_id = -1;
    std::string partition;
    std::string down_link;
    std::string up_link;
    bool regression = false;
    std::string project;
    std::string revision;
};

// Whether the command line is a helper's (it holds --parallel_synthesis).
bool host_is_helper_command_line(int argc, char** argv);
// Reads a helper's command line; false with the problem when it is not one.
bool host_parse_helper_command_line(int argc, char** argv, HOST_HELPER_OPTIONS& options, std::string* problem);
// The Tcl command that does the helper's work, every value quoted as one word.
std::string host_helper_script(const HOST_HELPER_OPTIONS& options, std::string (*quote)(const std::string&));

// In regression-test mode, when the harness names a results file (see
// tst_get_rout_filename), the values the helper's work handed back go to a
// file of the helper's own: that name followed by "." and the suffix
// "<stage>_<process id>", so that helpers running at once never share one.
// The path of that file; empty when there is none to write.
std::string host_helper_regtest_values_file(const HOST_HELPER_OPTIONS& options);
// Writes the handed-back values there (nothing when none was handed back);
// false with the problem when the file cannot be written.
bool host_helper_write_regtest_values(const HOST_HELPER_OPTIONS& options, std::string* problem);
