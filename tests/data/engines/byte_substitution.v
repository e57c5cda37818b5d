// A byte-substitution round stage: each byte of the state goes through an
// S-box and is mixed with a byte of the round key. The round key is reset
// to 0 and never loaded: its bytes only rotate among themselves, and the
// last one only reloads itself, so every key bit is 0 for good. The tweak
// byte also only reloads itself, but it powers up to all ones and resets
// to 0: it is no constant.
module top (input clk, input rst, input start, input [31:0] din, output reg [31:0] dout, output reg done);
  function [3:0] sbox4(input [3:0] x);
    case (x)
      4'h0: sbox4 = 4'hc; 4'h1: sbox4 = 4'h5; 4'h2: sbox4 = 4'h6; 4'h3: sbox4 = 4'hb;
      4'h4: sbox4 = 4'h9; 4'h5: sbox4 = 4'h0; 4'h6: sbox4 = 4'ha; 4'h7: sbox4 = 4'hd;
      4'h8: sbox4 = 4'h3; 4'h9: sbox4 = 4'he; 4'ha: sbox4 = 4'hf; 4'hb: sbox4 = 4'h8;
      4'hc: sbox4 = 4'h4; 4'hd: sbox4 = 4'h7; 4'he: sbox4 = 4'h1; default: sbox4 = 4'h2;
    endcase
  endfunction
  function [7:0] sbox(input [7:0] x);
    sbox = {sbox4(x[7:4]) ^ x[3:0], sbox4(x[3:0] ^ x[7:4])};
  endfunction
  reg [31:0] state;
  reg [7:0] k0, k1, k2, k3;
  reg [2:0] round;
  reg [7:0] tweak = 8'hff;
  always @(posedge clk or posedge rst)
    if (rst) begin
      state <= 0; k0 <= 0; k1 <= 0; k2 <= 0; k3 <= 0; tweak <= 0; round <= 0; done <= 0; dout <= 0;
    end else begin
      k0 <= k1; k1 <= k2; k2 <= k0;
      if (start) k3 <= k3;
      tweak <= tweak;
      if (start) begin
        state <= din;
        round <= 0;
        done <= 0;
      end else if (round != 3'd4) begin
        state <= {sbox(state[31:24]) ^ k3, sbox(state[23:16]) ^ k2, sbox(state[15:8]) ^ k1, sbox(state[7:0]) ^ k0};
        round <= round + 3'd1;
      end else begin
        dout <= state ^ {4{tweak}};
        done <= 1;
      end
    end
endmodule
