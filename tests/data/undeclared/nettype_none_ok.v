`default_nettype none
// Every net declared: `default_nettype none is no error by itself.
module nettype_none_ok(input wire a, input wire b, output wire y);
  wire t;
  assign t = a & b;
  assign y = ~t;
endmodule
