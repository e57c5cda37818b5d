// Inference on the design model after elaboration (the clock-enable and RAM
// inference libraries share this folder: both run from the same step on the
// same database, and rewrite it in place).
#pragma once

#include <cstddef>

class DDM_DB;

// Clock enables: a flip-flop (DFFE without an enable or an asynchronous
// load) whose data input a two-input multiplexer drives, one data side of
// which is the flip-flop's own output, loads only when the select picks the
// other side. The select becomes the flip-flop's enable (inverted when the
// feedback is on the selected side) and the other side its data; the
// multiplexer goes when nothing else reads it. Answers how many flip-flops
// got an enable.
size_t dopt_infer_clk_ena(DDM_DB* db);

// RAM blocks: the design-model front end keeps each memory that the gate
// netlist makes RAM nodes of whole, as "SYNC_RAM" cells, when RAM inference
// is on (the elaboration request's model_rams); other memories are
// registers by then, and nothing is left to rewrite here. Answers how
// many RAM cells the database's modules hold.
size_t dinfer_infer_ram_blocks(DDM_DB* db);
