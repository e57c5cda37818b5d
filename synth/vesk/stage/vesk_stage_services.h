// What the stage asks of the subsystems above it. The stage is the bottom
// layer of the driver and includes none of them: each subsystem fills its
// entries of this table when the library is loaded (a registration beside
// the code it registers), and the stage calls through the table. An entry
// still empty when the stage needs it is a broken build and an internal
// error.
#pragma once

#include <memory>
#include <string>

#include "dev/dev.h"
#include "vesk_rtl_stage.h"

class BASEX_STRING_TABLE;
class CDB_SGATE_HIERARCHY;
class CMP_FACADE;
class TARN_DESIGN;
class VESK_DESIGN_RULE_HELPER;
class VESK_NAME_PROCESSOR;
class VESK_NETLIST_DUMPER;
class VESK_WYSIWYG_MAPPER;

struct VESK_STAGE_SERVICES {
    // asgn/: the name processor of a new stage.
    std::shared_ptr<VESK_NAME_PROCESSOR> (*create_name_processor)(VESK_RTL_STAGE* stage);
    // report/: the netlist dumper of a new stage (it attaches itself as an agent).
    std::shared_ptr<VESK_NETLIST_DUMPER> (*create_netlist_dumper)(VESK_RTL_STAGE* stage);
    // analysis/: the design-rule helper of the stage's design.
    std::shared_ptr<VESK_DESIGN_RULE_HELPER> (*create_design_rule_helper)(TARN_DESIGN* design);
    // analysis/: destroys the stage's HDL analyzer, forgetting the analyzed files.
    void (*destroy_vrfx_analyzer)(VESK_RTL_STAGE::IMPL& impl);
    // analysis/: records the database-file partitions of a new design and
    // registers their files as source files.
    void (*add_lomb_file_partition_source_files)(VESK_RTL_STAGE::IMPL& impl);
    // map/: the WYSIWYG mapper of the family, working in the directory.
    std::shared_ptr<VESK_WYSIWYG_MAPPER> (*create_wysiwyg_mapper)(DEV_FAMILY_ENUM family, const std::string& directory,
                                                                  BASEX_STRING_TABLE* strings);
    // presyn/: the regression-test assignment dump of a parallel helper, made
    // before it optimises a piece at the stage ("RTL" or "MLS").
    void (*dump_parallel_assignments_for_regtests)(CDB_SGATE_HIERARCHY* hierarchy, const std::string& stage,
                                                   CMP_FACADE* facade);
};

// The process-wide table, filled while the library loads (never destroyed,
// so a stage deleted late at exit still finds it).
VESK_STAGE_SERVICES& vesk_stage_services();

// The internal error of an entry that no subsystem registered.
[[noreturn]] void vesk_missing_stage_service(const char* name);

// An entry of the table, checked.
template <typename F>
F vesk_stage_service(F VESK_STAGE_SERVICES::*entry, const char* name) {
    F function = vesk_stage_services().*entry;
    if (function == nullptr) vesk_missing_stage_service(name);
    return function;
}

// The checked entry of that name: VESK_STAGE_SERVICE(create_name_processor)(stage).
#define VESK_STAGE_SERVICE(entry) vesk_stage_service(&VESK_STAGE_SERVICES::entry, #entry)
