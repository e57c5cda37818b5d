// Block-RAM mechanics shared by the four families: port geometry, the RAM
// flags as parameters, the initial contents from the init file or the
// mem_init words, and the work on the atom's input buses.
#include "atomdef/atomdef.h"
#include "cfg/cfg.h"
#include "dbs/dbs.h"
#include "gen/gen.h"
#include "ramcell_msg.h"
#include "ramcell_param_processing.h"
#include "synth_nlutil.h"
#include "wys/wys_params.h"

namespace {

constexpr char k_source[] = "synth/ramcell/ramcell_param_processing_b20k";

// Consulted both when contents are loaded and when the node is finished; the two places must
// agree, or a node could be marked initialised by words that were never loaded.
bool ignore_mem_init() { return cfg_is_on("cdb_sgate_ignore_mem_init"); }

// Far above the largest block a family has: a geometry beyond it comes from
// values no check vouched for and is not allocated.
constexpr uint64_t k_max_content_bits = uint64_t{1} << 24;

// One bit per address and data line: 512 addresses of 36 bits give 18432, far under the limit of
// 16777216.
uint64_t content_bits(const RAMCELL_B20K_PORT& p) { return p.addresses() * p.data_width; }

// Bits a bit-string text stands for: its digits after a 'b or 'h marker
// (four bits to a hexadecimal digit), or all its characters.
size_t bit_string_length(const std::string& text) {
    // The first quote followed by b or h decides; a quote before another letter is passed over.
    // "4'b1010" has its quote at 1 and 7 characters, so 7 - 1 - 2 = 4 bits; "8'hFF" gives 4 * (5 -
    // 1 - 2) = 8. Testing k + 1 against the size keeps the look-ahead inside the text and lets an
    // empty text skip the loop.
    for (size_t k = 0; k + 1 < text.size(); ++k) {
        if (text[k] != '\'') continue;
        char m = static_cast<char>(gen_tolower(text[k + 1]));
        if (m == 'b') return text.size() - k - 2;
        if (m == 'h') return 4 * (text.size() - k - 2);
    }
    // No marker: each character counts as one bit, so an empty text stands for none.
    return text.size();
}

void post_at_instance(MSG_POST* msg, const DDM_INSTANCE* inst) {
    DDM_SRC_LOCATION loc = inst->get_src_location();
    ramcell_post_at(msg, loc.file, loc.line);
}

}  // namespace

// ---------------------------------------------------------------------------
// Texts, flags and buses

bool ramcell_text_is(const std::string& text, const char* constant) { return gen_stricmp(text.c_str(), constant) == 0; }

// The first row whose value matches, ignoring case, wins and later rows are not looked at. Flags
// are only set here, not cleared, and a text that matches no row leaves them as they were.
void ramcell_set_flags_for_value(const std::string& text, const std::vector<RAMCELL_VALUE_FLAGS>& rows,
                                 RUSK_BOOL_VECTOR& flags) {
    for (const RAMCELL_VALUE_FLAGS& row : rows) {
        if (!ramcell_text_is(text, row.value)) continue;
        for (size_t f : row.flags) flags.set(f);
        return;
    }
}

// Collects the whole bus to pick one member. The result is null when the index is past the bus,
// when the atom has no such port, or when the slot was left unfilled, so callers have to allow for
// null.
DDM_INST_PORT* ramcell_find_iport(DDM_INSTANCE* inst, int port_type, unsigned index) {
    std::vector<DDM_INST_PORT*> ports = ramcell_bus_iports(inst, port_type);
    return index < ports.size() ? ports[index] : nullptr;
}

