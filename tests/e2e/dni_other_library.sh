#!/usr/bin/env bash
# A module of another library on the design-interface road (--dni): it is
# elaborated apart from the module that instantiates it. Without parameter
# values its instances get the module as written; instances that give
# parameter values get one module per set of values, elaborated with them,
# and an INIT_FILE, given by the instance or the module's own, names its
# file from the folder of the instantiating module's source. Each time the
# atoms behave as the source.
source "$(dirname "$0")/lib.sh"
need_tools yosys
cd "$work"

# Runs torvane_syn --dni on the project in $dir, from that folder, with the
# atoms written to $dir/atoms; VAR=VALUE arguments are further settings.
run_dni() {
    out="$(cd "$dir" && env TORVANE_INI_engines_atom_verilog_directory="$dir/atoms" "$@" "$syn" --project "$dir" --dni 2>&1)"
    rc=$?
    printf '%s\n' "$out"
}

dir="$work/lib"
mkdir -p "$dir/lib"
cat > "$dir/top.v" <<'V'
module top(input [3:0] a, input [3:0] b, output [3:0] y, output [3:0] z);
  addk u0(.a(a), .y(y));
  addk u1(.a(b), .y(z));
endmodule
V
cat > "$dir/lib/addk.v" <<'V'
module addk(input [3:0] a, output [3:0] y);
  parameter K = 4'd3;
  assign y = a + K;
endmodule
V
write_settings "$dir" top "source = top.v" "source = lib/addk.v : mylib"
run_dni
expect_ok "module of another library"
expect_no_errors "module of another library"
if command -v berkeley-abc >/dev/null && [ -x "$equiv_check" ]; then
    cat "$dir/top.v" "$dir/lib/addk.v" > "$work/gold.v"
    "$equiv_check" --gold "$work/gold.v" --gate "$dir/atoms/top_atoms.v" --top top --method auto ||
        fail "module of another library: the atom netlist differs from its source"
fi
echo "ok: module of another library"

# The same module given other values by each instance: one module per set
# of values, named after the entity, its library and the CRC-32 of that
# prefix and the path of the set's first instance, each elaborated with its
# values. The atoms behave as the source.
sed -i 's/addk u0/addk #(.K(4'"'"'d5)) u0/; s/addk u1/addk #(.K(4'"'"'d7)) u1/' "$dir/top.v"
rm -rf "$dir/tv_db" "$dir/atoms"
run_dni TORVANE_INI_debug_msg=on
expect_ok "parameter values"
expect_no_errors "parameter values"
crc() { python3 -c 'import sys, zlib; print("%x" % zlib.crc32(sys.argv[1].encode()))' "$1"; }
for inst in "u0:4'b0101" "u1:4'b0111"; do
    name="addk_mylib_$(crc "addk_mylib_${inst%%:*}")"
    expect_line "Module $name of addk for 1 instances with parameter values K = ${inst#*:}"
done
if command -v berkeley-abc >/dev/null && [ -x "$equiv_check" ]; then
    cat "$dir/top.v" "$dir/lib/addk.v" > "$work/gold.v"
    "$equiv_check" --gold "$work/gold.v" --gate "$dir/atoms/top_atoms.v" --top top --method auto ||
        fail "parameter values: the atom netlist differs from its source"
fi
echo "ok: parameter values"

# A value that is no Verilog constant the front end takes is an error
# naming it, never the module's default.
sed -i 's/addk #(.K(4'"'"'d5)) u0/addk #(.K("a;b")) u0/' "$dir/top.v"
rm -rf "$dir/tv_db"
run_syn --project "$dir" --dni
[ "$rc" -eq 1 ] || fail "a value the front end cannot take: exit status $rc, not 1"
expect_line "torvane_syn: failed at elaborate_ddm"
expect_line 'Error: Design-model elaboration of entity "addk" failed'
expect_line 'of parameter "K" is not a Verilog constant'
expect_no_line "Internal Error"
echo "ok: a value the front end cannot take"

# Two instances of a ROM of another library, each in a module of its own
# folder, name the same INIT_FILE "data.hex": each reads the file of its own
# folder, so the ROM gets a module per resolved file, its parameter the
# resolved path. The reference is the source with each INIT_FILE written as
# that absolute path.
dir="$work/rom"
mkdir -p "$dir/ka" "$dir/kb" "$dir/lib"
cat > "$dir/top.v" <<'V'
module top(input [1:0] a, output [7:0] y, output [7:0] z);
  part_a pa(.a(a), .y(y));
  part_b pb(.a(a), .y(z));
endmodule
V
for k in a b; do
    cat > "$dir/k$k/part_$k.v" <<V
module part_$k(input [1:0] a, output [7:0] y);
  rom #(.INIT_FILE("data.hex")) r(.a(a), .y(y));
