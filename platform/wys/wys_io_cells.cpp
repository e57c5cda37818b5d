// The I/O-buffer cells of the families: one input-buffer and one
// output-buffer cell per family group, the cells that replace I/O
// primitives on the gate netlist.
#include "wys/wys.h"

namespace {

struct IO_CELL_PAIR {
    CDB_WYSIWYG_TYPE input;
    CDB_WYSIWYG_TYPE output;
    const char* stem;
    std::vector<int> families;
};

const IO_CELL_PAIR& pair_at(size_t i) {
    // Dravik and its twin share types 6/7, Ombrel 66/67, Fenwyr 43/44.
    static const IO_CELL_PAIR pairs[] = {
        {6, 7, "IO", {15, 54}},
        {66, 67, "OMBREL_IO", {29}},
        {43, 44, "FENWYR_IO", {52}},
    };
    return pairs[i];
}
constexpr size_t PAIR_COUNT = 3;

void input(WYS_PRIMITIVE& p, int type, const char* name, bool default_0, bool default_1) {
    p.port_map.push_back(WYS_PORT_MAP_ENTRY{type, 1, default_0, default_1});
    p.input_port_names[type] = name;
}

WYS_PRIMITIVE input_cell(const IO_CELL_PAIR& pair) {
    WYS_PRIMITIVE p;
    p.name = std::string(pair.stem) + "_IBUF";
    p.wysiwyg_type = pair.input;
    p.families = pair.families;
    input(p, WYS_PORT_IO_PAD_IN, "I", true, false);
    input(p, WYS_PORT_IO_PAD_IN_BAR, "IBAR", true, false);
    p.output_map = {WYS_OUTPUT_PORT{WYS_OPORT_IO_OUT, 1, "O"}};
    return p;
}

WYS_PRIMITIVE output_cell(const IO_CELL_PAIR& pair) {
    WYS_PRIMITIVE p;
    p.name = std::string(pair.stem) + "_OBUF";
    p.wysiwyg_type = pair.output;
    p.families = pair.families;
    input(p, WYS_PORT_IO_DATA_IN, "I", true, false);
    input(p, WYS_PORT_IO_OE, "OE", false, true);
    p.output_map = {WYS_OUTPUT_PORT{WYS_OPORT_IO_OUT, 1, "O"}, WYS_OUTPUT_PORT{WYS_OPORT_IO_OUT_BAR, 1, "OBAR"}};
    return p;
}

}  // namespace

void wys_register_io_cells() {
    for (size_t i = 0; i < PAIR_COUNT; ++i)
        for (const WYS_PRIMITIVE& p : {input_cell(pair_at(i)), output_cell(pair_at(i))})
            if (!WYS_INFO::find(p.wysiwyg_type)) WYS_INFO::register_primitive(p);
}
