#!/usr/bin/env bash
# The assignment dumps of parallel-synthesis helpers in regression-test
# mode. A top of two circuits that share no net (each on its own clock) is
# cut into two pieces; a helper asked for "TST_PARALLEL_RTL_ASSIGNMENTS"
# and "TST_PARALLEL_MLS_ASSIGNMENTS" hands back, before it optimises each
# piece, "Begin names with assignments" and then the piece's assignment
# lines in byte order: those on the piece's nodes (led by the node's path;
# this design has none) and the project-wide ones. A helper writes what it
# handed back to the harness's results file with its own suffix
# (<stage>_<process id>). Two runs give the same files; outside
# regression-test mode there are none.
source "$(dirname "$0")/lib.sh"
need_tools berkeley-abc yosys
design="$root/tests/data/parallel/two_blocks.v"

proj="$work/proj"
write_settings "$proj" top
rout="$work/values.rout"

# synthesize NAME=VALUE...: the default flow with parallel synthesis, the
# pairs added to the environment.
synthesize() {
    out="$(env TORVANE_INI_parallel_synthesis=on "$@" "$syn" --project "$proj" "$design" 2>&1)"
    rc=$?
}
regtest=(TORVANE_REGTEST=1 TORVANE_REGTEST_ROUT="$rout" TORVANE_REGTEST_GENERAL_TST_PARALLEL_RTL_ASSIGNMENTS=ON
    TORVANE_REGTEST_GENERAL_TST_PARALLEL_MLS_ASSIGNMENTS=ON)

# check_stage_file FILE KEY: FILE holds one block per piece, each the header
# and then lines in byte order, every line a value of KEY; each block holds
# the project-wide assignments (family, device, top entity).
check_stage_file() {
    local file="$1" key="$2" prefix="[General Section] $2 = "
    [ -s "$file" ] || fail "no dump $file: $(ls "$work")"
    ! grep -vF -- "$prefix" "$file" | grep -q . || fail "$file holds a value of another key: $(cat "$file")"
    [ "$(grep -cxF -- "${prefix}Begin names with assignments" "$file")" = 2 ] ||
        fail "$file does not hold one block per piece: $(cat "$file")"
    local line
    for line in "FAMILY = {Fenwyr}" "DEVICE = {FW100-C8}" "TOP_LEVEL_ENTITY = {top}"; do
        [ "$(grep -cxF -- "${prefix}$line" "$file")" = 2 ] || fail "$file lacks $line in a block: $(cat "$file")"
    done
    # Every block's lines are in byte order.
    sed "s/^$(printf '%s' "$prefix" | sed 's/[][\\.*^$/]/\\&/g')//" "$file" |
        awk '/^Begin names with assignments$/ { n++; next } { print > ("'"$work"'/block" n) }'
    local block
    for block in "$work"/block*; do
        LC_ALL=C sort -c "$block" || fail "a block of $file is not in byte order: $(cat "$block")"
    done
    rm -f "$work"/block*
}

synthesize "${regtest[@]}" TORVANE_INI_num_parallel_processors=1
expect_ok "the regression-test run failed: $out"
check_stage_file "$rout.rtl_0" TST_PARALLEL_RTL_ASSIGNMENTS
check_stage_file "$rout.mls_0" TST_PARALLEL_MLS_ASSIGNMENTS
mkdir "$work/first" && mv "$rout".* "$work/first/"

synthesize "${regtest[@]}" TORVANE_INI_num_parallel_processors=1
expect_ok "the second regression-test run failed"
for f in rtl_0 mls_0; do
    cmp -s "$work/first/values.rout.$f" "$rout.$f" || fail "the dump $f differs from run to run"
done
rm -f "$rout".*

# Two helpers: each writes its own file (a helper that got no piece has
# nothing to write); between them every piece once.
synthesize "${regtest[@]}" TORVANE_INI_num_parallel_processors=2
expect_ok "the run with two helpers failed"
for stage in rtl mls; do
    [ "$(cat "$rout.${stage}"_* 2>/dev/null | grep -c 'Begin names with assignments$')" = 2 ] ||
        fail "the $stage helpers did not dump each piece once: $(ls "$work")"
done
ls "$rout".* | grep -qv '\.\(rtl\|mls\)_[01]$' && fail "a dump file of another name: $(ls "$work")"
rm -f "$rout".*

# Only the stage asked for; none outside regression-test mode.
synthesize TORVANE_REGTEST=1 TORVANE_REGTEST_ROUT="$rout" TORVANE_REGTEST_GENERAL_TST_PARALLEL_MLS_ASSIGNMENTS=ON \
    TORVANE_INI_num_parallel_processors=1
expect_ok "the run asking for the MLS dump only failed"
[ -s "$rout.mls_0" ] && [ ! -e "$rout.rtl_0" ] || fail "the dumps do not follow the request: $(ls "$work")"
rm -f "$rout".*
synthesize TORVANE_REGTEST_ROUT="$rout" TORVANE_REGTEST_GENERAL_TST_PARALLEL_RTL_ASSIGNMENTS=ON \
    TORVANE_REGTEST_GENERAL_TST_PARALLEL_MLS_ASSIGNMENTS=ON TORVANE_INI_num_parallel_processors=1
expect_ok "the run outside regression-test mode failed"
! ls "$rout".* >/dev/null 2>&1 || fail "dumps were written outside regression-test mode"
echo "PASS"
