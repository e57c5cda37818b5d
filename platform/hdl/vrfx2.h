// HDL parser library: analysis of Verilog, SystemVerilog and VHDL files.
//
// Verilog and SystemVerilog files are parsed by the yosys program
// ("read_verilog -defer": parsed, not elaborated), VHDL files by ghdl
// ("ghdl -a"). Both run from argument vectors, never through a shell. File
// names reach yosys inside a script file as quoted arguments; a name that
// cannot be quoted there (it holds '"' or a line break) is refused with an
// error naming the file. Syntax errors come back as messages at their file
// and line. After the files are read, yosys elaborates every module alone
// with its default parameters, so that an undeclared name is an error here
// exactly where the elaboration makes it one. Each design unit found
// (modules, interfaces, programs, primitives and packages; VHDL entities,
// packages and configurations) becomes an entity of the hierarchy database
// held for the stage to register, and is put on the request's unit list.
//
// A missing program is an error that names the Debian package to install.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "basex/basex.h"
#include "hdb/hdb.h"

class HDB_NAMESPACE;
class IPC_TOOL_RUNNER;

// An analyzed HDL design unit; its kind is the design-unit type (1 VHDL, 4 Verilog).
class VRFX_ENTITY : public HDB_ENTITY {
public:
    VRFX_ENTITY(std::string name, std::string library, int unit_type, std::string keyword)
        : HDB_ENTITY(std::move(name), std::move(library), unit_type != BASEX_DESIGN_UNIT_VHDL),
          m_unit_type(unit_type), m_keyword(std::move(keyword)) {}
    int get_kind() const override { return m_unit_type; }
    // "module", "interface", "package", "entity", ...
    const std::string& get_keyword() const { return m_keyword; }

private:
    int m_unit_type;
    std::string m_keyword;
};

namespace new_vrfx {

class VRFX2_ANALYZER : public BASEX_ANALYZER {
public:
    explicit VRFX2_ANALYZER(bool quick_elab_tile_ip = false);
    ~VRFX2_ANALYZER() override;
    VRFX2_ANALYZER(const VRFX2_ANALYZER&) = delete;
    VRFX2_ANALYZER& operator=(const VRFX2_ANALYZER&) = delete;

    // Analyzes the request's file alone, into the top namespace of the
    // elaboration base library.
    bool analyze(BASEX_ANALYZE_INFO* info) override;
    BASEX_ANALYZER* clone(MEM_SEGMENT* segment) override;

    void set_linter_mode(bool on) { m_lint = on; }
    bool get_linter_mode() const { return m_lint; }
    bool get_quick_elab_tile_ip() const { return m_quick_elab_tile_ip; }

    // Analyzes the files (Verilog/SystemVerilog in one yosys run, VHDL
    // file by file); a failing file does not stop the others. Fills the
    // request's unit list and macro-usage map. True when every file parsed.
    bool auto_discover_and_analyze_files(BASEX_ANALYZE_INFO* info, HDB_NAMESPACE* top_ns,
                                         const std::vector<BASEX_SRC_FILE*>& files, const char* top_unit);

    // Forgets the parse data of every analyzer (the VHDL work libraries).
    static void delete_all_vrfx_static_data();

    // Registration of modules found outside analysis: the first text names
    // a Verilog netlist file, the second its library; its modules are
    // analyzed and entered into ns (replacing units of the same name and
    // library), and count as read by the netlist reader.
    void vrfx2_register_netlist_to_hdb(HDB_NAMESPACE* ns, const std::string& file, const std::string& library);

    // Number of tool runs made by this analyzer (tests and benchmarks): runs
    // of their own and readings of files in the run's shared yosys process;
    // and of auto_discover_and_analyze_files calls with files.
    int get_tool_runs() const;
    int get_analysis_calls() const { return m_analysis_calls; }
    // Whether VHDL sources were handed to this analyzer, so that the table
    // of VHDL conditional-analysis variables concerns the design.
    bool may_use_vhdl_cond_analysis() const { return m_vhdl_analyzed; }

private:
    bool analyze_verilog(BASEX_ANALYZE_INFO* info, const std::vector<BASEX_SRC_FILE*>& files);
    bool analyze_vhdl(BASEX_ANALYZE_INFO* info, BASEX_SRC_FILE* file);
    std::string work_dir();

    bool m_quick_elab_tile_ip;
    bool m_lint = false;
    int m_analysis_calls = 0;
    // Runs yosys and ghdl; its scratch folder holds the ghdl libraries and
    // yosys scripts of this analyzer.
    std::unique_ptr<IPC_TOOL_RUNNER> m_runner;
    int m_shared_readings = 0;
    bool m_vhdl_analyzed = false;
};

}  // namespace new_vrfx

// Whether the unit of that name and library was entered by the netlist
// registration (VRFX2_ANALYZER::vrfx2_register_netlist_to_hdb) and not
// analyzed from the sources since; the analyzers' static data forgets them.
// No other reading counts: there is no separate fast netlist reader here.
bool vrfx2_is_from_netlist_reader(const std::string& name, const std::string& library);

// The design-model cache of the parser (design-interface mode); nothing is
// cached on this platform.
void vrfx_ddm_clear_cache();

// VHDL conditional-analysis variables: the standard identifiers of the
// analyzer and the project's own definitions. Both are empty here: ghdl
// analyses VHDL-2008, which has no conditional analysis, and the project
// cannot define any. Set before analysis, read by the reporter.
void vrfx2_set_vhdl_cond_analysis_variables(HDB_NAMESPACE* top_ns);
std::pair<std::map<std::string, std::string>, std::map<std::string, std::string>>
vrfx2_get_vhdl_cond_analysis_variables();
