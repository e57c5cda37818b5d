// Report panels of the design-model elaboration: per user module of the
// design, its parameter settings, its source assignments and its ignored
// source assignments, each with a footer listing every instance path of
// the module.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "stage/vesk_rtl_stage_impl.h"

class BASEX_ELAB_INFO_CORE;
class DDM_DB;
class DDM_MODULE;
class RDB_FOLDER_OBJECT;

// One row of a source-assignment or ignored-assignment panel.
struct VESK_ASSIGNMENT_REPORT_ROW {
    std::string to = "-";
    std::string from = "-";
    std::string name = "-";
    std::string value = "-";
    std::string location;
    int code = 0;  // reason of an ignored assignment (rows read from module properties)
};
using VESK_SOURCE_ASSIGNMENT_MAP = std::unordered_map<const DDM_MODULE*, std::vector<VESK_ASSIGNMENT_REPORT_ROW>>;

// Writes the panels of every user module of the stage's design model.
void vesk_create_parameter_and_source_assignment_reports(VESK_RTL_STAGE::IMPL& impl, bool elaboration_ok);

// A hierarchy path of module ("" when it is reported through no instance):
// the last complete path in instance order; every complete path is added
// to footer as one line ("<top>" for the top module itself).
std::string vesk_get_ddm_instance_path(const DDM_MODULE* module, const std::string& path, bool encrypted_above,
                                       unsigned depth, std::string& footer);
// The source assignments the design model's elaboration made (I/O settings
// of I/O buffers), one row per assignment under the module that holds its
// instance.
void vesk_collect_ddm_source_assignments(const DDM_DB* db, VESK_SOURCE_ASSIGNMENT_MAP& rows);
// The records of a module property: each ends with the record separator,
// each field of a record with the field separator; fields name, value, to,
// location and an optional decimal reason code.
std::vector<VESK_ASSIGNMENT_REPORT_ROW> vesk_parse_ddm_assignment_property(const std::string& text,
                                                                         const std::string& record_separator,
                                                                         const std::string& field_separator);
std::string vesk_get_module_string_property(const DDM_MODULE* module, const std::string& name,
                                            const std::string& default_value);
// Keeps the settings the module's HDL source gives as attributes (what its
// front end collected) in the module's two assignment properties, one
// record per setting as the gate netlist's panels show it: assignments and
// settings only the front end knows under "GTN:APP:vrfx_attribute", the
// ignored ones with their reason under "GTN:APP:invalid_src_assignment". A
// separator inside a text is written as the character it stands for.
void vesk_set_ddm_source_attribute_properties(DDM_MODULE* module, const BASEX_ELAB_INFO_CORE& settings);

void vesk_create_ddm_parameter_report(bool is_top, const DDM_MODULE* module, const std::string& footer,
                                      const std::string& path, RDB_FOLDER_OBJECT* folder);
void vesk_create_ddm_source_assignment_report(bool is_top, const DDM_MODULE* module,
                                              VESK_SOURCE_ASSIGNMENT_MAP& rows, const std::string& footer,
                                              const std::string& path, RDB_FOLDER_OBJECT* folder);
void vesk_create_ddm_ignored_assignment_report(bool is_top, const DDM_MODULE* module, const std::string& footer,
                                               const std::string& path, RDB_FOLDER_OBJECT* folder);
