// Bits that reach one net from two places in the hierarchy.
module wire_through (input x, output y);
    assign y = x;
endmodule

module twice (input p, input q, output r);
    assign r = p ^ q;
endmodule

module tie_high (output y);
    assign y = 1'b1;
endmodule

module passthru (
    input  a,
    input  c,
    input  d,
    output b,
    output e,
    output f,
    output g
);
    wire mid, t;
    wire_through u0 (.x(a), .y(b));        // input and output are one bit
    wire_through u1 (.x(c), .y(mid));      // through a wire
    wire_through u2 (.x(mid), .y(e));
    twice        u3 (.p(d), .q(d), .r(f)); // one parent bit on two ports
    tie_high     u4 (.y(t));               // a constant through a port
    assign g = t & d;
endmodule
