// A Verilog top instantiating the VHDL counter (case as the Verilog writer
// spells it) with a parameter override.
module mixed_vtop (input clk, input rst, input en, output [5:0] q, output msb);
  Counter #(.WIDTH(6), .STEP(3)) u_vc (.clk(clk), .rst(rst), .En(en), .q(q));
  assign msb = q[5];
endmodule
