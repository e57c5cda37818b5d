// Naming of extracted netlists: the stage agent that gives nodes, output
// terminals and state machines their hierarchy-database names, sets the
// flags of those names, and makes the occurrence name of a component under
// a parent instance; plus the checks run on named netlists (group ranges,
// name length, location lookup).
#pragma once

#include <string>
#include <unordered_map>

#include "vesk_rtl_stage.h"

class BASEX_STRING_TABLE;
class CDB_STATE_MACHINE;
class CDB_SGATE_HIERARCHY;
class CDB_SGATE_NODE;
class CDB_SGATE_OTERM;
class HDB_INSTANCE_NAME;
class HDB_NAMESPACE;
class MSG_LOCATION_SCHEMA;
class TARN_PARTITION;

// Gives create_occurrence_name the parent instance name under which the
// occurrence is made.
class VESK_PARENT_INAME_PROVIDER {
public:
    virtual HDB_INSTANCE_NAME* get_parent_instance_name() const = 0;
    virtual ~VESK_PARENT_INAME_PROVIDER() = default;
};

class VESK_NAME_PROCESSOR : public VESK_RTL_STAGE::AGENT {
public:
    // A new name processor, attached to the stage when it is not null.
    static VESK_NAME_PROCESSOR* create(VESK_RTL_STAGE* stage);
    ~VESK_NAME_PROCESSOR() override;

    // Names a state machine under its hierarchy's instance name (flags
    // 0x402; an escaped text is tried when the plain one cannot be made).
    virtual bool create_names(CDB_STATE_MACHINE* machine) = 0;
    // Names a node and its output terminals from the node's string name.
    // *clash (may be null) is set when a component's name is one that may
    // not be named again (schema flag 16, or 32 without children).
    virtual bool create_node_names(CDB_SGATE_NODE* node, bool* clash) = 0;
    // Names every node and state machine of a partition's stored gate netlist.
    virtual bool create_partition_names(TARN_PARTITION* partition) = 0;
    // Replaces the borrowed names of a component's output terminals by real ones.
    virtual bool create_real_component_oterm_names(CDB_SGATE_NODE* node) = 0;
    // Flags of every name of the hierarchy's netlist: kept, registered,
    // combinational, pins (only with pin_flags), tappable; passed to groups.
    virtual void update_name_flags_post_extraction(CDB_SGATE_HIERARCHY* hierarchy, bool pin_flags) = 0;
    // The occurrence of master (below base) under the provider's parent name.
    virtual HDB_INSTANCE_NAME* create_occurrence_name(const VESK_PARENT_INAME_PROVIDER& provider,
                                                      HDB_INSTANCE_NAME* base, HDB_INSTANCE_NAME* master) = 0;
    virtual bool is_enabled() = 0;

    // The forms the elaboration driver calls.
    bool create_names(CDB_STATE_MACHINE* machine, CDB_SGATE_HIERARCHY* hierarchy);
    bool create_instance_name(CDB_SGATE_NODE* node, bool& clash) { return create_node_names(node, &clash); }
    HDB_INSTANCE_NAME* create_occurrence_instance_name(HDB_INSTANCE_NAME* parent_root, HDB_INSTANCE_NAME* block_root,
                                                       HDB_INSTANCE_NAME* master);
    bool create_component_oterm_names(CDB_SGATE_NODE* node) { return create_real_component_oterm_names(node); }

protected:
    explicit VESK_NAME_PROCESSOR(VESK_RTL_STAGE* stage) : AGENT(stage) {}
};

// Output-terminal naming used by the name processor.
bool vesk_ok_to_create_synthesized_name(const CDB_SGATE_NODE* node, const CDB_SGATE_OTERM* term,
                                        bool all_component_oterms);
void vesk_create_oterm_names(CDB_SGATE_NODE* node, HDB_INSTANCE_NAME* parent, HDB_NAMESPACE* ns,
                             bool all_component_oterms);
bool vesk_auto_generate_oterm_names(CDB_SGATE_NODE* node, bool all_component_oterms);
void vesk_create_component_oterm_names(CDB_SGATE_NODE* node);

// Widens the index range of every one-dimensional group directly below
// block_root to the indices its members carry; true when any was widened.
bool check_and_correct_group_name_types(HDB_INSTANCE_NAME* block_root);
// Posts an error for the first node whose name is longer than the
// vesk_iname_max_length budget left by the hierarchy's path; false then.
bool check_instance_name_limits(CDB_SGATE_HIERARCHY* hierarchy);

// Source locations by interned name; the map owns its locations.
using VESK_NAME_LOCATION_MAP = std::unordered_map<const char*, MSG_LOCATION_SCHEMA*>;
// The location recorded for name, null when none; with take the entry is
// removed and the caller owns (deletes) the location.
MSG_LOCATION_SCHEMA* vesk_find_name_location(BASEX_STRING_TABLE* table, VESK_NAME_LOCATION_MAP& map,
                                             const std::string& name, bool take);
