// I/O buffers without their output enable, one on an exact pin: reported at
// the instance, elaboration fails, later I/O primitives are left unmapped.
module primitives_bad_io(input a, output y, z, inout pad);
  PAD_OUT_OE p_oe(.I(a), .O(y));
  PAD_BIDIR  p_io(.I(a), .IO(pad));
  PAD_OUT #(.LOCATION("PIN_A3"), .IO_STANDARD("LVDS")) p_pin(.I(a), .O(z));
endmodule
