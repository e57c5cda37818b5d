`default_nettype none
// Under `default_nettype none an undeclared name read on a right-hand side.
module nettype_none_rhs(input wire a, output wire y);
  assign y = a ^ w_missing;
endmodule
