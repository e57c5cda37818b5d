module top(input clk, input en, input [7:0] d, input [2:0] tap, output [7:0] q);
  reg [7:0] m [0:7];
  integer i;
  always @(posedge clk) if (en) begin
    m[0] <= d;
    for (i = 1; i < 8; i = i + 1) m[i] <= m[i-1];
  end
  assign q = m[tap];
endmodule
