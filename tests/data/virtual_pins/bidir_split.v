// bidir.v with io split as a virtual pin: its reading side is the input
// "io~in", its driving side the output "io~out".
module bidir (input oe, input d, input \io~in , output \io~out , output y);
    assign \io~out = oe ? d : 1'bz;
    assign y = ~\io~in ;
endmodule
