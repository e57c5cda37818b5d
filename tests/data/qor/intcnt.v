module top(input clk, input rst, input en, input [7:0] a, input [7:0] b, output tick, output [6:0] cnt_o, output [9:0] sum, output lt);
  reg [6:0] cnt;
  always @(posedge clk)
    if (rst) cnt <= 0;
    else if (en) cnt <= (cnt == 99) ? 0 : cnt + 1;
  assign tick = cnt == 99;
  assign cnt_o = cnt;
  assign sum = {{2{a[7]}}, a} + {{2{b[7]}}, b} + {6'd0, a[3:0]};
  assign lt = $signed(a) < $signed(b);
endmodule
