// Two partitions of one module "core" under the top, a constant input and
// an internal net between two gates of a core.
module top (input a, input b, input c, output y, output z);
    core u1 (.i(a), .j(c), .o(y));
    core u2 (.i(b), .j(1'b1), .o(z));
endmodule

module core (input i, input j, output o);
    wire t = i & j;
    assign o = t ^ i;
endmodule