// Returns the instance's ports of one type with the vector position equal to the bus index. An
// atom type without that port gives an empty vector, and a port that is not part of a bus gives a
// vector of one.
std::vector<DDM_INST_PORT*> ramcell_bus_iports(DDM_INSTANCE* inst, int port_type) {
    int atom = DBS_TRANSLATOR::get_atom_type_by_wysiwyg_type(ramcell_get_instance_wysiwyg_type(inst));
    // An empty port name means this atom has no such input. This has to be settled first, since
    // the port looked up next is dereferenced without a further test.
    if (CDB_ATOM_DEFINITIONS::get_input_port_string(atom, port_type).empty()) return {};
    DDM_INST_PORT* first = nlutil_get_iport_by_type(inst->get_module(), inst, DB_INPUT_PORT_TYPE(port_type), 0);
    DDM_PORT_BUS* bus = first->get_port()->get_bus();
    if (!bus) return {first};
    // In bus index order, whichever way the bus runs.
    std::vector<DDM_PORT*> members = bus->iter_ports();
    // Slots start null and are filled by index, so a position no member claims stays null; an
    // index outside the bus is dropped instead of being written past the end.
    std::vector<DDM_INST_PORT*> ports(members.size(), nullptr);
    for (DDM_PORT* port : members) {
        unsigned index = nlutil_get_atom_port_bus_index(port);
        if (index < ports.size()) ports[index] = inst->get_inst_port_for_port(port);
    }
    return ports;
}

// Counts ports that have a net, wherever they sit on the bus; it is not the highest connected
// index.
unsigned ramcell_count_connected_bus_ports(DDM_INSTANCE* inst, int port_type) {
    unsigned n = 0;
    for (DDM_INST_PORT* p : ramcell_bus_iports(inst, port_type))
        if (ramcell_iport_has_net(p)) ++n;
    return n;
}

// Disconnects from the top down until width connected ports remain. With 5 connected and a width
// of 3, k runs 5, 4 and ports 4 and 3 are cut. The count serves as the upper index, so this
// presumes the connected ports fill the bus from index 0. A width at or above the count changes
// nothing.
void ramcell_trim_bus(DDM_INSTANCE* inst, int port_type, unsigned width) {
    std::vector<DDM_INST_PORT*> ports = ramcell_bus_iports(inst, port_type);
    unsigned n = ramcell_count_connected_bus_ports(inst, port_type);
    for (unsigned k = n; k > width; --k)
        if (k - 1 < ports.size() && ports[k - 1]) ports[k - 1]->disconnect();
}

// Disconnects the input when it is tied to a constant, be it 0 or 1; an input driven by real logic
// is left alone.
void ramcell_free_if_const(DDM_INSTANCE* inst, int port_type, unsigned index) {
    DDM_INST_PORT* p = ramcell_find_iport(inst, port_type, index);
    bool value = false;
    if (ramcell_iport_has_net(p) && nlutil_is_const(p, &value)) p->disconnect();
}

void ramcell_trace_bad_ram_name(const std::string& name) {
    ramcell_debug_msg(2, "%s", ramcell_safe_sprintf("Bad RAM name %s", name).c_str());
}

// ---------------------------------------------------------------------------
// Geometry and flags

RAMCELL_B20K_PORT RAMCELL_PARAM_PROCESSING::read_b20k_port_by_type(DDM_INSTANCE* inst, bool port_b) {
    // Picks the port A or port B parameter. The cast makes a negative value a very large one (-1
    // becomes 4294967295).
    auto get = [&](WYS_PARAM_TYPE a, WYS_PARAM_TYPE b) { return static_cast<uint32_t>(get_param_int(inst, port_b ? b : a)); };
    RAMCELL_B20K_PORT p;
    p.first = get(WYS_PARAM_PORT_A_FIRST_ADDRESS, WYS_PARAM_PORT_B_FIRST_ADDRESS);
    p.last = get(WYS_PARAM_PORT_A_LAST_ADDRESS, WYS_PARAM_PORT_B_LAST_ADDRESS);
    p.first_bit = get(WYS_PARAM_PORT_A_FIRST_BIT_NUMBER, WYS_PARAM_PORT_B_FIRST_BIT_NUMBER);
    p.depth = get(WYS_PARAM_PORT_A_LOGICAL_RAM_DEPTH, WYS_PARAM_PORT_B_LOGICAL_RAM_DEPTH);
    p.width = get(WYS_PARAM_PORT_A_LOGICAL_RAM_WIDTH, WYS_PARAM_PORT_B_LOGICAL_RAM_WIDTH);
    p.data_width = get(WYS_PARAM_PORT_A_DATA_WIDTH, WYS_PARAM_PORT_B_DATA_WIDTH);
    return p;
}

