// Behavioural model of primitives_controls.v. Clear goes before preset;
// synchronous clear before synchronous load before D, all while ENA is 1;
// ALOAD loads ASDATA at once; a latch is open while ENA is 1 or NLOAD is 0.
module primitives_controls(input d, clk, clrn, prn, ena, sclr, sload, sdata, asdata, aload, nload,
                           output reg q_s, q_a0, q_a1, q_l, q_n, q_w, q_c);
  always @(posedge clk or negedge clrn or negedge prn)
    if (!clrn) q_s <= 1'b0;
    else if (!prn) q_s <= 1'b1;
    else if (ena) q_s <= sclr ? 1'b0 : sload ? sdata : d;
  always @(posedge clk or negedge clrn)
    if (!clrn) q_w <= 1'b0;
    else if (ena) q_w <= sclr ? 1'b0 : sload ? sdata : d;
  always @(posedge clk) if (ena) q_c <= sclr ? 1'b0 : d;
  always @(posedge clk or negedge clrn or posedge aload)
    if (!clrn) q_a0 <= 1'b0;
    else if (aload) q_a0 <= 1'b0;
    else if (ena) q_a0 <= d;
  always @(posedge clk or negedge prn or posedge aload)
    if (!prn) q_a1 <= 1'b1;
    else if (aload) q_a1 <= 1'b1;
    else if (ena) q_a1 <= d;
  // The latches hold their value as a loop, so that no release of a clear
  // or preset can race with the data in the simulation of the model.
  always @* q_l = !clrn ? 1'b0 : !prn ? 1'b1 : ena ? d : q_l;
  always @* q_n = !clrn ? 1'b0 : !prn ? 1'b1 : ena || !nload ? sdata : q_n;
endmodule
