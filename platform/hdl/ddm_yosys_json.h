// Loading a design into the design data model through yosys: the Verilog
// sources are elaborated by the yosys program (run as a child process) into
// its JSON netlist, which becomes one design-model module per elaborated
// module. Word-level operators become "OPER" cells, bitwise logic "COMB"
// cells, multiplexers "MUX21", registers "DFFE", latches "LATCH"; a memory
// becomes "SYNC_RAM" cells where the gate netlist makes RAM nodes (one
// write port at a clock, byte ports joined, or none: a cell per read port;
// two, each read where it writes: one cell of two writing ports; initial
// contents and a first address other than 0 as the instance's "init" and
// "first_address" parameters), else registers (yosys makes those of
// memories never read or written without a clock first,
// hdl_elab_model_memory_passes).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ddm/ddm.h"

class BASEX_ELAB_INFO_CORE;
// The settings written as attributes in the source of each module a load
// made (hdl_collect_module_source_attributes), for the modules that have any.
using DDM_MODULE_SOURCE_ATTRIBUTES = std::vector<std::pair<DDM_MODULE*, BASEX_ELAB_INFO_CORE>>;

// Whether a cell no source declares is a device cell (port ""), and the
// direction of its port (0 input, 1 output, 2 bidirectional).
using DDM_YOSYS_DEVICE_CELL_PORT = std::function<bool(const std::string& cell, const std::string& port, int* direction)>;

struct DDM_YOSYS_OPTIONS {
    std::string top;                 // top module (required)
    double time_limit_seconds = 600; // for the yosys run
    bool rams = true;                // memories as "SYNC_RAM" cells where they fit
    // Given: an instance of a device cell no source declares becomes an
    // instance of a black box of the cell (its parameters kept, as for a
    // declared one) instead of an undefined module's.
    DDM_YOSYS_DEVICE_CELL_PORT device_cell_port;
    // Values of the top's parameters (name, Verilog constant), as an
    // elaboration request gives them (hdl_elab_script).
    std::vector<std::pair<std::string, std::string>> parameters;
};

// Runs yosys on the sources and writes its JSON netlist to json_path,
// cleaned up and checked by yosys itself (for readers other than the
// loaders below, which do that work on the netlist they read).
// False with a message in *error when yosys is missing (naming the package
// to install), the top name is not a plain identifier, or yosys fails (its
// error text is passed on).
bool ddm_yosys_write_json(const std::vector<std::string>& sources, const DDM_YOSYS_OPTIONS& options,
                          const std::string& json_path, std::string* error);

// Builds a design-model database from yosys JSON text. The top module is the
// one marked "top" (or named top_hint). Null with *error for malformed input
// or a cell kind the loader does not take.
std::unique_ptr<DDM_DB> ddm_load_yosys_json_text(std::string_view json_text, const std::string& top_hint,
                                                 std::string* error);
std::unique_ptr<DDM_DB> ddm_load_yosys_json_file(const std::string& path, const std::string& top_hint,
                                                 std::string* error);

// Sources to database in one step (yosys, then the loader, which removes
// what nothing uses and fails on the problems yosys' check reports, among
// them a used bit nothing drives; ddm_yosys_clean.h); an instance of a
// module no source defines, or one connecting a port its module lacks,
// fails as yosys' checked hierarchy fails it. The netlist goes to a
// scratch folder that is removed afterwards.
std::unique_ptr<DDM_DB> ddm_load_verilog(const std::vector<std::string>& sources, const DDM_YOSYS_OPTIONS& options,
                                         std::string* error);

// The design-model elaboration of one entity into the design's database:
// yosys elaborates options.top from the sources and every module of its
// netlist that db does not hold yet joins db (a module already there stays
// as it is and is instantiated). An instance of a module that no source
// defines becomes an instance of a black-box module of that name
// (gtn_get_is_blackbox) with the ports the instance connects, so that the
// caller can report it (yosys's hierarchy is then left open); one
// connecting a port its module lacks is an error. Undriven bits
// load, for the caller to report; conflicting drivers and logic loops fail. new_modules gets the modules made, in netlist order
// with black boxes after the module that first instantiates them. False
// with *error as ddm_load_verilog fails.
// fill: a black-box module of db standing for options.top (named so, or
// one of its copies under a name of its own), which takes the netlist's top
// module in place (its instances stay; its ports get the
// netlist's directions and a port the definition lacks, or one of another
// width, is an error); it is listed in new_modules.
// attributes: given, it gets the settings of the modules made.
bool ddm_load_verilog_into(const std::vector<std::string>& sources, const DDM_YOSYS_OPTIONS& options, DDM_DB& db,
                           std::vector<DDM_MODULE*>* new_modules, std::string* error, DDM_MODULE* fill = nullptr,
                           DDM_MODULE_SOURCE_ATTRIBUTES* attributes = nullptr);

// The same for an elaboration request, whose VHDL sources (if any) ghdl
// turns into Verilog first (hdl_elaborate_vhdl_write_json); the top keeps
// its name as the request gives it.
struct HDL_ELAB_REQUEST;
bool ddm_load_hdl_into(const HDL_ELAB_REQUEST& request, DDM_DB& db, std::vector<DDM_MODULE*>* new_modules,
                       std::string* error, DDM_MODULE* fill = nullptr,
                       DDM_MODULE_SOURCE_ATTRIBUTES* attributes = nullptr);

// Sends the design-model elaboration of top ahead in the run's shared yosys
// process, which holds the hierarchy an analysis just made of it
// (hdl_elaborate_send_ahead), so that yosys works while the analysis
// finishes; ddm_load_verilog_into takes its result, which comes as RTLIL
// when rtlil (no source may hold a z constant), else as JSON.
void ddm_yosys_send_ahead(const std::string& top, bool rtlil);
