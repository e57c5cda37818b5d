// I/O buffers whose output enable is left open: each is reported at its
// instance and elaboration fails.
module primitives_bad_io(input a, output y, inout pad);
  PAD_OUT_OE p_oe(.I(a), .O(y));
  PAD_BIDIR  p_io(.I(a), .IO(pad));
endmodule
