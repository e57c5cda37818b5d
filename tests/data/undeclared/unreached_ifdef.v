// The top names its other module only where no macro is defined, so that
// module is not reached; it reads an undeclared name.
module unreached_ifdef(input a, output y);
`ifdef UNREACHED_IFDEF_NEVER_DEFINED
  unreached_ifdef_sub u (.a(a), .y(y));
`else
  assign y = ~a;
`endif
endmodule

module unreached_ifdef_sub(input a, output y);
  assign y = a & ifdef_missing;
endmodule
