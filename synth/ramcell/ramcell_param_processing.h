// Processing of RAM atoms: per family and RAM kind, a routine on the
// design-model instance and one on the gate node made for it. The object
// adds no data to the utility library's processing object; it uses its
// parameter access, memory-initialisation files and contents.
#pragma once

#include <string>

#include "nlutil_atom_param.h"
#include "ramcell_dispatch.h"
#include "rusk/rusk.h"

// Number of flags of a RAM port's mode, and their text form: one '0'/'1'
// per flag, the highest flag first.
inline constexpr size_t RAMCELL_RAM_FLAG_COUNT = 93;
std::string ramcell_ram_flags_to_text(const RUSK_BOOL_VECTOR& flags);
// Reads a flag text back (its last character is flag 0).
RUSK_BOOL_VECTOR ramcell_ram_flags_from_text(const std::string& text);

struct RAMCELL_LUTRAM_FAMILY;

class RAMCELL_PARAM_PROCESSING : public NLUTIL_ATOM_PARAM_PROCESSING {
public:
    // LUT-RAM (ramcell_param_processing_lutram.cpp).
    void visit_tessin_lutram(DDM_INSTANCE* inst);
    void visit_ombrel_lutram(DDM_INSTANCE* inst);
    void visit_fenwyr_lutram(DDM_INSTANCE* inst);
    void visit_dravik_lutram(DDM_INSTANCE* inst);
    void post_visit_tessin_lutram(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node);
    void post_visit_ombrel_lutram(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node);
    void post_visit_fenwyr_lutram(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node);
    void post_visit_dravik_lutram(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node);

    // Block RAM, one source file per family.
    void visit_tessin_b20k(DDM_INSTANCE* inst);
    void visit_ombrel_b20k(DDM_INSTANCE* inst);
    void visit_fenwyr_b20k(DDM_INSTANCE* inst);
    void visit_dravik_b20k(DDM_INSTANCE* inst);
    void post_visit_tessin_b20k(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node);
    void post_visit_ombrel_b20k(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node);
    void post_visit_fenwyr_b20k(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node);
    void post_visit_dravik_b20k(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node);

private:
    // The LUT-RAM algorithm, shared by the families.
    void process_lutram(DDM_INSTANCE* inst, const RAMCELL_LUTRAM_FAMILY& f);
    void set_byte_enable_mask_width(DDM_INSTANCE* inst, const RAMCELL_LUTRAM_FAMILY& f);
    // True when the contents were read from the file.
    bool load_lutram_content(DDM_INSTANCE* inst);
    void post_process_lutram(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node);
    void bind_logical_ram_name(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node);
};
