// Memories of every form the gate netlist keeps as RAM nodes, side by
// side: a register file (one write port, two reads at once), a ROM filled
// from a hex file and read at the clock, a ROM written as a case table, a
// RAM with initial contents, a bidirectional dual-port RAM on one clock
// (port B wins on one word), another on two clocks with byte enables, and
// a memory written by two ports that reads elsewhere, which no RAM node
// fits and stays registers.
module ram_nodes (
    input clk, input clk2,
    input rf_we, input [3:0] rf_wa, input [15:0] rf_wd, input [3:0] rf_ra1, input [3:0] rf_ra2,
    output [15:0] rf_rd1, output [15:0] rf_rd2,
    input [6:0] rom_a, output reg [11:0] rom_q,
    input [3:0] tab_a, output reg [7:0] tab_y,
    input ini_we, input [2:0] ini_a, input [5:0] ini_d, output [5:0] ini_q,
    input awe, input [5:0] aa, input [7:0] ad, output reg [7:0] aq,
    input bwe, input [5:0] ba, input [7:0] bd, output reg [7:0] bq,
    input [1:0] cbe, input [6:0] ca, input [15:0] cd, output reg [15:0] cq,
    input [1:0] dbe, input [6:0] da, input [15:0] dd, output reg [15:0] dq,
    input two_we0, input two_we1, input [2:0] two_wa0, input [2:0] two_wa1, input [2:0] two_ra,
    output [3:0] two_rd
);
    reg [15:0] rf [0:15];
    always @(posedge clk) if (rf_we) rf[rf_wa] <= rf_wd;
    assign rf_rd1 = rf[rf_ra1];
    assign rf_rd2 = rf[rf_ra2];

    reg [11:0] rom [0:127];
    initial $readmemh("ram_nodes_rom.hex", rom);
    always @(posedge clk) rom_q <= rom[rom_a];

    always @* begin
        case (tab_a)
            4'd0: tab_y = 8'h3c;  4'd1: tab_y = 8'ha5;  4'd2: tab_y = 8'h0f;  4'd3: tab_y = 8'h81;
            4'd4: tab_y = 8'h42;  4'd5: tab_y = 8'h99;  4'd6: tab_y = 8'h17;  4'd7: tab_y = 8'he0;
            4'd8: tab_y = 8'h5a;  4'd9: tab_y = 8'h66;  4'd10: tab_y = 8'hc3; 4'd11: tab_y = 8'h24;
            default: tab_y = 8'h00;
        endcase
    end

    reg [5:0] ini [0:7];
    integer n;
    initial for (n = 0; n < 8; n = n + 1) ini[n] = n * 5 + 3;
    always @(posedge clk) if (ini_we) ini[ini_a] <= ini_d;
    assign ini_q = ini[ini_a];

    reg [7:0] tdp [0:63];
    always @(posedge clk) begin
        if (awe) tdp[aa] <= ad;
        if (bwe) tdp[ba] <= bd;
        aq <= tdp[aa];
        bq <= tdp[ba];
    end

    reg [15:0] wide [0:127];
    always @(posedge clk) begin
        if (cbe[0]) wide[ca][7:0] <= cd[7:0];
        if (cbe[1]) wide[ca][15:8] <= cd[15:8];
        cq <= wide[ca];
    end
    always @(posedge clk2) begin
        if (dbe[0]) wide[da][7:0] <= dd[7:0];
        if (dbe[1]) wide[da][15:8] <= dd[15:8];
        dq <= wide[da];
    end

    reg [3:0] two [0:7];
    always @(posedge clk) if (two_we0) two[two_wa0] <= {two_wa1, two_we1};
    always @(posedge clk) if (two_we1) two[two_wa1] <= {two_wa0, two_we0};
    assign two_rd = two[two_ra];
endmodule
