// Device cells instantiated by name next to ordinary logic: a logic cell
// with its ports written in mixed case, one fed a three-bit bus on its
// one-bit DATAA (only bus[0] is kept), and a register cell.
module wys_top(input clk, input a, input b, input c, input [2:0] bus, output y, output z, output q, output w);
  LGCELL #(.LUT_MASK(4'h8)) and_cell (.DataA(a), .DATAB(b), .combout(y));
  LGCELL #(.LUT_MASK(4'h6)) xor_cell (.dataa(bus), .datab(c), .combout(z));
  FFCELL #(.POWER_UP("low")) q_reg (.d(y), .clk(clk), .q(q));
  assign w = q | c;
endmodule
