// picorv32 behind its memory interface, beside a multiplier whose results
// go nowhere (the sweep removes its registers) and a preserved register (a
// source assignment).
module cpu_top #(parameter SPARE_STEPS = 2)
              (input clk, input resetn, output trap, output mem_valid, output mem_instr, input mem_ready,
               output [31:0] mem_addr, output [31:0] mem_wdata, output [3:0] mem_wstrb, input [31:0] mem_rdata,
               output seen);
  picorv32 u_cpu(.clk(clk), .resetn(resetn), .trap(trap), .mem_valid(mem_valid), .mem_instr(mem_instr),
                 .mem_ready(mem_ready), .mem_addr(mem_addr), .mem_wdata(mem_wdata), .mem_wstrb(mem_wstrb),
                 .mem_rdata(mem_rdata), .pcpi_wr(1'b0), .pcpi_rd(32'b0), .pcpi_wait(1'b0), .pcpi_ready(1'b0),
                 .irq(32'b0));
  picorv32_pcpi_mul #(.STEPS_AT_ONCE(SPARE_STEPS))
      u_spare(.clk(clk), .resetn(resetn), .pcpi_valid(mem_ready), .pcpi_insn(mem_rdata), .pcpi_rs1(mem_rdata),
              .pcpi_rs2(mem_addr));
  (* preserve *) reg seen_q;
  always @(posedge clk) seen_q <= mem_ready;
  assign seen = seen_q;
endmodule

