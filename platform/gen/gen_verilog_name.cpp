/*
 * Turns a netlist name into text that is legal where Verilog expects an identifier. A name passes
 * through unchanged if it starts with a letter or underscore, continues with letters, digits, '_'
 * or '$', and is not in the keyword set; otherwise it takes the escaped form.
 */
#include "gen/gen_verilog_name.h"

#include <cctype>
#include <unordered_set>

namespace {

const std::unordered_set<std::string>& verilog_keywords() {
    static const std::unordered_set<std::string> k = {
        "always", "and", "assign", "begin", "buf", "case", "casex", "casez", "default", "defparam", "else", "end",
        "endcase", "endfunction", "endmodule", "endtask", "for", "function", "if", "initial", "inout", "input",
        "integer", "module", "nand", "negedge", "nor", "not", "or", "output", "parameter", "posedge", "reg",
        "signed", "supply0", "supply1", "task", "tri", "wire", "xnor", "xor", "logic", "bit", "byte", "int",
        "generate", "endgenerate", "genvar", "localparam", "wand", "wor", "event", "real", "time", "while",
        "repeat", "forever", "fork", "join", "specify", "endspecify", "table", "endtable", "primitive",
        "endprimitive", "force", "release", "wait", "disable", "deassign", "automatic", "unsigned"};
    return k;
}

}  // namespace

std::string gen_verilog_identifier(const std::string& name) {
    bool plain = !name.empty() && (std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_');
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$')) plain = false;
    if (plain && !verilog_keywords().count(name)) return name;
    // An escaped identifier runs from the backslash to the next white space, so inner blanks
    // become '_' and the closing blank belongs to the result: "a b" gives "\a_b ".
    std::string s = "\\";
    for (char c : name) s += std::isspace(static_cast<unsigned char>(c)) ? '_' : c;
    return s + " ";
}
