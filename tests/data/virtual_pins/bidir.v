// A bidirectional port that the tests make a virtual pin: it drives d
// when oe is set, and y reads it.
module bidir (input oe, input d, inout io, output y);
    assign io = oe ? d : 1'bz;
    assign y = ~io;
endmodule
