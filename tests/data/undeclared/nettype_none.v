`default_nettype none
// Under `default_nettype none even a port connection declares no net.
module nettype_child(input wire x, output wire y);
  assign y = x;
endmodule

module nettype_none(input wire a, output wire y);
  nettype_child u(.x(a), .y(w_made));
  assign y = a;
endmodule
`default_nettype wire
