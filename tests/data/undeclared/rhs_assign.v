// An undeclared name on the right of a continuous assignment.
module rhs_assign(input a, output y);
  assign y = a & undeclared_sig;
endmodule
