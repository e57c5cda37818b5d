// A true dual-port RAM whose ports run on two clocks: a block RAM feature
// Fenwyr and Ombrel lack (their blocks run such a RAM on one clock).
module ram_two_clocks (
    input clka, input clkb, input wea, input web, input [7:0] aa, input [7:0] ab,
    input [7:0] da, input [7:0] db, output reg [7:0] qa, output reg [7:0] qb
);
    reg [7:0] mem [0:255];
    always @(posedge clka) begin
        if (wea) mem[aa] <= da;
        qa <= mem[aa];
    end
    always @(posedge clkb) begin
        if (web) mem[ab] <= db;
        qb <= mem[ab];
    end
endmodule
