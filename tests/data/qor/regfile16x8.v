module top(input clk, input we, input [3:0] wa, input [7:0] wd, input [3:0] ra, input [3:0] rb,
           output [7:0] qa, output [7:0] qb);
  reg [7:0] mem [0:15];
  always @(posedge clk) if (we) mem[wa] <= wd;
  assign qa = mem[ra];
  assign qb = mem[rb];
endmodule
