// A 64x64 unsigned multiplier, written as a user would.
module top (input [63:0] a, input [63:0] b, output [127:0] p);
    assign p = a * b;
endmodule
