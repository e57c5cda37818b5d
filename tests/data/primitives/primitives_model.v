// Behavioural model of primitives.v.
module primitives(input a, b, c, d, clk, clrn, prn, ena, j, k, s, r, t,
                  output y_and, y_nand, y_or, y_nor, y_xor, y_xnor, y_inv, y_wire,
                  output reg q_d, q_dc, q_jk, q_sr, q_t, output y_foreign, y_cell);
  assign y_and = a & b & c;
  assign y_nand = ~(a & b);
  assign y_or = a | b | c | d;
  assign y_nor = ~(c | d);
  assign y_xor = a ^ d;
  assign y_xnor = ~(b ^ c);
  assign y_inv = ~d;
  assign y_wire = y_xor;
  always @(posedge clk or negedge clrn) if (!clrn) q_d <= 1'b0; else if (ena) q_d <= y_and;
  always @(posedge clk or negedge clrn) if (!clrn) q_dc <= 1'b0; else q_dc <= y_xor;
  always @(posedge clk or negedge clrn) if (!clrn) q_jk <= 1'b0; else if (ena) q_jk <= (j & ~q_jk) | (~k & q_jk);
  always @(posedge clk or negedge prn) if (!prn) q_sr <= 1'b1; else q_sr <= (s & ~q_sr) | (~r & q_sr);
  always @(posedge clk or negedge clrn) if (!clrn) q_t <= 1'b0; else if (ena) q_t <= t ^ q_t;
  assign y_foreign = q_t & q_jk;
  assign y_cell = d ^ a;
endmodule
