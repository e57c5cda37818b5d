// A Verilog module whose ports "a" and "A" differ only in letter case.
module cased(input a, input A, output y);
  assign y = a & ~A;
endmodule