endmodule
V
done
printf '3c\na5\n0f\n81\n' > "$dir/ka/data.hex"
printf '7e\n18\nc3\n42\n' > "$dir/kb/data.hex"
cat > "$dir/lib/rom.v" <<'V'
module rom(input [1:0] a, output [7:0] y);
  parameter INIT_FILE = "";
  reg [7:0] mem [0:3];
  generate if (INIT_FILE != "") begin : load
    initial $readmemh(INIT_FILE, mem);
  end endgenerate
  assign y = mem[a];
endmodule
V
write_settings "$dir" top "source = top.v" "source = ka/part_a.v" "source = kb/part_b.v" "source = lib/rom.v : mylib"
# Runs the design of $dir and checks that the ROM got one module per parent
# folder, each reading its folder's data.hex, and that the atoms equal the
# reference that the function named by $2 writes to stdout.
check_rom_clones() {
    local what=$1 gold=$2
    run_dni TORVANE_INI_debug_msg=on
    expect_ok "$what"
    expect_no_errors "$what"
    expect_line "Need 2 copies of new module rom"
    for k in a b; do
        expect_line "Module rom_mylib_$(crc "rom_mylib_p$k|r") of rom for 1 instances with parameter values INIT_FILE = \"$dir/k$k/data.hex\""
    done
    if command -v berkeley-abc >/dev/null && [ -x "$equiv_check" ]; then
        "$gold" > "$work/gold.v"
        "$equiv_check" --gold "$work/gold.v" --gate "$dir/atoms/top_atoms.v" --top top --method auto ||
            fail "$what: the atom netlist differs from its source"
    fi
    echo "ok: $what"
}
# Each instance's INIT_FILE written as the file it resolves to.
gold_given() {
    cat "$dir/top.v" "$dir/lib/rom.v"
    for k in a b; do sed "s|\"data.hex\"|\"$dir/k$k/data.hex\"|" "$dir/k$k/part_$k.v"; done
}
check_rom_clones "INIT_FILE" gold_given

# The same with the ROM's own INIT_FILE "data.hex", which no instance gives:
# each instance still reads the file of its parent's folder, never the one
# beside the ROM's source, and the ROM gets a module per resolved file.
dir="$work/rom_default"
mkdir -p "$dir/ka" "$dir/kb" "$dir/lib"
cp "$work/rom/top.v" "$dir/top.v"
for k in a b; do
    sed 's/rom #(.INIT_FILE("data.hex")) r/rom r/' "$work/rom/k$k/part_$k.v" > "$dir/k$k/part_$k.v"
    cp "$work/rom/k$k/data.hex" "$dir/k$k/data.hex"
done
printf '00\n11\n22\n33\n' > "$dir/lib/data.hex"
sed 's/parameter INIT_FILE = ""/parameter INIT_FILE = "data.hex"/' "$work/rom/lib/rom.v" > "$dir/lib/rom.v"
write_settings "$dir" top "source = top.v" "source = ka/part_a.v" "source = kb/part_b.v" "source = lib/rom.v : mylib"
# The ROM of no file of its own: every instance names its file.
gold_default() {
    cat "$dir/top.v" "$work/rom/lib/rom.v"
    for k in a b; do sed "s|rom r|rom #(.INIT_FILE(\"$dir/k$k/data.hex\")) r|" "$dir/k$k/part_$k.v"; done
}
check_rom_clones "own INIT_FILE" gold_default

# The module is elaborated as written for one instance before a parent of a
# third library, elaborated later, gives it other values: that instance gets
# a module of its own with those values, never the one made already.
dir="$work/late"
mkdir -p "$dir/lib" "$dir/wrap"
cat > "$dir/top.v" <<'V'
module top(input [3:0] a, output [3:0] y, output [3:0] z);
  addk u0(.a(a), .y(y));
  wrap w(.a(a), .y(z));
endmodule
V
cat > "$dir/wrap/wrap.v" <<'V'
module wrap(input [3:0] a, output [3:0] y);
  addk #(.K(4'd9)) u(.a(a), .y(y));
endmodule
V
cp "$work/lib/lib/addk.v" "$dir/lib/addk.v"
write_settings "$dir" top "source = top.v" "source = wrap/wrap.v : wraplib" "source = lib/addk.v : mylib"
run_dni TORVANE_INI_debug_msg=on
expect_ok "values given after the module is elaborated"
expect_no_errors "values given after the module is elaborated"
expect_line "Module addk_mylib_$(crc "addk_mylib_w|u") of addk for 1 instances with parameter values K = 4'b1001"
if command -v berkeley-abc >/dev/null && [ -x "$equiv_check" ]; then
    cat "$dir/top.v" "$dir/wrap/wrap.v" "$dir/lib/addk.v" > "$work/gold.v"
    "$equiv_check" --gold "$work/gold.v" --gate "$dir/atoms/top_atoms.v" --top top --method auto ||
        fail "values given after the module is elaborated: the atom netlist differs from its source"
fi
echo "ok: values given after the module is elaborated"
