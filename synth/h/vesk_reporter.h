// Report classes of synth_vesk: the reporter that builds the synthesis
// report tables of one stage, the report factory (a stage agent whose
// subclasses make one report object and print it as text or HTML) and the
// report manager interface that the host implements.
#pragma once

#include <string>
#include <vector>

#include "rusk/rusk_hash.h"
#include "rusk/rusk_outcome.h"
#include "vesk_export.h"
#include "vesk_rtl_stage.h"

class RDB_REPORT;
class RDB_FOLDER_OBJECT;
class RDB_OBJECT;
class RDB_TABLE_OBJECT;
class DCL_ERROR;
class CMP_FACADE;
struct VESK_SYNTHESIZED_AWAY_MODULE_INFO;
namespace std {
class brennic_ofstream;
}

class VESK_EXPORT VESK_REPORTER {
public:
    explicit VESK_REPORTER(VESK_RTL_STAGE* stage);
    // The report database objects it points to are not its own.
    virtual ~VESK_REPORTER();
    VESK_REPORTER(const VESK_REPORTER&) = delete;
    VESK_REPORTER& operator=(const VESK_REPORTER&) = delete;

    void change_report(RDB_REPORT* report) { m_report = report; }
    void change_folder(RDB_FOLDER_OBJECT* folder) { m_folder = folder; }
    void change_object(RDB_OBJECT* object) { m_object = object; }
    void change_stage(VESK_RTL_STAGE* stage) { m_stage = stage; }
    const std::vector<std::string>& get_available_reports() const { return m_available_reports; }
    // The current object's table view; null without a current object.
    RDB_TABLE_OBJECT* get_current_table();

    RDB_REPORT* get_current_report() const { return m_report; }
    RDB_FOLDER_OBJECT* get_current_folder() const { return m_folder; }
    RDB_OBJECT* get_current_object() const { return m_object; }
    VESK_RTL_STAGE* get_stage() const { return m_stage; }

    // A new reporter for the stage, owned by the caller.
    static VESK_REPORTER* create(VESK_RTL_STAGE* stage);

    // Report options: option name to value.
    using OPTIONS = RUSK_HASH<std::string, std::string>;
    using FLOW_REPORT_RESULT = BOOST_OUTCOME_V2_NAMESPACE::result<void, DCL_ERROR, RUSK::OUTCOME_IE_POLICY>;

    // Runs the report of that name (exact match: letter case counts, nothing
    // is trimmed). Only the table-filling reports ("Check Connections",
    // "Report Parameters", "Report Assignments") give their own result; the
    // reports that print bundles and panels, and an unknown name, give false.
    bool run(const std::string& report_name, const OPTIONS& options);
    // Whether the partition being compiled is the design's top partition.
    bool is_top_level_partition();

    // Report bundles, printed with the stage's flow-success flag.
    void vesk_create_all_synthesis_reports(const OPTIONS& options);
    void vesk_create_precompile_partition_synthesis_reports(const OPTIONS& options);
    void vesk_create_analysis_and_elaboration_reports(const OPTIONS& options);
    void vesk_create_final_synthesis_reports(const OPTIONS& options);
    void vesk_create_quick_elaboration_reports(const OPTIONS& options);
    void vesk_create_pcc_synthesis_report(const OPTIONS& options);
    // The synthesis flow report; an error of the compiler utility library
    // comes back in the result.
    FLOW_REPORT_RESULT vesk_update_and_print_torvane_syn_flow_report(const OPTIONS& options);

    // Table-filling reports: they fill the current table (change_object).
    bool check_connections(const OPTIONS& options);
    bool report_parameters(const OPTIONS& options);
    bool report_source_assignments(const OPTIONS& options);
    // Registers with explicit power-up values of partial-reconfiguration partitions.
    void vesk_create_pr_initial_conditions_report(const OPTIONS& options);
    // The table "Hierarchies Optimized Away During Sweep" of the synthesis
    // folder from the quick sweep's records; once the table is filled the
    // records are used up (the vector is left empty).
    void vesk_create_synthesized_away_modules_report(CMP_FACADE* facade,
                                                     std::vector<VESK_SYNTHESIZED_AWAY_MODULE_INFO>& records);
    // The current partition's resource usage (atoms of its stored netlist)
    // and the registers removed during its synthesis, with the reasons.
    void vesk_create_resource_usage_panel();
    void vesk_create_removed_registers_panel();
    // LUTs, registers and RAM of each instance of the design, the instances
    // below it included.
    void vesk_create_resource_usage_by_instance_panel();

protected:
    void add_report(const std::string& name) { m_available_reports.push_back(name); }

private:
    RDB_REPORT* m_report = nullptr;
    RDB_FOLDER_OBJECT* m_folder = nullptr;
    RDB_OBJECT* m_object = nullptr;
    VESK_RTL_STAGE* m_stage;
    std::vector<std::string> m_available_reports;
};

class VESK_REPORT_MANAGER;

// Base of the report kinds that the host prints. Subclasses make the
// report object; this class prints it.
class VESK_EXPORT VESK_REPORT_FACTORY : public VESK_RTL_STAGE::AGENT {
public:
    explicit VESK_REPORT_FACTORY(VESK_RTL_STAGE* stage);
    ~VESK_REPORT_FACTORY() override;

    // A new report object owned by the caller, or null.
    virtual RDB_OBJECT* create_report_object() = 0;
    // The report as plain text, then a line break (the line break also
    // without a report object).
    virtual void output_ascii(std::brennic_ofstream& stream);
    // The report as HTML under a heading with its name (no heading for
    // objects of kind 1); nothing without a report object.
    virtual void output_html(std::brennic_ofstream& stream);
    virtual void report_to_file(VESK_REPORT_MANAGER* manager);
    virtual void report_to_panel(VESK_REPORT_MANAGER* manager);
    virtual void report_to_stdout(VESK_REPORT_MANAGER* manager);
};

// Implemented by the host.
class VESK_EXPORT VESK_REPORT_MANAGER {
public:
    VESK_REPORT_MANAGER() = default;
    VESK_REPORT_MANAGER(const VESK_REPORT_MANAGER&) = default;
    VESK_REPORT_MANAGER& operator=(const VESK_REPORT_MANAGER&) { return *this; }
    virtual ~VESK_REPORT_MANAGER();

    // The host's report; null when there is none.
    virtual RDB_REPORT* get_report() = 0;
    // Not used by synth_vesk.
    virtual void reserved_operation_2() = 0;
    // A report command filled a new panel table.
    virtual void table_created(RDB_TABLE_OBJECT* table) = 0;
    // Writes the host's report in the forms asked for.
    virtual bool write_report(bool lomb, bool ascii, bool xml, bool flag) = 0;
    // 1 quick elaboration, 2 lint.
    virtual void set_report_mode(int mode) = 0;
};
