// Memories read without a clock that the smaller LUT-RAMs cannot hold: 64
// words (more than a 32-word LUT-RAM on 5 address lines), and 32 words
// addressed through 6 lines. Each becomes RAM atoms the family accepts or
// registers and logic; synthesis never fails on them.
module ram_legality (
    input clk, input we, input [5:0] wa, input [3:0] wd, input [5:0] ra, output [3:0] rd,
    input we2, input [5:0] wa2, input [3:0] wd2, input [5:0] ra2, output [3:0] rd2
);
    reg [3:0] mem [0:63];
    always @(posedge clk) if (we) mem[wa] <= wd;
    assign rd = mem[ra];

    reg [3:0] low [0:31];
    always @(posedge clk) if (we2 && wa2 < 32) low[wa2] <= wd2;
    assign rd2 = ra2 < 32 ? low[ra2] : 4'd0;
endmodule
