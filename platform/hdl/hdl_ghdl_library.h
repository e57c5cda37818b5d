// The ghdl libraries the analysis leaves in its work folders: an
// elaboration of exactly the files one folder holds goes on from it instead
// of analysing them again. A folder is noted file by file as the analysis
// goes; a failed analysis there, or its removal, forgets it.
#pragma once

#include <string>
#include <vector>

struct HDL_ELAB_VHDL_SOURCE;

// Notes a file analysed (with success) into a library of a folder.
void hdl_ghdl_library_analyzed(const std::string& folder, const std::string& file, const std::string& library);
// Forgets what a folder holds ("" forgets every folder).
void hdl_ghdl_library_forget(const std::string& folder);
// The folder holding exactly these files, analysed in this order into
// these libraries ("" standing for work), none of them changed since; ""
// when there is none.
std::string hdl_ghdl_library_folder_for(const std::vector<HDL_ELAB_VHDL_SOURCE>& sources);
