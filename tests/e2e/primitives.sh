#!/usr/bin/env bash
# Designs that instantiate HDL primitives: the default flow maps gates, D
# registers and emulated JK, SR and T registers, a latch, a carry cell, a
# tri-state buffer, I/O buffers (one with an output enable, one
# bidirectional on an inout pad), a cell of another tool renamed by the
# shipped library mapping file and a device cell by name with a bus on a
# one-bit port (one width warning), and the atom netlist is equivalent to a
# behavioural model (outputs compared where the model drives them), as are
# registers and latches using every control they declare (a WYSIWYG
# register on the family's register cell among them); a project's own
# mapping file maps its own foreign cell. The errors: I/O buffers without
# their output enable (16190 at each instance) or on an exact pin (16198),
# a mapping file that does not exist (16389) and one with a syntax error
# (16390 at its line) fail elaboration.
source "$(dirname "$0")/lib.sh"
need_tools yosys iverilog berkeley-abc
need_equiv_check
data="$root/tests/data/primitives"

# synthesize DIR TOP FILE MODEL: the default flow on FILE, its atom netlist
# equivalent to MODEL.
synthesize() {
    local dir="$1" top="$2" file="$3" model="$4"
    [ "$(dirname "$file")" = "$dir" ] || cp "$file" "$dir/"
    out="$(cd "$dir" && env TORVANE_INI_engines_atom_verilog_directory="$dir/atoms" \
        "$syn" --project . "$(basename "$file")" 2>&1)"
    rc=$?
    printf '%s\n' "$out"
    expect_ok "synthesis of $top"
    expect_no_errors "$top"
    expect_line "torvane_syn: synthesize done"
    "$equiv_check" --gold "$model" --gate "$dir/atoms/${top}_atoms.v" --top "$top" --method sim ||
        fail "$top: the atom netlist differs from its model"
}

# elaborate_fails DIR FILE: the default flow stops at elaboration.
elaborate_fails() {
    local dir="$1" file="$2"
    cp "$file" "$dir/"
    out="$(cd "$dir" && "$syn" --project . "$(basename "$file")" 2>&1)"
    rc=$?
    printf '%s\n' "$out"
    [ "$rc" -ne 0 ] || fail "elaboration of $(basename "$file") should fail"
    expect_match "^torvane_syn: elaborate failed"
}

# Every primitive family, and the shipped mapping file's foreign cell.
write_settings "$work/all" primitives
synthesize "$work/all" primitives "$data/primitives.v" "$data/primitives_model.v"
expect_count 1 "Warning (16278): Port \"dataa[1]\""
# The bidirectional pad is an I/O pin both in the report's resource panel and
# on the closing line.
pins="$(sed -n 's/^; I\/O pins *; \([0-9]*\) .*/\1/p' "$work/all/synthesis.rpt")"
[ -n "$pins" ] || fail "no I/O pins row in the resource panel"
expect_match "I/O atoms\$" && expect_line ", $pins I/O atoms"
out="$(cat "$work/all/synthesis.rpt")"
expect_match '^;     Bidirectional pins *; 1 '

# A project's own mapping file names a cell of its own.
mkdir -p "$work/own"
cat > "$work/own/cells.lmf" <<'LMF'
CELL QQ_XO2 => XOR2
  INPUT P => IN1
  INPUT Q => IN2
  OUTPUT R => OUT
END
LMF
cat > "$work/own/foreign.v" <<'V'
module foreign(input a, b, c, output y);
  wire n;
  QQ_XO2 x1(.P(a), .Q(b), .R(n));
  QQ_XO2 x2(.P(n), .Q(c), .R(y));
endmodule
(* blackbox *) module QQ_XO2(input P, input Q, output R); endmodule
V
cat > "$work/own/foreign_model.v" <<'V'
module foreign(input a, b, c, output y);
  assign y = a ^ b ^ c;
endmodule
V
write_settings "$work/own" foreign "assign = VERILOG_LIBRARY_MAPPING_FILE : : cells.lmf"
synthesize "$work/own" foreign "$work/own/foreign.v" "$work/own/foreign_model.v"

# Register and latch controls the plain flip-flop and latch have no input
# for (synchronous clear and load, asynchronous load, a latch's clear,
# preset and load) behave as the primitives do, as does a register marked
# IS_WYSIWYG, wired onto the family's register cell.
write_settings "$work/controls" primitives_controls
synthesize "$work/controls" primitives_controls "$data/primitives_controls.v" "$data/primitives_controls_model.v"

# I/O buffers whose output enable is left open, and an exact pin location,
# each in a design of its own (the others' lines left out, so that the line
# numbers stay): each is reported at its instance.
for inst in p_oe p_io p_pin; do
    mkdir -p "$work/src_$inst"
    sed -E "/^  PAD_.* $inst *\(/!s/^  PAD_.*/  \/\/ left out/" "$data/primitives_bad_io.v" > "$work/src_$inst/primitives_bad_io.v"
    write_settings "$work/io_$inst" primitives_bad_io
    elaborate_fails "$work/io_$inst" "$work/src_$inst/primitives_bad_io.v"
    case $inst in
    p_oe) expect_line "Error (16190): Port \"OE\" of instance \"p_oe\" of type PAD_OUT_OE is not connected File: $work/io_$inst/primitives_bad_io.v Line: 4" ;;
    p_io) expect_line "Error (16190): Port \"OE\" of instance \"p_io\" of type PAD_BIDIR is not connected File: $work/io_$inst/primitives_bad_io.v Line: 5" ;;
    p_pin) expect_line "Error (16198): The location assignment on the I/O primitive instance \"p_pin\" specifies an exact pin location. This is not supported for the Fenwyr family in the current version of the Torvane software. File: $work/io_$inst/primitives_bad_io.v Line: 6" ;;
    esac
done
# All three in one design: once one is reported, the run leaves the later
# I/O primitives unmapped, so exactly one of them is reported.
write_settings "$work/io" primitives_bad_io
elaborate_fails "$work/io" "$data/primitives_bad_io.v"
[ "$(grep -cE '^Error \((16190|16198)\)' <<<"$out")" = 1 ] || fail "one I/O primitive error expected"

# A mapping file that cannot be found.
write_settings "$work/missing" primitives "assign = VERILOG_LIBRARY_MAPPING_FILE : : missing.lmf"
elaborate_fails "$work/missing" "$data/primitives.v"
expect_line "Error (16389): Can't read or find LMF file missing.lmf"

# A mapping file with a syntax error, reported at its line.
write_settings "$work/malformed" foreign "assign = VERILOG_LIBRARY_MAPPING_FILE : : cells.lmf"
printf 'CELL QQ_XO2 => XOR2\n  INPUT P IN1\nEND\n' > "$work/malformed/cells.lmf"
elaborate_fails "$work/malformed" "$work/own/foreign.v"
expect_line "Error (16390): Library Mapping File cells.lmf contains one or more syntax errors File: $work/malformed/cells.lmf Line: 2"
echo "PASS"
