// A parameterised module: checked with its default parameter values.
module parameterised #(parameter W = 4) (input [W-1:0] a, output y);
  assign y = ^a | p_missing;
endmodule
