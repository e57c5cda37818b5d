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
