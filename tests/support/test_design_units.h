// Design units for tests that need one as the source of a netlist or model.
#pragma once

#include <string>

#include "basex/basex.h"

// A Verilog design unit "work.top" without a database entity or file.
class TEST_VERILOG_UNIT : public BASEX_ENTITY {
public:
    HDB_ENTITY* get_hdb_entity() const override { return nullptr; }
    int get_type() const override { return BASEX_DESIGN_UNIT_VERILOG; }
    std::string get_name() const override { return "top"; }
    std::string get_library() const override { return "work"; }
    BASEX_SRC_FILE* get_file() const override { return nullptr; }
};
