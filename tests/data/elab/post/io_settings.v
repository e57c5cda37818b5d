// I/O buffers whose I/O settings are written as parameters: the settings
// become assignments on the buffers' instances (one of them inside a
// hierarchy below the top), and through them on the I/O atoms of the pads.
module io_settings(input a, input b, input c, output y, output z, output v);
  wire w;
  PAD_IN  #(.IO_STANDARD("SSTL-15"), .LOCATION("IOBANK_2")) p_in(.I(a), .O(w));
  PAD_OUT #(.IO_STANDARD("LVDS"), .CURRENT_STRENGTH("8mA"), .LOCATION("IOBANK_3")) p_out(.I(w), .O(y));
  PAD_OUT #(.IO_STANDARD("none")) p_z(.I(b), .O(z));
  io_leaf u_leaf(.c(c), .v(v));
endmodule

module io_leaf(input c, output v);
  PAD_OUT #(.IO_STANDARD("HSTL-18")) p_leaf(.I(c), .O(v));
endmodule
