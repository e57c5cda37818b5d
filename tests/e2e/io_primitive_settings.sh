#!/usr/bin/env bash
# I/O settings written as parameters of I/O primitives (I/O standard,
# location, current strength) become assignments on the primitives'
# instances, one inside a hierarchy below the top included: the "Source
# Assignments" panel lists them, a setting of value "none" is left out, and
# the design synthesizes.
source "$(dirname "$0")/lib.sh"
need_tools yosys berkeley-abc
dir="$work/io"
write_settings "$dir" io_settings 'assign = REPORT_SOURCE_ASSIGNMENTS :  : ON' \
    'assign = REPORT_SOURCE_ASSIGNMENTS_TO_ASCII_MERIDIAN :  : ON'
cp "$root/tests/data/elab/post/io_settings.v" "$dir/"
out="$(cd "$dir" && "$syn" --project . io_settings.v 2>&1)"
rc=$?
printf '%s\n' "$out"
expect_ok "the default flow on io_settings.v"
expect_no_errors "io_settings.v"
expect_line "torvane_syn: synthesize done"

rpt="$(tr -s ' ' < "$dir/synthesis.rpt")"
has() { grep -qF -- "$1" <<<"$rpt" || fail "synthesis.rpt lacks: $1"; }
has '; Synthesis/Source Assignments/Source Assignments for Top-Level Entity'
has '; IO_STANDARD ; SSTL-15 ; - ; p_in ; - ;'
has '; LOCATION ; IOBANK_2 ; - ; p_in ; - ;'
has '; IO_STANDARD ; LVDS ; - ; p_out ; - ;'
has '; CURRENT_STRENGTH ; 8mA ; - ; p_out ; - ;'
has '; LOCATION ; IOBANK_3 ; - ; p_out ; - ;'
has '; IO_STANDARD ; HSTL-18 ; - ; u_leaf|p_leaf ; - ;'
! grep -qF '; p_z ;' <<<"$rpt" || fail "a setting of value none was recorded"
echo "PASS"
