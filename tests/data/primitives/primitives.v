// Every primitive family the primitive mapper turns into plain gates:
// gates, a wire, D registers with clear, preset and enable, JK, SR and T
// registers (emulated), and a cell of another tool that the shipped
// library mapping file renames; and a device logic cell by name fed a
// two-bit bus on its one-bit DATAA (only the bus's right bit is kept).
module primitives(input a, b, c, d, clk, clrn, prn, ena, j, k, s, r, t,
                  output y_and, y_nand, y_or, y_nor, y_xor, y_xnor, y_inv, y_wire,
                  output q_d, q_dc, q_jk, q_sr, q_t, y_foreign, y_cell);
  AND3  g_and (.IN1(a), .IN2(b), .IN3(c), .OUT(y_and));
  NAND2 g_nand(.IN1(a), .IN2(b), .OUT(y_nand));
  OR4   g_or  (.IN1(a), .IN2(b), .IN3(c), .IN4(d), .OUT(y_or));
  NOR2  g_nor (.IN1(c), .IN2(d), .OUT(y_nor));
  XOR2  g_xor (.IN1(a), .IN2(d), .OUT(y_xor));
  XNOR2 g_xnor(.IN1(b), .IN2(c), .OUT(y_xnor));
  INV   g_inv (.IN1(d), .OUT(y_inv));
  WIRE  g_wire(.IN1(y_xor), .OUT(y_wire));
  REG_DCE reg_d (.D(y_and), .CLK(clk), .CLRN(clrn), .ENA(ena), .Q(q_d));
  REG_DC  reg_dc(.D(y_xor), .CLK(clk), .CLRN(clrn), .Q(q_dc));
  REG_JKE reg_jk(.J(j), .K(k), .CLK(clk), .CLRN(clrn), .ENA(ena), .Q(q_jk));
  REG_SR  reg_sr(.S(s), .R(r), .CLK(clk), .PRN(prn), .Q(q_sr));
  REG_TE  reg_t (.T(t), .CLK(clk), .CLRN(clrn), .ENA(ena), .Q(q_t));
  ZX_AN2  f_and (.A(q_t), .B(q_jk), .Z(y_foreign));
  LGCELL #(.LUT_MASK(4'h6)) cell_xor(.dataa({c, d}), .datab(a), .combout(y_cell));
endmodule

// The other tool's cell, declared as its library declares it.
(* blackbox *) module ZX_AN2(input A, input B, output Z); endmodule
