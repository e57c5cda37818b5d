// Reading yosys' JSON netlist (the output of its write_json) for the two
// emitters of the front end: the gate-netlist builder (hdl_elaborate.h) and
// the design-model loader (ddm_yosys_json.h). Here: the document and its
// modules, the bits of a connection, cell parameters, source places, wire
// ranges and the names yosys gives. What each cell type computes is in the
// cell table of hdl_yosys_cells.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// A netlist file mapped read-only into memory (read into a buffer where it
// cannot be mapped), so that the parser reads yosys' text in place.
class HDL_YOSYS_TEXT {
public:
    explicit HDL_YOSYS_TEXT(const std::string& path);
    ~HDL_YOSYS_TEXT();
    HDL_YOSYS_TEXT(const HDL_YOSYS_TEXT&) = delete;
    HDL_YOSYS_TEXT& operator=(const HDL_YOSYS_TEXT&) = delete;
    bool ok() const { return m_ok; }
    std::string_view text() const { return {m_bytes, m_size}; }

private:
    const char* m_bytes = "";
    size_t m_size = 0;
    void* m_map = nullptr;
    std::string m_copy;
    bool m_ok = false;
};

// The "modules" object of a netlist text, parsed into *doc; null when the
// text is not a yosys JSON netlist.
const nlohmann::json* hdl_yosys_modules(std::string_view text, nlohmann::json* doc);
// The same without the netnames of wires yosys made up ("$..." names, the
// ones with "hide_name"): the gate-netlist emitter names nodes after public
// wires only, and on gate-level designs the made-up ones are half the text.
const nlohmann::json* hdl_yosys_modules_public_wires(std::string_view text, nlohmann::json* doc);

// The member object of a netlist object ("attributes", "parameters",
// "cells", "ports", "netnames", "connections"), or an empty object.
const nlohmann::json& hdl_yosys_member(const nlohmann::json& object, const char* name);
bool hdl_yosys_has_attribute(const nlohmann::json& object, const char* name);

// One bit of a signal: a net (its number in *net) or a constant.
enum HDL_YOSYS_BIT { HDL_YOSYS_BIT_NET, HDL_YOSYS_BIT_0, HDL_YOSYS_BIT_1, HDL_YOSYS_BIT_X, HDL_YOSYS_BIT_Z };
HDL_YOSYS_BIT hdl_yosys_bit(const nlohmann::json& bit, long long* net);

// The bits a cell connects to one of its ports, null when it has no such connection.
const nlohmann::json* hdl_yosys_connection(const nlohmann::json& cell, const char* port);

// The first place of an object's "src" attribute ("f.v:12.3-12.20|g.v:4").
struct HDL_YOSYS_PLACE {
    std::string file;
    int line = 0;
    int column = 0;
};
HDL_YOSYS_PLACE hdl_yosys_place(const nlohmann::json& object);

// Cell parameters: yosys writes numbers as binary digits (most significant
// first) or as integers. A parameter missing or not a number up to 62 bits
// gives the fallback.
long long hdl_yosys_param_int(const nlohmann::json& cell, const char* name, long long fallback = 0);
// The bits of a parameter, least significant first ("" when missing).
std::string hdl_yosys_param_bits(const nlohmann::json& cell, const char* name);
// A polarity parameter ("CLK_POLARITY", "EN_POLARITY", ...): true (the
// default) for active high.
bool hdl_yosys_active_high(const nlohmann::json& cell, const char* polarity);
// A parameter value as text: binary digits become a decimal number when they
// fit (else "<n>'b<digits>"), strings stay as they are.
std::string hdl_yosys_param_text(const nlohmann::json& value);

// The declared range of a wire, which yosys keeps beside its "bits": bit k
// (least significant first) of a w-bit wire is [offset+w-1:offset], or
// [offset:offset+w-1] when written upward.
struct HDL_YOSYS_RANGE {
    bool upto = false;
    long long offset = 0;
    long long index(size_t width, size_t k) const;
    int left(size_t width) const;
    int right(size_t width) const;
};
HDL_YOSYS_RANGE hdl_yosys_range(const nlohmann::json& netname);

// The power-up value of a wire's bits, least significant first ("" when none).
std::string hdl_yosys_init_bits(const nlohmann::json& netname);

// Whether a cell of this type instantiates a module (a user module or a
// module yosys derived from one with parameters: "$paramod\sub\W=4").
bool hdl_yosys_is_instance(const std::string& type);
// The entity a module stands for: the "hdlname" attribute of a derived
// module, else the name of the module it was derived from, else its name.
std::string hdl_yosys_entity_of_module(const std::string& module_name, const nlohmann::json* body);
