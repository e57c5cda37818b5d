// Top of the analysis fixture: instantiates a module defined only in the
// project folder (leaf.v), which is not in the file list.
module top(input a, input b, output y);
  wire t;
  and_gate u0(.a(a), .b(b), .y(t));
  leaf u1(.x(t), .y(y));
endmodule
