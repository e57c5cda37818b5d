// Primitive translation library: the HDL primitives by type number
// (DB_PRIMITIVE_TYPE 0-88), the names of their input ports
// (DB_INPUT_PORT_TYPE 0-34) and output ports (DB_OUTPUT_PORT_TYPE 0-10),
// their positional port maps, and the Verilog declarations that let a design
// instantiate them. The texts are this stand-in's own.
#pragma once

#include <string>

constexpr int DB_PRIMITIVE_TYPE_COUNT = 89;  // 88 = DB_UNDEFINED, not a primitive
constexpr int DB_INPUT_PORT_COUNT = 35;
constexpr int DB_OUTPUT_PORT_COUNT = 11;
constexpr int DB_NO_INPUT_PORT = 34;   // the last input port: no such port
constexpr int DB_NO_OUTPUT_PORT = 10;  // the last output port: no such port

extern const char* const DB_PRIMITIVE_TYPE_STRING[DB_PRIMITIVE_TYPE_COUNT];
extern const char* const DB_PRIMITIVE_INPUT_PORT_STRING[DB_INPUT_PORT_COUNT];
extern const char* const DB_PRIMITIVE_OUTPUT_PORT_STRING[DB_OUTPUT_PORT_COUNT];

struct DB_PRIMITIVE_INPUT_PORT_MAP {
    int port;  // DB_INPUT_PORT_TYPE
};
struct DB_PRIMITIVE_OUTPUT_PORT_MAP {
    int port;  // DB_OUTPUT_PORT_TYPE
};

// What the registers and latches do (Q is their output):
//   REG_DC, REG_DCE, REG_DCEA, REG_DCES: at the rising CLK edge while ENA
//     is 1, Q takes D; REG_DCES takes 0 instead while SCLR is 1, else SDATA
//     while SLOAD is 1. CLRN at 0 clears and PRN at 0 presets at once
//     (clear first); REG_DCEA's ALOAD at 1 loads ASDATA at once, a load of
//     0 as a clear and of 1 as a preset. REG_DCES has no asynchronous load:
//     its ASDATA is not read.
//   LATCH_D, LATCH_DC, LATCH_DCL: Q follows D while ENA is 1 (LATCH_DCL:
//     or NLOAD is 0); CLRN at 0 clears and PRN at 0 presets (clear first).
// Positional ports of a type (buffers, carry cell, registers, latches,
// tri-state buffer): inputs first, then outputs. Other types have none.
int db_get_number_of_input_ports(int type);
int db_get_number_of_output_ports(int type);
// The port at a position; DB_NO_INPUT_PORT / DB_NO_OUTPUT_PORT beyond the map.
DB_PRIMITIVE_INPUT_PORT_MAP db_get_input_port_map(int type, int index);
DB_PRIMITIVE_OUTPUT_PORT_MAP db_get_output_port_map(int type, int index);

// Verilog black-box declarations of every primitive a design may
// instantiate, with their ports by name and the parameters the mapper reads
// (I/O settings on I/O buffers, the WYSIWYG mark on registers), each with a
// default that means "not given".
const std::string& db_primitive_verilog_declarations();
