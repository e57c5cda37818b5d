// The top is clean; a module no top reaches reads an undeclared name.
module unreached_top(input a, output y);
  assign y = ~a;
endmodule

module unreached_spare(input a, output y);
  assign y = a | spare_missing;
endmodule
