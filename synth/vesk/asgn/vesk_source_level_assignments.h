// Source-level assignments: the assignments HDL sources carry (synthesis
// attributes, embedded constraint statements), as records the front end
// collects per elaborated entity, turned into hierarchy-database
// assignments with options on their targets; per-bit assignments of a bus
// that cover every bit with one value merged into one group assignment;
// embedded SDC statements expanded for the instance; memory-initialisation
// files copied to the flat namespace.
#pragma once

#include <functional>
#include <list>
#include <optional>
#include <string>

class TARN_PARTITION;
class HDB_INSTANCE_NAME;
class HDB_NAMESPACE;

// One source-level assignment as the front end records it.
struct VESK_SOURCE_ASGN_RECORD {
    std::string section_id;            // may be empty
    std::string from;                  // source instance of a point-to-point setting, may be empty
    std::string to;                    // target relative to the block, may be empty
    int variable = 0;                  // ACF_VARIABLE_TYPE_ENUM
    std::optional<std::string> value;  // required
    std::string file;                  // location; empty when the record has none
    int line = 0;
};
using VESK_SOURCE_ASGN_LIST = std::list<VESK_SOURCE_ASGN_RECORD>;

// Registers a new record with the elaboration information (it appends it
// to the list being processed).
using VESK_REGISTER_SOURCE_ASSIGNMENT = std::function<void(VESK_SOURCE_ASGN_RECORD)>;

// The target name of "to" below the block root (a name with a ':' is also
// looked for in its escaped form "\name"); out receives the text used.
HDB_INSTANCE_NAME* vesk_find_assignment_target(HDB_INSTANCE_NAME* block_root, const std::string& name,
                                               std::string* out = nullptr);

// The statement with the instance path put before every " *" and "{*"
// asterisk and in place of every "$current_instance". The path is escaped
// so that no character of it acts as Tcl syntax.
std::string vesk_expand_current_instance(const std::string& statement, const std::string& instance_path);

// Replaces per-bit records of a bus that all carry one value by one group
// record (registered through register_assignment), iterating until nothing
// merges.
void vesk_preprocess_group_assignments(HDB_INSTANCE_NAME* block_root, VESK_SOURCE_ASGN_LIST& records,
                                       const VESK_REGISTER_SOURCE_ASSIGNMENT& register_assignment);

// Turns every record into an assignment with its option; group
// preprocessing runs when register_assignment is given. The list is emptied
// unless keep_records (netlist cloning). A record whose variable may not be
// a source-level assignment is reported and not created; the rest go on.
void vesk_process_source_level_assignments(TARN_PARTITION& partition, HDB_INSTANCE_NAME* block_root,
                                           VESK_SOURCE_ASGN_LIST& records,
                                           const VESK_REGISTER_SOURCE_ASSIGNMENT* register_assignment,
                                           bool keep_records = false);

// Memory-initialisation files of the block's namespace registered in the
// flat namespace when missing there.
void vesk_copy_mif_assignments_to_flat(HDB_NAMESPACE* flat, HDB_INSTANCE_NAME* block_root);
