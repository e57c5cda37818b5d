// The top reaches its one other module with that module's default
// parameters, and that module reads an undeclared name.
module reached_top(input a, output y);
  reached_sub u (.a(a), .y(y));
endmodule

module reached_sub #(parameter W = 1) (input [W-1:0] a, output [W-1:0] y);
  assign y = a & sub_missing;
endmodule
