// Device cells instantiated by name next to ordinary logic: logic cells
// with their ports written in mixed case, one fed a three-bit bus on its
// one-bit DATAA (only bus[0] is kept), and a register cell with an enable
// and an asynchronous clear.
module wys_top(input clk, input a, input b, input c, input en, input rst_n, input [2:0] bus,
               output y, output z, output m, output q, output w);
  LGCELL #(.LUT_MASK(4'h8)) and_cell (.DataA(a), .DATAB(b), .combout(y));
  LGCELL #(.LUT_MASK(4'h6)) xor_cell (.dataa(bus), .datab(c), .combout(z));
  LGCELL #(.LUT_MASK(8'hE8)) maj_cell (.dataa(a), .datab(b), .datac(c), .combout(m));
  FFCELL #(.POWER_UP("low")) q_reg (.d(y), .clk(clk), .ena(en), .clrn(rst_n), .q(q));
  assign w = q | c;
endmodule
