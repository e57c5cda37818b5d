// A 16x16 unsigned multiplier: small enough for a formal check in a test.
module top (input [15:0] a, input [15:0] b, output [31:0] p);
    assign p = a * b;
endmodule
