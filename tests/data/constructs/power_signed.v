// Powers by signed exponents, negative ones included: an unsigned base,
// a signed base, and a one-bit signed base (0 or -1).
module power_signed (
    input  [3:0]         a,
    input  signed [3:0]  sa,
    input  signed [2:0]  se,
    input  signed [0:0]  s1,
    output [7:0]         a_se,
    output signed [7:0]  sa_se,
    output signed [3:0]  s1_se,
    output signed [7:0]  sa_m1
);
    assign a_se  = a ** se;
    assign sa_se = sa ** se;
    assign s1_se = s1 ** se;
    assign sa_m1 = sa ** -3'sd1;
endmodule
