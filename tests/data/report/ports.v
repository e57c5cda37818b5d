// A partition whose ports show each kind of connection finding.
module leaf(input a, input unused, output y, output high, output low);
  assign y = a;
  assign high = 1'b1;
  assign low = 1'b0;
endmodule

module ports_top(input a, input b, output y, output h);
  leaf u_leaf(.a(a), .unused(b), .y(y), .high(h));
endmodule
