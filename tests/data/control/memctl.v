// The command-selection logic of a memory controller, written as a user
// would: eight requesters, eight banks with an open row each. A request
// that hits an open row of a ready bank wins over one that needs the row
// opened; among equals, round robin from the last grant. The chosen
// request's address and data are multiplexed out, its command is decoded
// (activate, read, write, precharge, refresh), and the bank state it
// changes is written back. Combinational: wide multiplexing (an 8-way
// select of rows per requester, of 56-bit requests for the winner),
// decoders and priority chains, and no arithmetic beyond compares.
module top (
    input  [7:0]      req,           // requester wants service
    input  [8*3-1:0]  cmd,           // per requester: 0 read, 1 write, 2 read-auto-precharge, 3 write-auto-precharge, 4 refresh
    input  [8*27-1:0] addr,          // per requester: {row[13:0], bank[2:0], col[9:0]}
    input  [8*32-1:0] wdata,
    input  [7:0]      bank_open,
    input  [8*14-1:0] open_row,
    input  [7:0]      bank_ready,    // the bank's timers allow a command now
    input  [2:0]      last,          // last requester granted
    input             refresh_due,
    input  [3:0]      mode,          // 0 normal, 1 reads first, 2 writes first, 3 closed page, 8+ hold
    output reg        valid,
    output reg [2:0]  grant,
    output reg [7:0]  grant_onehot,
    output reg [2:0]  issue,         // 0 nop, 1 activate, 2 read, 3 write, 4 precharge, 5 refresh, 6 precharge all
    output reg [2:0]  issue_bank,
    output reg [13:0] issue_row,
    output reg [9:0]  issue_col,
    output reg [31:0] issue_data,
    output reg        auto_precharge,
    output reg [7:0]  next_open,
    output reg [8*14-1:0] next_row,
    output reg [7:0]  ack
);
    integer i, j, k;
    reg [2:0]  rb [0:7];
    reg [13:0] rr [0:7];
    reg [2:0]  rc [0:7];
    reg [7:0]  hit, need_open, need_close, ready, wants, pick;
    reg [13:0] row_of_bank;
    reg [2:0]  b;
    reg        found;

    always @* begin
        for (i = 0; i < 8; i = i + 1) begin
            rb[i] = addr[27*i + 10 +: 3];
            rr[i] = addr[27*i + 13 +: 14];
            rc[i] = cmd[3*i +: 3];
            b = rb[i];
            row_of_bank = open_row[14*b +: 14];
            hit[i] = req[i] && rc[i] != 3'd4 && bank_open[b] && row_of_bank == rr[i];
            need_close[i] = req[i] && rc[i] != 3'd4 && bank_open[b] && row_of_bank != rr[i];
            need_open[i] = req[i] && rc[i] != 3'd4 && !bank_open[b];
            ready[i] = bank_ready[b];
        end

        // Which requests may go now, by mode.
        case (mode)
            4'd1: begin
                wants = hit & ready;
                for (i = 0; i < 8; i = i + 1)
                    if ((rc[i] == 3'd0 || rc[i] == 3'd2) && hit[i] && ready[i]) begin
                        for (j = 0; j < 8; j = j + 1)
                            if (rc[j] == 3'd1 || rc[j] == 3'd3) wants[j] = 1'b0;
                    end
            end
            4'd2: begin
                wants = hit & ready;
                for (i = 0; i < 8; i = i + 1)
                    if ((rc[i] == 3'd1 || rc[i] == 3'd3) && hit[i] && ready[i]) begin
                        for (j = 0; j < 8; j = j + 1)
                            if (rc[j] == 3'd0 || rc[j] == 3'd2) wants[j] = 1'b0;
                    end
            end
            4'd3: wants = hit & ready & ~need_close;
            default: wants = mode[3] ? 8'd0 : hit & ready;
        endcase
        if (wants == 8'd0 && !mode[3]) wants = (need_open | need_close) & ready;

        // Round robin from the requester after the last grant.
        pick = 8'd0;
        found = 1'b0;
        grant = 3'd0;
        for (k = 1; k <= 8; k = k + 1) begin
            j = (last + k) % 8;
            if (!found && wants[j]) begin
                found = 1'b1;
                grant = j[2:0];
                pick[j] = 1'b1;
            end
        end
        valid = found || (refresh_due && !mode[3]);
        grant_onehot = pick;

        issue = 3'd0;
        issue_bank = rb[grant];
        issue_row = rr[grant];
        issue_col = addr[27*grant +: 10];
        issue_data = wdata[32*grant +: 32];
        auto_precharge = 1'b0;
        next_open = bank_open;
        next_row = open_row;
        ack = 8'd0;
        if (refresh_due && !mode[3]) begin
            if (|bank_open) begin
                issue = 3'd6;
                next_open = 8'd0;
            end else begin
                issue = 3'd5;
            end
        end else if (found) begin
            b = rb[grant];
            if (need_close[grant]) begin
                issue = 3'd4;
                next_open[b] = 1'b0;
            end else if (need_open[grant]) begin
                issue = 3'd1;
                next_open[b] = 1'b1;
                next_row[14*b +: 14] = rr[grant];
            end else begin
                case (rc[grant])
                    3'd0: issue = 3'd2;
                    3'd1: issue = 3'd3;
                    3'd2: begin issue = 3'd2; auto_precharge = 1'b1; end
                    3'd3: begin issue = 3'd3; auto_precharge = 1'b1; end
                    default: issue = 3'd0;
                endcase
                if (auto_precharge || mode == 4'd3) next_open[b] = 1'b0;
                ack[grant] = 1'b1;
            end
        end
    end
endmodule
