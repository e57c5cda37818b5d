// Register and latch primitives with every control they declare: the
// synchronous clear and load of REG_DCES, the asynchronous load of
// REG_DCEA (once loading 0, once 1), and the clear, preset and load of the
// latches; and REG_DCES marked as a WYSIWYG register, which becomes the
// family's register cell (once with a load, once with a clear alone).
module primitives_controls(input d, clk, clrn, prn, ena, sclr, sload, sdata, asdata, aload, nload,
                           output q_s, q_a0, q_a1, q_l, q_n, q_w, q_c);
  REG_DCES  r_s (.D(d), .CLK(clk), .CLRN(clrn), .PRN(prn), .ENA(ena), .SCLR(sclr), .SLOAD(sload),
                 .SDATA(sdata), .ASDATA(asdata), .Q(q_s));
  REG_DCEA  r_a0(.D(d), .CLK(clk), .CLRN(clrn), .ENA(ena), .ALOAD(aload), .ASDATA(1'b0), .Q(q_a0));
  REG_DCEA  r_a1(.D(d), .CLK(clk), .PRN(prn), .ENA(ena), .ALOAD(aload), .ASDATA(1'b1), .Q(q_a1));
  REG_DCES #(.IS_WYSIWYG("on")) r_w (.D(d), .CLK(clk), .CLRN(clrn), .ENA(ena), .SCLR(sclr), .SLOAD(sload),
                                     .SDATA(sdata), .Q(q_w));
  REG_DCES #(.IS_WYSIWYG("on")) r_c (.D(d), .CLK(clk), .ENA(ena), .SCLR(sclr), .Q(q_c));
  LATCH_DC  l_c (.D(d), .ENA(ena), .CLRN(clrn), .PRN(prn), .Q(q_l));
  LATCH_DCL l_n (.D(sdata), .ENA(ena), .CLRN(clrn), .PRN(prn), .NLOAD(nload), .Q(q_n));
endmodule
