// Naming of extracted netlists: a stage agent that names state machines,
// gives components their occurrence names under a parent instance and sets
// the flags of names after extraction.
#pragma once

#include "vesk_rtl_stage.h"

class CDB_STATE_MACHINE;
class CDB_SGATE_HIERARCHY;
class CDB_SGATE_NODE;
class HDB_INSTANCE_NAME;

class VESK_NAME_PROCESSOR : public VESK_RTL_STAGE::AGENT {
public:
    // A new name processor, attached to the stage when it is not null.
    static VESK_NAME_PROCESSOR* create(VESK_RTL_STAGE* stage);
    ~VESK_NAME_PROCESSOR() override;

    // Names a state machine (of the hierarchy) under the hierarchy's instance name (an escaped
    // text is tried when the plain one cannot be made).
    virtual bool create_names(CDB_STATE_MACHINE* machine, CDB_SGATE_HIERARCHY* hierarchy);
    // Flags of every name of the hierarchy's netlist: kept, registered or
    // port names (pins only with pin_flags), passed on to their groups.
    virtual void update_name_flags_post_extraction(CDB_SGATE_HIERARCHY* hierarchy, bool pin_flags);
    // The occurrence of master (below base) under parent: the same relative
    // path, the last level carrying master's entity as source component.
    virtual HDB_INSTANCE_NAME* create_occurrence_name(HDB_INSTANCE_NAME* parent, HDB_INSTANCE_NAME* base,
                                                      HDB_INSTANCE_NAME* master);
    virtual bool is_enabled() { return true; }
    // The elaboration driver's form: the parent partition is given by its
    // root instance name.
    HDB_INSTANCE_NAME* create_occurrence_instance_name(HDB_INSTANCE_NAME* parent_root, HDB_INSTANCE_NAME* block_root,
                                                       HDB_INSTANCE_NAME* master) {
        return create_occurrence_name(parent_root, block_root, master);
    }

protected:
    explicit VESK_NAME_PROCESSOR(VESK_RTL_STAGE* stage) : AGENT(stage) {}
};
