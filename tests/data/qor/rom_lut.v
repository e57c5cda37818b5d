module top(input [5:0] x, output [3:0] y);
  wire [63:0] t0 = 64'h6996_9669_9669_6996;
  wire [63:0] t1 = 64'h0123_4567_89ab_cdef;
  wire [63:0] t2 = 64'hfedc_ba98_7654_3210;
  wire [63:0] t3 = 64'h8000_0000_0000_0001;
  assign y = {t3[x], t2[x], t1[x], t0[x]};
endmodule
