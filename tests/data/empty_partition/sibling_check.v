// Only the sibling's outputs: the emptied partition's data outputs are
// don't-care. Compiled once with the source and once with the atom
// netlists of a run, for the equivalence checker.
module sibling_check (
    input clk,
    input en,
    input rst,
    input [3:0] a,
    input [3:0] d,
    output [3:0] q
);
    wire [3:0] data_out, r;
    clock_split dut (.clk(clk), .en(en), .rst(rst), .a(a), .d(d), .data_out(data_out), .r(r), .q(q));
endmodule
