// Integer square roots, restoring, one result bit per step as a textbook
// writes it: r*r <= x < (r+1)*(r+1). "top" is four lanes of a 32-bit root
// (large enough logic for the large-logic mapping, and quick to prove
// equivalent lane by lane); "isqrt64" is one 64-bit root.
module isqrt #(parameter N = 32) (input [N-1:0] x, output reg [N/2-1:0] r);
    reg [N+1:0] rem;
    reg [N/2+1:0] trial;
    integer i;
    always @* begin
        rem = 0;
        r = 0;
        for (i = N/2 - 1; i >= 0; i = i - 1) begin
            rem = {rem[N-1:0], x[2*i+1 -: 2]};
            trial = {r, 2'b01};
            if (rem >= trial) begin
                rem = rem - trial;
                r = {r[N/2-2:0], 1'b1};
            end else begin
                r = {r[N/2-2:0], 1'b0};
            end
        end
    end
endmodule

module top (input [127:0] x, output [63:0] r);
    genvar l;
    generate
        for (l = 0; l < 4; l = l + 1) begin : lane
            isqrt #(32) root (.x(x[32*l +: 32]), .r(r[16*l +: 16]));
        end
    endgenerate
endmodule

module isqrt64 (input [63:0] x, output [31:0] r);
    isqrt #(64) root (.x(x), .r(r));
endmodule