RAMCELL_B20K_PORT RAMCELL_PARAM_PROCESSING::read_b20k_port_by_name(DDM_INSTANCE* inst, bool port_b) {
    // Fills the same six fields as the reader by type, so the loading code need not know which way
    // a geometry was obtained.
    auto get = [&](const char* a, const char* b) { return nlutil_get_atom_param_uint(inst, port_b ? b : a, "", 0); };
    RAMCELL_B20K_PORT p;
    p.first = get(WYS_KEB_EC_PORT_A_FIRST_ADDRESS, WYS_KEB_EC_PORT_B_FIRST_ADDRESS);
    p.last = get(WYS_KEB_EC_PORT_A_LAST_ADDRESS, WYS_KEB_EC_PORT_B_LAST_ADDRESS);
    p.first_bit = get(WYS_KEB_EC_PORT_A_FIRST_BIT_NUMBER, WYS_KEB_EC_PORT_B_FIRST_BIT_NUMBER);
    p.depth = get(WYS_KEB_EC_PORT_A_LOGICAL_RAM_DEPTH, WYS_KEB_EC_PORT_B_LOGICAL_RAM_DEPTH);
    p.width = get(WYS_KEB_EC_PORT_A_LOGICAL_RAM_WIDTH, WYS_KEB_EC_PORT_B_LOGICAL_RAM_WIDTH);
    p.data_width = get(WYS_KEB_EC_PORT_A_DATA_WIDTH, WYS_KEB_EC_PORT_B_DATA_WIDTH);
    return p;
}

// Both ports are read but only the one layout_b selects shapes the contents.
// unused_file_blocks_words keeps its default of false, so for these RAMs an init file of "unused"
// does not turn the mem_init words off.
RAMCELL_B20K_LOAD RAMCELL_PARAM_PROCESSING::read_b20k_load_by_type(DDM_INSTANCE* inst, bool layout_b, bool rom) {
    RAMCELL_B20K_LOAD load;
    RAMCELL_B20K_PORT a = read_b20k_port_by_type(inst, false);
    RAMCELL_B20K_PORT b = read_b20k_port_by_type(inst, true);
    load.layout = layout_b ? b : a;
    load.interleave_width = static_cast<uint32_t>(get_param_int(inst, WYS_PARAM_DATA_INTERLEAVE_WIDTH));
    load.interleave_offset = static_cast<uint32_t>(get_param_int(inst, WYS_PARAM_DATA_INTERLEAVE_OFFSET));
    load.rom = rom;
    load.write_back_file = true;
    return load;
}

// Restores what write_b20k_flags stored on the instance, which is how flags derived in one step
// reach a later one.
RAMCELL_B20K_FLAGS RAMCELL_PARAM_PROCESSING::read_b20k_flags(DDM_INSTANCE* inst) {
    RAMCELL_B20K_FLAGS flags;
    std::string text;
    get_param_str(inst, RAMCELL_PORT_A_FLAGS, text);
    flags.a = ramcell_ram_flags_from_text(text);
    get_param_str(inst, RAMCELL_PORT_B_FLAGS, text);
    flags.b = ramcell_ram_flags_from_text(text);
    return flags;
}

