module top(input clk, input [4:0] addr, output reg [7:0] q);
  reg [7:0] rom [0:31];
  integer i;
  initial for (i = 0; i < 32; i = i + 1) rom[i] = (i * 37 + 11) ^ (i << 2);
  always @(posedge clk) q <= rom[addr];
endmodule
