#!/usr/bin/env bash
# Retiming recommendations on a two-stage register chain: a file with CRLF
# line ends, comments, an empty field and a duplicate adds one pipeline
# register in front of each bit of r2, writes the summary and the applied
# and skipped lists, and the result equals the chain with that stage
# written out (co-simulated with its reset). A file in the older format, or
# with a malformed line, is refused at its line before anything changes.
source "$(dirname "$0")/lib.sh"
need_tools yosys iverilog berkeley-abc
need_equiv_check
data="$root/tests/data/retiming"

run_chain() {  # DIR [NAME=VALUE...]
    local dir="$1"
    shift
    out="$(cd "$dir" && env TORVANE_INI_rtm_run_applied_recommendation_flow=on \
        TORVANE_INI_engines_atom_verilog_directory="$dir/atoms" "$@" "$syn" --project . chain.v 2>&1)"
    rc=$?
    printf '%s\n' "$out"
}

dir="$work/chain"
write_settings "$dir" chain
cp "$data/chain.v" "$dir/"

# A file of comments only: the flow lists the nodes it can name and adds nothing.
printf '# nothing yet\r\n' > "$dir/rtm_recommendations.txt"
run_chain "$dir"
expect_ok "a recommendations file without recommendations"
r1=($(grep -E '\|r1(\[|~|$)' "$dir/bart_nodes.txt" | sort))
r2=($(grep -E '\|r2(\[|~|$)' "$dir/bart_nodes.txt" | sort))
[ "${#r1[@]}" -eq 2 ] && [ "${#r2[@]}" -eq 2 ] || fail "unexpected node names: $(cat "$dir/bart_nodes.txt")"

# One register in front of each bit of r2; the second line for bit 0 is a duplicate.
{
    printf '# from\tto\tcount\tdirection\r\n\r\n'
    printf 'ADD_REG_BETWEEN\t%s\t%s\t1\tIN\r\n' "${r1[0]}" "${r2[0]}" "${r1[1]}" "${r2[1]}" "${r1[0]}" "${r2[0]}"
} > "$dir/rtm_recommendations.txt"
run_chain "$dir" TORVANE_INI_rtm_dump_applied_bart_recommendations=on \
    TORVANE_INI_rtm_dump_skipped_bart_recommendations=on
expect_ok "applying the recommendations"
expect_no_errors "chain.v"
summary="$(cat "$dir/bart.summary")"
printf '%s\n' "$summary"
for line in "2 registers added" "3 total recommendations" "2 recommendations applied successfully" \
    "1 duplicate recommendations" "0 recommendations skipped due to sgate not found"; do
    grep -qx "$line" <<<"$summary" || fail "bart.summary lacks: $line"
done
tail -1 "$dir/bart.summary" | grep -qE '^[0-9]+ aclr paths removed$' || fail "no aclr line in bart.summary"
[ "$(grep -c ADD_REG_BETWEEN "$dir/bart_applied_recommendations.txt")" -eq 2 ] ||
    fail "applied list: $(cat "$dir/bart_applied_recommendations.txt")"
[ ! -s "$dir/bart_skipped_recommendations.txt" ] || fail "skipped list is not empty"

# With the resets kept, the result equals the chain with the stage written out.
run_chain "$dir" TORVANE_INI_rtm_bart_remove_aclears=off
expect_ok "applying the recommendations, resets kept"
"$equiv_check" --gold "$data/chain_retimed.v" $(for f in "$dir"/atoms/*_atoms.v; do printf -- '--gate %s ' "$f"; done) \
    --top chain --method sim || fail "the retimed chain differs from the chain with the stage written out"

# Bad files are refused at their line, before any register is added.
for bad in older malformed; do
    bad_dir="$work/$bad"
    write_settings "$bad_dir" chain
    cp "$data/chain.v" "$bad_dir/"
    {
        printf 'ADD_REG_BETWEEN\t%s\t%s\t1\tIN\n' "${r1[0]}" "${r2[0]}"
        case $bad in
        older) printf 'ADD_REG\t%s\t1\tIN\n' "${r2[1]}" ;;
        malformed) printf 'ADD_REG_BETWEEN\t%s\t%s\tIN\n' "${r1[1]}" "${r2[1]}" ;;
        esac
    } > "$bad_dir/rtm_recommendations.txt"
    run_chain "$bad_dir"
    [ "$rc" -ne 0 ] || fail "the $bad file was accepted"
    expect_match "rtm_recommendations.txt.*2"
    case $bad in
    older) expect_line "Deprecated rtm_recommendations format detected" ;;
    malformed) expect_line "BART: Malformed line (1) in recommendations file." ;;
    esac
    [ ! -e "$bad_dir/bart_nodes.txt" ] || fail "the $bad file was applied in part"
done
echo "PASS"
