// Memories of every kind the RAM atoms take, side by side: a register file
// (one write port, two unclocked reads), a small LUT-RAM, a ROM read from a
// hex file, a true dual-port RAM and a clocked-read RAM large enough for a
// block.
module ram_atoms (
    input clk,
    input we, input [4:0] wa, input [15:0] wd, input [4:0] ra1, input [4:0] ra2,
    output [15:0] rd1, output [15:0] rd2,
    input lwe, input [3:0] la, input [3:0] ld, output [3:0] lq,
    input [4:0] romaddr, output reg [7:0] romq,
    input awe, input [3:0] aa, input [7:0] ad, output reg [7:0] aq,
    input bwe, input [3:0] ba, input [7:0] bd, output reg [7:0] bq,
    input mwe, input [7:0] mwa, input [7:0] mwd, input mre, input [7:0] mra, output reg [7:0] mq
);
    reg [15:0] regs [0:31];
    always @(posedge clk) if (we) regs[wa] <= wd;
    assign rd1 = regs[ra1];
    assign rd2 = regs[ra2];

    reg [3:0] small [0:15];
    always @(posedge clk) if (lwe) small[la] <= ld;
    assign lq = small[la];

    reg [7:0] rom [0:31];
    initial $readmemh("ram_rom.hex", rom);
    always @(posedge clk) romq <= rom[romaddr];

    // Both ports in one block: port B wins when both write one word.
    reg [7:0] tdp [0:15];
    always @(posedge clk) begin
        if (awe) tdp[aa] <= ad;
        if (bwe) tdp[ba] <= bd;
        aq <= tdp[aa];
        bq <= tdp[ba];
    end

    reg [7:0] big [0:255];
    always @(posedge clk) begin
        if (mwe) big[mwa] <= mwd;
        if (mre) mq <= big[mra];
    end
endmodule
