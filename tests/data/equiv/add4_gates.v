// add4.v as a ripple of full adders, one gate per primitive.
module add4 (input [3:0] a, input [3:0] b, input ci, output [3:0] s, output co);
    wire [4:0] c;
    wire [3:0] p, g, t;
    assign c[0] = ci;
    assign co = c[4];
    genvar k;
    generate
        for (k = 0; k < 4; k = k + 1) begin : bit
            xor x1 (p[k], a[k], b[k]);
            and a1 (g[k], a[k], b[k]);
            xor x2 (s[k], p[k], c[k]);
            and a2 (t[k], p[k], c[k]);
            or o1 (c[k + 1], g[k], t[k]);
        end
    endgenerate
endmodule
