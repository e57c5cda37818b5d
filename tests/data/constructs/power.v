// Powers with constant and variable operands.
module power (
    input  [3:0]        a,
    input  [2:0]        e,
    input  signed [3:0] sa,
    output [15:0]       sq,
    output [15:0]       two_e,
    output [15:0]       a_e,
    output signed [15:0] sa_e,
    output [7:0]        three_e
);
    assign sq      = a ** 2;
    assign two_e   = 2 ** e;
    assign a_e     = a ** e;
    assign sa_e    = sa ** e;
    assign three_e = 3 ** e;
endmodule
