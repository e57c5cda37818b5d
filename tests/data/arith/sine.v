// A fixed-point sine, written as a user would: the angle's quadrant
// folds it onto a quarter wave, and an odd polynomial of degree 7 in
// Horner form gives sin(x) = x (c1 + x^2 (c3 + x^2 (c5 + x^2 c7))).
// Angle: 18 bits, a full turn being 2^18; result: signed Q1.22.
// Four multipliers of about 24 bits: tens of thousands of AND nodes.
module top (input [17:0] angle, output [23:0] sine);
    // Quarter-wave folding: x in [0, 1) of a quarter turn, as Q0.16.
    wire [1:0]  quadrant = angle[17:16];
    wire [15:0] phase = quadrant[0] ? ~angle[15:0] : angle[15:0];
    // x in radians, Q1.23 (pi/2 * phase / 2^16): 16 x 24 bits.
    localparam [23:0] HALF_PI = 24'd13176795;  // pi/2 * 2^23
    wire [39:0] x_full = phase * HALF_PI;
    wire [23:0] x = x_full[39:16];             // Q1.23
    wire [47:0] x2_full = x * x;
    wire [23:0] x2 = x2_full[47:24];           // Q2.22: x^2 reaches 2.47
    // Coefficients, Q1.23 magnitudes with their signs: 1, -1/6, 1/120, -1/5040.
    localparam [23:0] C3 = 24'd1398101, C5 = 24'd69905, C7 = 24'd1664;
    wire [47:0] t7 = x2 * C7;
    wire [23:0] s5 = C5 - t7[45:22];
    wire [47:0] t5 = x2 * s5;
    wire [23:0] s3 = C3 - t5[45:22];
    wire [47:0] t3 = x2 * s3;
    wire [23:0] s1 = 24'd8388608 - t3[45:22];  // 1 - ...
    wire [47:0] y_full = x * s1;
    wire [23:0] y = y_full[47:24];              // Q0.23 over one bit more: Q1.22
    assign sine = quadrant[1] ? -y : y;
endmodule
