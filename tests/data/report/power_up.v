// Registers with initial values: a register device cell that powers up
// high, and two instances of a behavioural register that starts at 1.
module pu_keep(input clk, input d, output reg q = 1'b1);
  always @(posedge clk) q <= d;
endmodule

module pu_top(input clk, input d, input e, output q, output r, output s);
  FFCELL #(.POWER_UP("high")) cell_q (.d(d), .clk(clk), .q(q));
  pu_keep u_keep (.clk(clk), .d(e), .q(r));
  pu_keep u_other (.clk(clk), .d(d ^ e), .q(s));
endmodule
