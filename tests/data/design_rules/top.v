// Two child instances that the settings of the design-rule cases name as
// partitions, or not.
module leaf(input a, output y);
  assign y = ~a;
endmodule

module top(input a, input b, output ya, output yb);
  leaf u_a(.a(a), .y(ya));
  leaf u_b(.a(b), .y(yb));
endmodule
