// Shifts and selects by a variable or signed amount.
module shifts (
    input  [15:0]       a,
    input  [3:0]        i,
    input  signed [3:0] si,
    input  [7:0]        v,
    input  [2:0]        k,
    input               b,
    output [3:0]        up,
    output [3:0]        down,
    output [3:0]        sup,
    output [3:0]        sdown,
    output              bit_hi,
    output              bit_asc,
    output [15:0]       shl_s,
    output [15:0]       shr_s,
    output signed [15:0] ashr_s,
    output reg [15:0]   lhs_part,
    output reg [7:0]    lhs_bit
);
    wire [10:3] hi = v;          // a non-zero range
    wire [0:7]  asc = v;         // an ascending range
    assign up     = a[i +: 4];
    assign down   = a[i -: 4];
    assign sup    = a[si +: 4];  // may start below the vector
    assign sdown  = a[si -: 4];
    assign bit_hi = hi[k + 3];
    assign bit_asc = asc[k];
    assign shl_s  = a << si;
    assign shr_s  = a >> si;
    assign ashr_s = $signed(a) >>> si;
    always @* begin
        lhs_part = 16'h0;
        lhs_part[i +: 4] = v[3:0];
        lhs_bit = 8'hff;
        lhs_bit[k] = b;
    end
endmodule
