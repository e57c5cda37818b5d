// The largest of four signed 40-bit words and its number, picked in a
// tournament of comparisons written as ripples from the lowest bit: each pair
// compares, and the two words picked compare again.
module le_ripple #(parameter W = 40) (input [W-1:0] a, b, output le);
  wire [W:0] c;
  assign c[0] = 1'b1;
  genvar i;
  generate
    for (i = 0; i < W; i = i + 1) begin : bit_
      // a <= b on the bits up to i: the sign bit counts the other way.
      wire above = (i == W - 1) ? (~a[i] & b[i]) : (a[i] & ~b[i]);
      wire below = (i == W - 1) ? (a[i] & ~b[i]) : (~a[i] & b[i]);
      assign c[i + 1] = below | (~above & c[i]);
    end
  endgenerate
  assign le = c[W];
endmodule

module top(input [39:0] in0, in1, in2, in3, output [39:0] result, output [1:0] address);
  wire s0, s1, a1;
  le_ripple l01(.a(in0), .b(in1), .le(s0));
  le_ripple l23(.a(in2), .b(in3), .le(s1));
  wire [39:0] w01 = s0 ? in1 : in0;
  wire [39:0] w23 = s1 ? in3 : in2;
  le_ripple lw(.a(w01), .b(w23), .le(a1));
  assign result = a1 ? w23 : w01;
  assign address = {a1, a1 ? s1 : s0};
endmodule
