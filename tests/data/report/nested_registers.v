// Two instances of a block that holds two instances of a leaf; every
// register is named after its instance (the leaf 16, the block 8 of its own).
module leaf(input clk, input [7:0] a, b, output reg [7:0] q);
  reg [7:0] t;
  always @(posedge clk) begin t <= a + b; q <= t ^ (a & b); end
endmodule
module mid(input clk, input [7:0] a, b, output [7:0] q, output reg [7:0] r);
  wire [7:0] x, y;
  leaf l0(clk, a, b, x);
  leaf l1(clk, x, b ^ a, y);
  assign q = x + y;
  always @(posedge clk) r <= q - a;
endmodule
module top(input clk, input [7:0] a, b, c, output [7:0] q0, q1, output [7:0] r0, r1, output [7:0] s);
  mid m0(clk, a, b, q0, r0);
  mid m1(clk, b, c, q1, r1);
  assign s = q0 * q1 + r0;
endmodule
