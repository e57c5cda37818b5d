module top(input [3:0] a, input [3:0] b, output [7:0] qa, output [7:0] qb);
  function [7:0] sq(input [3:0] x);
    case (x)
      4'd0: sq = 8'd0; 4'd1: sq = 8'd1; 4'd2: sq = 8'd4; 4'd3: sq = 8'd9;
      4'd4: sq = 8'd16; 4'd5: sq = 8'd25; 4'd6: sq = 8'd36; 4'd7: sq = 8'd49;
      4'd8: sq = 8'd64; 4'd9: sq = 8'd81; 4'd10: sq = 8'd100; 4'd11: sq = 8'd121;
      4'd12: sq = 8'd144; 4'd13: sq = 8'd169; 4'd14: sq = 8'd196; default: sq = 8'd225;
    endcase
  endfunction
  assign qa = sq(a);
  assign qb = sq(b) ^ sq(a);
endmodule
