module top(input signed [7:0] a, input signed [7:0] b, input [3:0] c, output [9:0] s, output lt, output ge_u, output eq);
  wire signed [9:0] sa = a;
  wire signed [9:0] sb = b;
  assign s = sa + sb + $signed({6'd0, c});
  assign lt = a < b;
  assign ge_u = $unsigned(a) >= $unsigned(b);
  assign eq = a == b;
endmodule
