// HDL primitives on the design model: gates, a wire, D registers with
// clear, preset and enable, JK, SR and T registers (emulated), a latch with
// an emulation mode, a carry cell, an input pad and an output pad with an
// enable, a cell of another tool that the shipped library mapping file
// renames, a device logic cell with a hexadecimal truth table, and a
// register marked as a WYSIWYG register (the family's register cell).
module ddm_primitives(input a, b, c, d, clk, clrn, prn, ena, j, k, s, r, t, sclr,
                      output y_and, y_nand, y_or, y_nor, y_xor, y_xnor, y_inv, y_wire,
                      output q_d, q_dc, q_jk, q_sr, q_t, y_foreign, y_cell,
                      output q_latch, y_sum, y_cout, y_pad_in, y_pad_oe, q_w);
  AND3  g_and (.IN1(a), .IN2(b), .IN3(c), .OUT(y_and));
  NAND2 g_nand(.IN1(a), .IN2(b), .OUT(y_nand));
  OR4   g_or  (.IN1(a), .IN2(b), .IN3(c), .IN4(d), .OUT(y_or));
  NOR2  g_nor (.IN1(c), .IN2(d), .OUT(y_nor));
  XOR2  g_xor (.IN1(a), .IN2(d), .OUT(y_xor));
  XNOR2 g_xnor(.IN1(b), .IN2(c), .OUT(y_xnor));
  INV   g_inv (.IN1(d), .OUT(y_inv));
  WIRE  g_wire(.IN1(y_xor), .OUT(y_wire));
  REG_DCE reg_d (.D(y_and), .CLK(clk), .CLRN(clrn), .ENA(ena), .Q(q_d));
  REG_DC  reg_dc(.D(y_xor), .CLK(clk), .CLRN(clrn), .PRN(prn), .Q(q_dc));
  REG_JKE reg_jk(.J(j), .K(k), .CLK(clk), .CLRN(clrn), .ENA(ena), .Q(q_jk));
  REG_SR  reg_sr(.S(s), .R(r), .CLK(clk), .PRN(prn), .Q(q_sr));
  REG_TE  reg_t (.T(t), .CLK(clk), .CLRN(clrn), .ENA(ena), .Q(q_t));
  ZX_AN2  f_and (.A(q_t), .B(q_jk), .Z(y_foreign));
  LGCELL #(.LUT_MASK(64'h6666)) cell_xor(.DATAA(d), .DATAB(a), .COMBOUT(y_cell));
  LATCH_DC #(.EMULATION_MODE("RWB")) l_d(.D(y_nand), .ENA(ena), .Q(q_latch));
  CARRY_CELL cc   (.SIN(y_xor), .CIN(q_d), .SOUT(y_sum), .COUT(y_cout));
  PAD_IN     p_in (.I(d), .O(y_pad_in));
  PAD_OUT_OE p_oe (.I(y_or), .OE(ena), .O(y_pad_oe));
  REG_DCES #(.IS_WYSIWYG("on")) r_w(.D(d), .CLK(clk), .CLRN(clrn), .ENA(ena), .SCLR(sclr), .Q(q_w));
endmodule

// The other tool's cell and the device's logic cell, declared as their
// libraries declare them.
(* blackbox *) module ZX_AN2(input A, input B, output Z); endmodule
(* blackbox *) module LGCELL(input DATAA, DATAB, DATAC, DATAD, DATAE, DATAF, output COMBOUT);
  parameter LUT_MASK = 0;
endmodule
