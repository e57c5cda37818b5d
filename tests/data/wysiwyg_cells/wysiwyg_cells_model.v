// What wysiwyg_cells.v does, written behaviourally.
module wys_top(input clk, input a, input b, input c, input en, input rst_n, input [2:0] bus,
               output y, output z, output m, output q, output w);
  reg q_r = 1'b0;
  assign y = a & b;
  assign z = bus[0] ^ c;
  assign m = (a & b) | (a & c) | (b & c);
  always @(posedge clk or negedge rst_n)
    if (!rst_n) q_r <= 1'b0;
    else if (en) q_r <= y;
  assign q = q_r;
  assign w = q_r | c;
endmodule
