// The name processor's implementation (shared by its two source files).
#pragma once

#include <string>

#include "asgn/vesk_name_processor.h"

class HDB_HPATH;
class HDB_SOURCE_COMPONENT;

// Makes the name of a parsed path below parent (levels found or made); the
// last level joins its group and gets flags. Null when the last level is
// an existing group name taken as a plain name.
HDB_INSTANCE_NAME* vesk_make_name_from_path(HDB_INSTANCE_NAME* parent, const HDB_HPATH& path, uint32_t flags);

class VESK_NAME_PROCESSOR_IMPL final : public VESK_NAME_PROCESSOR {
public:
    explicit VESK_NAME_PROCESSOR_IMPL(VESK_RTL_STAGE* stage) : VESK_NAME_PROCESSOR(stage) {}
    ~VESK_NAME_PROCESSOR_IMPL() override;

    using VESK_NAME_PROCESSOR::create_names;
    bool create_names(CDB_STATE_MACHINE* machine) override;
    bool create_node_names(CDB_SGATE_NODE* node, bool* clash) override;
    bool create_partition_names(TARN_PARTITION* partition) override;
    bool create_real_component_oterm_names(CDB_SGATE_NODE* node) override;
    void update_name_flags_post_extraction(CDB_SGATE_HIERARCHY* hierarchy, bool pin_flags) override;
    HDB_INSTANCE_NAME* create_occurrence_name(const VESK_PARENT_INAME_PROVIDER& provider, HDB_INSTANCE_NAME* base,
                                              HDB_INSTANCE_NAME* master) override;
    bool is_enabled() override { return true; }

private:
    enum class NAMING { MADE, NOT_MADE, MULTI_LEVEL };
    static bool component_entity(CDB_SGATE_NODE* node, const std::string& str_name, std::string& entity);
    static NAMING name_node(CDB_SGATE_NODE* node, HDB_INSTANCE_NAME* root, HDB_SOURCE_COMPONENT* component,
                            const std::string& str_name);
    static bool escape_text(std::string& text, bool is_component);
    static bool name_oterms(CDB_SGATE_NODE* node, HDB_INSTANCE_NAME* root);
};
