module leaf(input x, output y);
  assign y = ~x;
endmodule
