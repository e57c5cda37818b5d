// A 64x64 multiplier with the full 128-bit product.
module top (input [63:0] a, input [63:0] b, output [127:0] p);
  assign p = a * b;
endmodule
