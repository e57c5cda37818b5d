// A memory read without a clock, 64 words deep: the engines take it into a
// LUT-RAM for a family whose LUT-RAM size they put at 64 words, but the
// family's LUT-RAM atom holds 32 bits on 5 address lines, so synthesis must
// refuse it there. Families with a smaller LUT-RAM make it registers.
module ram_legality (
    input clk, input we, input [5:0] wa, input [3:0] wd, input [5:0] ra, output [3:0] rd
);
    reg [3:0] mem [0:63];
    always @(posedge clk) if (we) mem[wa] <= wd;
    assign rd = mem[ra];
endmodule
