// A 16x8 FIFO as a user writes it: the write enable (wr_en and not full)
// reaches every bit of the word it writes.
module top (input clk, input rst, input wr_en, input rd_en, input [7:0] din, output [7:0] dout,
            output full, output empty);
  reg [7:0] mem [0:15];
  reg [4:0] wp, rp;
  assign full = (wp[3:0] == rp[3:0]) && (wp[4] != rp[4]);
  assign empty = wp == rp;
  always @(posedge clk) if (wr_en && !full) mem[wp[3:0]] <= din;
  always @(posedge clk or posedge rst)
    if (rst) begin wp <= 0; rp <= 0; end
    else begin
      if (wr_en && !full) wp <= wp + 1;
      if (rd_en && !empty) rp <= rp + 1;
    end
  assign dout = mem[rp[3:0]];
endmodule
