// 32-bit comparisons, signed and unsigned, and equality.
module top (input [31:0] a, input [31:0] b, output ltu, output lts, output geu, output eq, output gtu);
  assign ltu = a < b;
  assign lts = $signed(a) < $signed(b);
  assign geu = a >= b;
  assign gtu = a > b;
  assign eq = a == b;
endmodule
