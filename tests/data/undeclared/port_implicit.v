// Undeclared names standing alone in port connections and on the left of a
// continuous assignment are implicit wires, which the language allows.
module port_child(input x, output y);
  assign y = ~x;
endmodule

module port_implicit(input a, output y, output z);
  port_child u0(.x(a), .y(made));
  port_child u1(made, made2);
  assign lhs_made = made2;
  assign y = made;
  assign z = lhs_made;
endmodule
