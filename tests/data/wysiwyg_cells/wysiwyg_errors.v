// Device cells written wrongly: a port the cell does not have, driven by a
// signal, and an instance named with the reserved word NULL.
module wys_bad(input a, input b, output y, output z);
  LGCELL #(.LUT_MASK(4'h8)) u1 (.dataa(a), .datab(b), .datax(b), .combout(y));
  LGCELL NULL (.dataa(a), .combout(z));
endmodule
