#!/usr/bin/env bash
# A parallel-synthesis helper of a partition whose name holds blanks and
# shell metacharacters, in a project whose folder does too: played by a
# stand-in main process (drive_helper.py), the helper finds the pieces the
# main process stored under that partition, answers once per piece and
# stores its optimised pieces and its removed registers under the same
# partition; no shell interprets either name. A helper that gets no piece
# ends well without reading the names.
source "$(dirname "$0")/lib.sh"
need_tools berkeley-abc yosys python3
design="$root/tests/data/parallel/two_blocks.v"

proj="$work/pro ject; \$(touch pwned) 'a\"b' & |x"
write_settings "$proj" top
cd "$work" || fail "no scratch folder"

# A parallel run that keeps what it exchanged: the stored names and pieces
# of the top partition, as a main process leaves them for its helpers.
out="$(env TORVANE_INI_parallel_synthesis=on TORVANE_INI_num_parallel_processors=1 \
    TORVANE_INI_parallel_synthesis_keep_transient_models=on "$syn" --project "$proj" "$design" 2>&1)"
rc=$?
expect_ok "the parallel run failed: $out"
top_dir="$(find "$proj/tv_db" -type d -name Top | head -1)"
[ -n "$top_dir" ] && [ -n "$(find "$top_dir" -name 'pre_mls_sgate_1*')" ] ||
    fail "the run left no stored pieces: $(find "$proj/tv_db")"

# The same models under a partition of another name, without the answers.
partition="my part; \$(touch pwned) & 'x' \`id\`"
part_dir="$(dirname "$top_dir")/$partition"
cp -r "$top_dir" "$part_dir" || fail "cannot copy the stored models"
find "$part_dir" \( -name 'post*' -o -name '*.tmp*' \) -delete
before="$(find "$top_dir" | sort)"

mkdir "$work/pipes"
out="$(python3 "$root/tests/data/parallel/drive_helper.py" "$syn" "$proj" "$partition" mls 2 "$work/pipes" 2>&1)"
rc=0
expect_count 3 "Helper    0 is ready. Peak memory use "
expect_line "helper exit status 0"
for model in postmls_sgate_0 postmls_sgate_1 post_mls_removed_regs_process_0; do
    [ -n "$(find "$part_dir" -name "$model*")" ] || fail "the helper did not store $model under \"$partition\""
done
[ "$(find "$top_dir" | sort)" = "$before" ] || fail "the helper wrote under the top partition's name"

# A helper told to finish right after the handshake gets no piece: it ends
# well without the names, which this partition does not have, and still
# stores its (empty) removed registers.
mkdir "$work/pipes2"
out="$(python3 "$root/tests/data/parallel/drive_helper.py" "$syn" "$proj" "none here" mls 0 "$work/pipes2" 2>&1)"
expect_count 1 "Helper    0 is ready. Peak memory use "
expect_line "helper exit status 0"
[ -n "$(find "$(dirname "$top_dir")/none here" -name 'post_mls_removed_regs_process_0*')" ] ||
    fail "a helper without pieces did not store its removed registers"
! find "$work" -name pwned | grep -q . || fail "a shell interpreted a name"
echo "PASS"
