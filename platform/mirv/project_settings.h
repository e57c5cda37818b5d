// The project settings file of the synthesis host: "<project dir>/torvane.settings".
//
// One setting per line, "key = value"; blank lines and lines starting with
// '#' are ignored, and so is the rest of a line from a '#' that follows a
// blank (a comment after a value); keys are case-insensitive; values are
// trimmed.
//   family    = Fenwyr                 device family (user or debug name)
//   device    = FW100-C8               device part (optional; must be of the family)
//   top       = top                    top-level entity
//   source    = rtl/top.v              source file, relative to the project folder
//   source    = rtl/pkg.vhd : mylib    ... optionally with its library
//   partition = core : |top|u_core     partition name and instance path
//   parameter = WIDTH : 8              RTL parameter of the top entity
//   assign    = PRESERVE_REGISTER : |top|q_reg : ON
//                                      instance assignment: variable user name,
//                                      target path (empty = project-wide), value
//   entity_assign = ram : work : PRESERVE_REGISTER : mem* : ON
//                                      entity assignment: entity, library (may be
//                                      empty), variable user name, target below the
//                                      entity (may be empty, may hold * or ?), value
//   default_parameter = DEPTH : 16     default parameter of the design
//   rtl_parameter = |top|u_core : WIDTH=8
//                                      RTL_PARAMETER of a partition: its instance
//                                      path and "name=value" (checked on import)
//   netlist   = out/top.v              file of the atom netlist the default flow
//                                      writes, relative to the project folder
// Every setting becomes an assignment in the global section of the
// framework's global namespace: family 402, device 403, top 408, source 410
// (library as argument 10), partition 1922 (target = path, value = name),
// parameter 1923 (parameter assignment), assign = the named variable;
// entity_assign carries the entity name and section kind 13, default_parameter
// is variable 400 with section kind 11, rtl_parameter variable 1923 with the
// path as target (vesk_asgn_place_project_assignments sorts them into the
// sections of the flat namespace). The netlist file is no assignment: it goes
// to *netlist_file (the framework's, when the project is opened).
// A file that is missing or has a bad line, and a source file that does not
// exist, are errors naming the file and line; nothing of a bad file is
// applied.
#pragma once

#include <string>

class HDB_NAMESPACE;

inline constexpr const char* MIRV_PROJECT_SETTINGS_FILE = "torvane.settings";
// In the design database folder: the lock of the run that has the project open.
inline constexpr const char* MIRV_PROJECT_LOCK_FILE = "torvane.lock";

// Reads "<dir>/torvane.settings" into the global namespace of the framework
// (replacing what an earlier project set), opens the project's design
// database folder (<dir>/tv_db) and applies family and device to the facade.
// The process then holds the project's lock until it ends or opens another
// project; false, naming the other run's process, while another holds it.
bool mirv_open_project(const std::string& dir, std::string* error);

// Parses settings text into ns's global section; file names the text in errors.
bool mirv_read_project_settings(const std::string& text, const std::string& file, const std::string& dir,
                                HDB_NAMESPACE* ns, std::string* error, std::string* netlist_file = nullptr);

// Adds one source file to ns's global section as it stands (any character
// may be in its name), relative to dir unless absolute; origin names where
// it came from.
void mirv_add_source_file(HDB_NAMESPACE* ns, const std::string& file, const std::string& dir,
                          const std::string& origin);

// Whether every source-file setting of ns's global section names a file
// that exists; false with an error naming the first that does not and where
// it was set ("torvane.settings:3", "command line").
bool mirv_check_source_files_exist(HDB_NAMESPACE* ns, std::string* error);

// Makes every source-file setting of ns's global section a source file of ns
// (with its library), so analysis finds the project's sources there.
void mirv_register_source_files(HDB_NAMESPACE* ns);
