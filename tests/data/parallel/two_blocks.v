// Two circuits under one top that share no net, each on its own clock: the
// top's netlist falls apart into two pieces for parallel synthesis.
module top(input clk0, input clk1, input [3:0] a, input [3:0] b, input [3:0] c, input [3:0] d,
           output reg [3:0] q0, output reg [3:0] q1);
  always @(posedge clk0) q0 <= a ^ b;
  always @(posedge clk1) q1 <= c + d;
endmodule
