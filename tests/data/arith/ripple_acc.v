// A 48-bit ripple-carry adder of full-adder gates between registers, with
// other logic beside it that reads the same registers: the sum and carry
// out are registered, and so is a comparison of the operands.
module fa(input a, input b, input c, output s, output co);
  assign s = a ^ b ^ c;
  assign co = (a & b) | (a & c) | (b & c);
endmodule

module top(input clk, input [47:0] x, input [47:0] y, input ci, output reg [47:0] sum, output reg co,
           output reg same);
  reg [47:0] a, b;
  reg c0;
  wire [48:0] c;
  wire [47:0] s;
  assign c[0] = c0;
  genvar i;
  generate
    for (i = 0; i < 48; i = i + 1) begin : bit
      fa u(.a(a[i]), .b(b[i]), .c(c[i]), .s(s[i]), .co(c[i + 1]));
    end
  endgenerate
  always @(posedge clk) begin
    a <= x;
    b <= y;
    c0 <= ci;
    sum <= s;
    co <= c[48];
    same <= a == b;
  end
endmodule
