// An IP partition u_ip below the top and the IP partition u_core nested in
// it. Top pin a reaches two IP inputs; the IP's input c is driven by logic;
// the IP output y reaches two top-level outputs; the nested core's output
// reaches z through the IP's output k.
module top (input a, input b, input c, output y0, output y1, output z);
    wire w;
    ip u_ip (.a(a), .b(a), .c(b & c), .y(w), .k(z));
    assign y0 = w;
    assign y1 = w;
endmodule

module ip (input a, input b, input c, output y, output k);
    core u_core (.d(a), .q(k));
    assign y = b ^ c;
endmodule

module core (input d, output q);
    assign q = ~d;
endmodule
