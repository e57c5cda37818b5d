// The ghdl libraries the analysis leaves in its work folders: an
// elaboration of exactly the files one folder holds goes on from it instead
// of analysing them again. A folder is noted file by file as the analysis
// goes; a failed analysis there, or its removal, forgets it.
//
// The analysis may also start the conversion of the project's top
// (`ghdl --synth --out=verilog`) beside itself: given the files, ghdl reads
// them on its own and needs not wait for the library, and what it writes
// is what a conversion from the finished library writes when the folder
// held nothing before. The elaboration of that top takes it instead of
// running ghdl after the analysis.
#pragma once

#include <string>
#include <vector>

#include "ipc/ipc_tool.h"

struct HDL_ELAB_VHDL_SOURCE;

// ghdl's arguments for a command on a folder's libraries (after the
// program name): the language options every run shares, the folder to
// write and search libraries in, and the work library.
std::vector<std::string> hdl_ghdl_arguments(const std::string& command, const std::string& folder,
                                            const std::string& library);

// Notes a file analysed (with success) into a library of a folder.
void hdl_ghdl_library_analyzed(const std::string& folder, const std::string& file, const std::string& library);
// Forgets what a folder holds ("" forgets every folder), with the
// conversion started there (one still under way is left to end on its own,
// not waited for; so is one no elaboration takes when the process ends).
void hdl_ghdl_library_forget(const std::string& folder);
// The folder holding exactly these files, analysed in this order into
// these libraries ("" standing for work), none of them changed since; ""
// when there is none.
std::string hdl_ghdl_library_folder_for(const std::vector<HDL_ELAB_VHDL_SOURCE>& sources);

// Starts converting entity `top` of these files (full paths, as the
// analysis gives them to ghdl) on a thread of its own, for the folder
// they are about to be analysed into. Nothing when ghdl cannot take them
// in one run: the folder holds a library already, the files are not all
// of one library or lack a VHDL file extension. Whether the top is one of
// their entities is the caller's guess; a wrong one costs a failed run.
void hdl_ghdl_library_start_top_conversion(const std::string& folder, const std::vector<HDL_ELAB_VHDL_SOURCE>& files,
                                           const std::string& top, double time_limit_seconds);
// The conversion started for the folder, when it converts this entity
// (lowercase) of this library from exactly the files the folder holds,
// none changed since it started, and came to its end within the time limit
// without a word on standard error: its run, once; false otherwise (the
// caller converts on its own, and reports what ghdl says then).
bool hdl_ghdl_library_take_top_conversion(const std::string& folder, const std::string& entity,
                                          const std::string& library, double time_limit_seconds, IPC_TOOL_RESULT* run);