void RAMCELL_PARAM_PROCESSING::write_b20k_flags(DDM_INSTANCE* inst, const RAMCELL_B20K_FLAGS& flags) {
    set_param_str(inst, RAMCELL_PORT_A_FLAGS, ramcell_ram_flags_to_text(flags.a));
    set_param_str(inst, RAMCELL_PORT_B_FLAGS, ramcell_ram_flags_to_text(flags.b));
}

// ---------------------------------------------------------------------------
// Initial contents

std::string RAMCELL_PARAM_PROCESSING::b20k_param_text(DDM_INSTANCE* inst, WYS_PARAM_TYPE id) {
    std::string v;
    get_param_str(inst, id, v);
    return v;
}

// The ECC flag must be set before the flags are written, because the stored text is a snapshot: a
// flag added to f afterwards would not be seen by read_b20k_flags.
void RAMCELL_PARAM_PROCESSING::finish_b20k_visit(DDM_INSTANCE* inst, RAMCELL_B20K_FLAGS& f) {
    if (ramcell_text_is(b20k_param_text(inst, WYS_PARAM_ENABLE_ECC), WYS_TRUE)) f.set_both(RAMCELL_FLAG_ECC);
    write_b20k_flags(inst, f);
    free_and_trim_b20k(inst, f);
}

void RAMCELL_PARAM_PROCESSING::finish_b20k_post_visit(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node,
                                                      const RAMCELL_B20K_FLAGS& f, const RAMCELL_B20K_LOAD& load,
                                                      bool register_unloaded_file) {
    // Mode bit 186 marks initialised contents, and 187 is added when port B is in a dual mode,
    // matching how load_b20k_initialised flags the ports.
    if (b20k_post_initialised(inst, f, load, register_unloaded_file)) {
        node->set_mode(186);
        if (f.b_dual()) node->set_mode(187);
    }
    if (ramcell_text_is(b20k_param_text(inst, WYS_PARAM_ENABLE_ECC), WYS_TRUE)) {
        node->set_mode(176);
        node->set_mode(177);
    }
    if (f.b.test(RAMCELL_FLAG_OUT_CLOCK)) node->set_mode(178);
    // Exactly one of the two bits is set, so a block type other than the Fenwyr one, or a missing
    // one, gives 110.
    node->set_mode(ramcell_text_is(b20k_param_text(inst, WYS_PARAM_RAM_BLOCK_TYPE), WYS_FENWYR_RAM_BLOCK) ? 108 : 110);
    // Outside a dual mode bit 161 is set even if port B byte enables are still connected; in a
    // dual mode it takes a bus with no net at all. Port A below has no such mode condition.
    if (!f.b_dual() || ramcell_count_connected_bus_ports(inst, RAMCELL_B20K_PORT_B_BYTE_ENABLE) == 0)
        node->set_mode(161);
    if (ramcell_count_connected_bus_ports(inst, RAMCELL_B20K_PORT_A_BYTE_ENABLE) == 0) node->set_mode(160);
}

