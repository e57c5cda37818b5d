// Four lanes of a 32-bit integer square root (restoring, one result bit
// per step): large enough logic for the large-logic mapping, and quick to
// prove equivalent lane by lane.
module isqrt32 (input [31:0] x, output reg [15:0] r);
    reg [33:0] rem;
    reg [17:0] trial;
    integer i;
    always @* begin
        rem = 0;
        r = 0;
        for (i = 15; i >= 0; i = i - 1) begin
            rem = {rem[31:0], x[2*i+1 -: 2]};
            trial = {r, 2'b01};
            if (rem >= trial) begin
                rem = rem - trial;
                r = {r[14:0], 1'b1};
            end else begin
                r = {r[14:0], 1'b0};
            end
        end
    end
endmodule

module top (input [127:0] x, output [63:0] r);
    genvar l;
    generate
        for (l = 0; l < 4; l = l + 1) begin : lane
            isqrt32 root (.x(x[32*l +: 32]), .r(r[16*l +: 16]));
        end
    endgenerate
endmodule
