// A partition whose ports show each kind of connection finding, with a
// parameter set by its instance.
module leaf #(parameter W = 1) (input [W-1:0] a, input unused, output [W-1:0] y, output high, output low);
  assign y = a;
  assign high = 1'b1;
  assign low = 1'b0;
endmodule

module ports_top(input a, input b, output y, output h);
  leaf #(.W(1)) u_leaf(.a(a), .unused(b), .y(y), .high(h));
endmodule