void RAMCELL_PARAM_PROCESSING::free_and_trim_b20k(DDM_INSTANCE* inst, const RAMCELL_B20K_FLAGS& f) {
    // The second clock counts as used when at least one of these three flags is set.
    const bool clock1 = f.a.test(27) || f.b.test(25) || f.b.test(27);
    if (!clock1) ramcell_free_if_const(inst, RAMCELL_B20K_CLOCK1_INPUT);
    // The companion input is also freed when the second clock is in use by the flags but its input
    // has no net.
    if (!clock1 || !ramcell_iport_has_net(ramcell_find_iport(inst, RAMCELL_B20K_CLOCK1_INPUT)))
        ramcell_free_if_const(inst, RAMCELL_B20K_CLOCK1_COMPANION);
    if (f.a.test(RAMCELL_FLAG_ROM) || f.a.test(RAMCELL_FLAG_SINGLE_PORT)) {
        ramcell_free_if_const(inst, RAMCELL_B20K_ROM_UNUSED_1);
        ramcell_free_if_const(inst, RAMCELL_B20K_ROM_UNUSED_2);
    }
    if (f.a.test(RAMCELL_FLAG_SINGLE_PORT)) {
        DDM_INST_PORT* p = ramcell_find_iport(inst, RAMCELL_B20K_SINGLE_PORT_INPUT);
        // Stricter than ramcell_free_if_const: only a ground connection is removed, and an input
        // tied to 1 stays connected.
        if (ramcell_iport_has_net(p) && ramcell_iport_is_gnd(p)) p->disconnect();
    }
    // Only the enable at index 0 is considered. This comes before the counting below, so a lone
    // constant enable leaves port B with none and its width parameter unchanged.
    if (f.a.test(RAMCELL_FLAG_DUAL_PORT)) ramcell_free_if_const(inst, RAMCELL_B20K_PORT_B_BYTE_ENABLE, 0);

    const std::pair<int, WYS_PARAM_TYPE> trims[] = {
        {RAMCELL_B20K_PORT_A_BYTE_ENABLE, WYS_PARAM_PORT_A_BYTEENA_WIDTH},
        {RAMCELL_B20K_PORT_A_DATA_IN, WYS_PARAM_PORT_A_DATA_WIDTH},
        {RAMCELL_B20K_PORT_A_ADDRESS, WYS_PARAM_PORT_A_ADDRESS_WIDTH},
        {RAMCELL_B20K_PORT_B_BYTE_ENABLE, WYS_PARAM_PORT_B_BYTEENA_WIDTH},
        {RAMCELL_B20K_PORT_B_DATA_IN, WYS_PARAM_PORT_B_DATA_WIDTH},
        {RAMCELL_B20K_PORT_B_ADDRESS, WYS_PARAM_PORT_B_ADDRESS_WIDTH},
    };
    // Trimming uses the byte-enable widths as given, so it must run before they are overwritten
    // below.
    for (const auto& [port, width] : trims)
        ramcell_trim_bus(inst, port, static_cast<unsigned>(get_param_int(inst, width)));
    // The count after trimming becomes the new width: with a width of 4 and only 2 enables
    // connected, the parameter becomes 2. With none connected it keeps its value, and port B's is
    // rewritten only in a dual mode.
    const unsigned b_enables = ramcell_count_connected_bus_ports(inst, RAMCELL_B20K_PORT_B_BYTE_ENABLE);
    if (f.b_dual() && b_enables > 0) set_param_int(inst, WYS_PARAM_PORT_B_BYTEENA_WIDTH, static_cast<int>(b_enables));
    const unsigned a_enables = ramcell_count_connected_bus_ports(inst, RAMCELL_B20K_PORT_A_BYTE_ENABLE);
    if (a_enables > 0) set_param_int(inst, WYS_PARAM_PORT_A_BYTEENA_WIDTH, static_cast<int>(a_enables));
}

std::string RAMCELL_PARAM_PROCESSING::b20k_init_file(DDM_INSTANCE* inst, bool* given) {
    std::string value = nlutil_get_atom_string_parameter(inst, WYS_DV_EC_FILE, WYS_NONE);
    if (value.empty()) value = WYS_NONE;
    SYNTH_CHECK_AT(RAMCELL_COMPONENT_TAG, !value.empty(), k_source);
    // The text is not needed; the call is made for its result, which tells whether a usable
    // parameter is there.
    std::string ignored;
    *given = nlutil_get_atom_param_value(inst, WYS_DV_EC_FILE, ignored);
    return value;
}

// The flags change only in f, so the caller has to run this before writing them;
// b20k_post_initialised later relies on them to know that a file was loaded. When nothing was
// loaded the flags stay as they were, and the contents are still returned.
RUSK_BOOL_VECTOR RAMCELL_PARAM_PROCESSING::load_b20k_initialised(DDM_INSTANCE* inst, const RAMCELL_B20K_LOAD& load,
                                                                 RAMCELL_B20K_FLAGS& f) {
    RUSK_BOOL_VECTOR content;
    if (load_b20k_content(inst, load, content)) {
        f.a.set(RAMCELL_FLAG_INITIALISED);
        if (f.b_dual()) f.b.set(RAMCELL_FLAG_INITIALISED);
    }
    return content;
}

