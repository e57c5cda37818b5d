// Whether an entity the HDL front end meets but did not analyze exists
// anyway: a WYSIWYG or mapper primitive, a design file the library search
// paths find, or an instance assigned to a stored (LOMB file) partition.
#pragma once

#include <string>
#include <unordered_map>

#include "hdl/hdl_elaborate.h"

class VESK_WYSIWYG_MAPPER;
class VESK_PRIMITIVE_MAPPER_FLOW;

namespace SYNTH::VESK {

class VESK_ENTITY_EXISTENCE_CHECKER : public HDL_ENTITY_EXISTENCE_CHECKER {
public:
    using LOMB_FILE_PARTITIONS = std::unordered_map<std::string, std::string>;
    // None of the three is owned; the mapper must be there.
    VESK_ENTITY_EXISTENCE_CHECKER(VESK_WYSIWYG_MAPPER* wysiwyg_mapper, VESK_PRIMITIVE_MAPPER_FLOW* mapper_flow,
                                  const LOMB_FILE_PARTITIONS* lomb_file_partition_assignments);
    bool entity_exists(const std::string& entity, const std::string& instance, bool verilog) override;
    bool is_primitive(const std::string& name, bool verilog) override;

private:
    VESK_WYSIWYG_MAPPER* m_wysiwyg_mapper;
    VESK_PRIMITIVE_MAPPER_FLOW* m_mapper_flow;
    const LOMB_FILE_PARTITIONS* m_lomb_file_partition_assignments;
};

}  // namespace SYNTH::VESK
