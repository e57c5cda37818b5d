// Behavioural model of ddm_primitives.v.
module ddm_primitives(input a, b, c, d, clk, clrn, prn, ena, j, k, s, r, t, sclr,
                      output y_and, y_nand, y_or, y_nor, y_xor, y_xnor, y_inv, y_wire,
                      output reg q_d, q_dc, q_jk, q_sr, q_t, output y_foreign, y_cell,
                      output reg q_latch, output y_sum, y_cout, y_pad_in, y_pad_oe, output reg q_w);
  assign y_and = a & b & c;
  assign y_nand = ~(a & b);
  assign y_or = a | b | c | d;
  assign y_nor = ~(c | d);
  assign y_xor = a ^ d;
  assign y_xnor = ~(b ^ c);
  assign y_inv = ~d;
  assign y_wire = y_xor;
  always @(posedge clk or negedge clrn) if (!clrn) q_d <= 1'b0; else if (ena) q_d <= y_and;
  always @(posedge clk or negedge clrn or negedge prn)
    if (!clrn) q_dc <= 1'b0; else if (!prn) q_dc <= 1'b1; else q_dc <= y_xor;
  always @(posedge clk or negedge clrn) if (!clrn) q_jk <= 1'b0; else if (ena) q_jk <= (j & ~q_jk) | (~k & q_jk);
  always @(posedge clk or negedge prn) if (!prn) q_sr <= 1'b1; else q_sr <= (s & ~q_sr) | (~r & q_sr);
  always @(posedge clk or negedge clrn) if (!clrn) q_t <= 1'b0; else if (ena) q_t <= t ^ q_t;
  assign y_foreign = q_t & q_jk;
  assign y_cell = d ^ a;
  always @* if (ena) q_latch = y_nand;
  assign y_sum = y_xor;
  assign y_cout = q_d;
  assign y_pad_in = d;
  assign y_pad_oe = ena ? y_or : 1'bz;
  always @(posedge clk or negedge clrn) if (!clrn) q_w <= 1'b0; else if (ena) q_w <= sclr ? 1'b0 : d;
endmodule
