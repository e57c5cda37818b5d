// An undeclared name read in an always body.
module always_body(input a, input b, output reg q);
  always @* begin
    q = n1 | b;
  end
endmodule
