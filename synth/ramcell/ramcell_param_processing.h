// Processing of RAM atoms: per family and RAM kind, a routine on the
// design-model instance and one on the gate node made for it. The object
// adds no data to the utility library's processing object; it uses its
// parameter access, memory-initialisation files and contents.
#pragma once

#include <string>

#include "nlutil_atom_param.h"
#include "ramcell_dispatch.h"
#include "ramcell_param_processing_b20k.h"
#include "rusk/rusk.h"

// Number of flags of a RAM port's mode, and their text form: one '0'/'1'
// per flag, the highest flag first.
inline constexpr size_t RAMCELL_RAM_FLAG_COUNT = 93;
std::string ramcell_ram_flags_to_text(const RUSK_BOOL_VECTOR& flags);
// Reads a flag text back (its last character is flag 0).
RUSK_BOOL_VECTOR ramcell_ram_flags_from_text(const std::string& text);

struct RAMCELL_LUTRAM_FAMILY;

// What sets the Fenwyr and Dravik block RAMs apart.
struct RAMCELL_RAM_BLOCK_FAMILY {
    const char* source;
    bool dravik;
    // RAM flags from the mode, clocks, clears, clock enables and power-up.
    void (*derive_flags)(DDM_INSTANCE* inst, RAMCELL_B20K_FLAGS& flags);
    // Text of the RAM block type that gives mode bit 108.
    const char* block_type;
};

// Where a block RAM's initial contents come from and how they are laid out.
struct RAMCELL_B20K_LOAD {
    RAMCELL_B20K_PORT layout;        // the port whose geometry shapes the contents
    uint32_t interleave_width = 1;
    uint32_t interleave_offset = 1;
    bool rom = false;
    bool write_back_file = false;    // the init file value is written back
    bool unused_file_blocks_words = false;  // an init file "unused" turns the mem_init words off
};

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

    // Block RAM, shared by the families (ramcell_param_processing_b20k.cpp).
    RAMCELL_B20K_PORT read_b20k_port_by_type(DDM_INSTANCE* inst, bool port_b);
    RAMCELL_B20K_PORT read_b20k_port_by_name(DDM_INSTANCE* inst, bool port_b);
    RAMCELL_B20K_LOAD read_b20k_load_by_type(DDM_INSTANCE* inst, bool layout_b, bool rom);
    // The init file value (the text of WYS_NONE when empty); given: the
    // parameter is present and not UNUSED.
    std::string b20k_init_file(DDM_INSTANCE* inst, bool* given);
    // Initial contents from the init file or, without one, the mem_init
    // words; true when something was loaded.
    bool load_b20k_content(DDM_INSTANCE* inst, const RAMCELL_B20K_LOAD& load, RUSK_BOOL_VECTOR& content);
    // The initial contents as load_b20k_content gives them; when something
    // was loaded, port A and, in a dual mode, port B are flagged initialised.
    RUSK_BOOL_VECTOR load_b20k_initialised(DDM_INSTANCE* inst, const RAMCELL_B20K_LOAD& load, RAMCELL_B20K_FLAGS& f);
    // The mem_init words, W bits to a memory word, into content (bit-plane
    // order); true when at least one word was found. report: size warnings
    // and bad words are posted.
    bool decode_mem_init(DDM_INSTANCE* inst, RUSK_BOOL_VECTOR& content, size_t width, size_t depth, bool report);
    // Post-processing: whether the memory is initialised; registers the file.
    bool b20k_post_initialised(DDM_INSTANCE* inst, const RAMCELL_B20K_FLAGS& flags, const RAMCELL_B20K_LOAD& load,
                               bool register_unloaded_file);
    RAMCELL_B20K_FLAGS read_b20k_flags(DDM_INSTANCE* inst);
    void write_b20k_flags(DDM_INSTANCE* inst, const RAMCELL_B20K_FLAGS& flags);
    // Frees the constant inputs the mode leaves unused, trims the buses to
    // their widths and records the connected byte enables (the block RAMs
    // whose parameters are read by type).
    void free_and_trim_b20k(DDM_INSTANCE* inst, const RAMCELL_B20K_FLAGS& f);
    // The end of a visit of those block RAMs: the ECC flag, the flags
    // written, then free_and_trim_b20k.
    void finish_b20k_visit(DDM_INSTANCE* inst, RAMCELL_B20K_FLAGS& f);
    // The end of a post-visit of those block RAMs: the node's mode bits for
    // initialised contents (b20k_post_initialised), ECC, a clocked port B
    // output, the block type and unconnected byte enables.
    void finish_b20k_post_visit(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node, const RAMCELL_B20K_FLAGS& f,
                                const RAMCELL_B20K_LOAD& load, bool register_unloaded_file);
    // A parameter's text, empty when absent.
    std::string b20k_param_text(DDM_INSTANCE* inst, WYS_PARAM_TYPE id);
    // The block RAMs whose parameters are read by name and whose node is a
    // RAM block (Fenwyr and Dravik), with the family's own rules.
    void process_named_b20k(DDM_INSTANCE* inst, const RAMCELL_RAM_BLOCK_FAMILY& family);
    void post_process_ram_block(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node, const RAMCELL_RAM_BLOCK_FAMILY& family);
};
