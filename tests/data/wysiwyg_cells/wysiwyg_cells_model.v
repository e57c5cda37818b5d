// What wysiwyg_cells.v does, written behaviourally.
module wys_top(input clk, input a, input b, input c, input [2:0] bus, output y, output z, output q, output w);
  reg q_r = 1'b0;
  assign y = a & b;
  assign z = bus[0] ^ c;
  always @(posedge clk) q_r <= y;
  assign q = q_r;
  assign w = q_r | c;
endmodule