bool RAMCELL_PARAM_PROCESSING::load_b20k_content(DDM_INSTANCE* inst, const RAMCELL_B20K_LOAD& load,
                                                 RUSK_BOOL_VECTOR& content) {
    bool given = false;
    std::string value = b20k_init_file(inst, &given);
    // Done ahead of the size check, so the parameter is written even when the geometry is then
    // rejected.
    if (load.write_back_file) set_param_str(inst, WYS_PARAM_B20K_INIT_FILE, value);
    const RAMCELL_B20K_PORT& p = load.layout;
    // A geometry of exactly the limit still passes. Beyond it an error is posted, m_result records
    // the failure and the caller gets empty contents, with no large allocation attempted.
    if (content_bits(p) > k_max_content_bits) {
        post_at_instance(RAMCELL_MSG::ERAMCELL_RAMCELL_TOO_BIG(inst->get_name(DDM_NAME_STYLE())), inst);
        m_result = false;
        content = RUSK_BOOL_VECTOR();
        return false;
    }
    content = RUSK_BOOL_VECTOR(static_cast<size_t>(content_bits(p)));
    // A named file takes precedence for good: if it is not given or fails to load, the mem_init
    // words are not tried instead.
    if (!ramcell_text_is(value, WYS_NONE)) {
        if (!given) return false;
        std::string resolved;
        bool loaded = set_ram_content(&content, value.c_str(), p.first, p.last, p.first_bit, p.depth, p.width, inst,
                                      p.data_width, load.interleave_width, load.interleave_offset, load.rom, false,
                                      &resolved);
        // The file is registered in both cases, under its resolved name when it was read and under
        // the parameter's own value when it was not.
        create_mif_source_file_gtn_if_needed(loaded ? resolved : value, loaded);
        return loaded;
    }
    if (ignore_mem_init()) return false;
    DDM_PARAM_HANDLE file = inst->get_param_handle(WYS_DV_EC_FILE, false);
    // The value already reads as none here, so the raw parameter is looked at again to tell an
    // explicit "unused" from an absent one.
    if (load.unused_file_blocks_words && file.is_valid() && ramcell_text_is(file.get_as_string(true).value_or(""), WYS_UNUSED))
        return false;
    return decode_mem_init(inst, content, p.data_width, static_cast<size_t>(p.addresses()), true);
}

// Joins the words into one bit stream, first word first, and stores bit p % width of address p /
// width in that bit's plane. Only ones are written, so content must come in cleared and hold width
// * depth bits.
bool RAMCELL_PARAM_PROCESSING::decode_mem_init(DDM_INSTANCE* inst, RUSK_BOOL_VECTOR& content, size_t width,
                                               size_t depth, bool report) {
    const uint64_t size = uint64_t{width} * depth;
    uint64_t position = 0;
    bool found = false;
    // Words are numbered from 0 and the first missing number ends the search, so words after a gap
    // are not read.
    for (unsigned i = 0;; ++i) {
        const std::string name = std::string(WYS_DV_EC_MEM_INIT) + std::to_string(i);
        std::string text;
        if (!nlutil_get_atom_param_value(inst, name.c_str(), text)) break;
        // Set before the word is decoded: a malformed word still counts as found, and the result
        // can be true although an error was posted.
        found = true;
        std::vector<bool> bits;
        if (!store_bit_parameter_to_vector(inst, name.c_str(), bits)) {
            // The word keeps its place: the words after it stay at their addresses.
            bits.assign(bit_string_length(text), false);
            if (report) {
                post_at_instance(RAMCELL_MSG::ERAMCELL_ATOM_BAD_PARAM_VALUE(name, inst->get_name(DDM_NAME_STYLE())),
                                 inst);
                m_result = false;
            }
        }
        for (bool bit : bits) {
            // The position advances for zeros and for bits past the end too, so that the size
            // comparison below sees the full length supplied.
            const uint64_t p = position++;
            // With a zero width the size is 0 and each bit is dropped here, which keeps the
            // division below from being reached.
            if (!bit || p >= size) continue;
            // With width 4 and depth 8, stream bit 6 is bit 2 of address 1 and goes to 2 * 8 + 1 =
            // 17. The last one, 31, maps to 3 * 8 + 7 = 31.
            const uint64_t q = (p % width) * depth + p / width;
            if (q < size) content.set(static_cast<size_t>(q));
        }
    }
    // An exact fit is silent. For a size of 32, a stream of 24 bits draws the "less" warning and
    // one of 40 the "more" warning; neither changes the result or m_result.
    if (!found || !report || position == size) return found;
    MSG_POST* msg = position < size ? RAMCELL_MSG::WRAMCELL_ATOM_LESS_INI_CONTENT(static_cast<unsigned>(size),
                                                                                  static_cast<unsigned>(position))
                                    : RAMCELL_MSG::WRAMCELL_ATOM_MORE_INI_CONTENT(static_cast<unsigned>(size),
                                                                                  static_cast<unsigned>(position));
    post_at_instance(msg, inst);
    return found;
}

// Repeats the choices of load_b20k_content in the same order, so a change to one needs the same
// change in the other. Words are judged by looking for them again, a file by the flags left from
// loading.
bool RAMCELL_PARAM_PROCESSING::b20k_post_initialised(DDM_INSTANCE* inst, const RAMCELL_B20K_FLAGS& flags,
                                                     const RAMCELL_B20K_LOAD& load, bool register_unloaded_file) {
    bool given = false;
    std::string value = b20k_init_file(inst, &given);
    if (ramcell_text_is(value, WYS_NONE)) {
        if (ignore_mem_init()) return false;
        DDM_PARAM_HANDLE file = inst->get_param_handle(WYS_DV_EC_FILE, false);
        if (load.unused_file_blocks_words && file.is_valid() &&
            ramcell_text_is(file.get_as_string(true).value_or(""), WYS_UNUSED))
            return false;
        // The same limit as at loading, but without a message, since the loading step posts the
        // error.
        if (content_bits(load.layout) > k_max_content_bits) return false;
        // The decoded bits are thrown away; only whether a word exists matters. Reporting is off
        // so that warnings and errors are not posted a second time.
        RUSK_BOOL_VECTOR scratch(static_cast<size_t>(content_bits(load.layout)));
        return decode_mem_init(inst, scratch, load.layout.data_width, static_cast<size_t>(load.layout.addresses()),
                               false);
    }
    if (!given) return false;
    // Either port's flag is proof enough that the file was read, as both are set from the same
    // load.
    const bool loaded = flags.a.test(RAMCELL_FLAG_INITIALISED) || flags.b.test(RAMCELL_FLAG_INITIALISED);
    if (!loaded) {
        // A file that was named but not read can still be registered, marked as not loaded, if the
        // caller asks for it; the memory counts as uninitialised either way.
        if (register_unloaded_file) create_mif_source_file_hdb_if_needed(value, false);
        return false;
    }
    DDM_PARAM_HANDLE mif = inst->get_param_handle("mif_file", false);
    // Once a file counts as loaded, the instance must carry a non-empty "mif_file" parameter; that
    // name, not the init file value, is the one registered.
    SYNTH_CHECK_AT(RAMCELL_COMPONENT_TAG, mif.is_valid() && !mif.get_as_string(true).value_or("").empty(), k_source);
    create_mif_source_file_hdb_if_needed(mif.get_as_string(true).value_or(value), true);
    return true;
}
