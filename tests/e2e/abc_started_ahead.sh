#!/usr/bin/env bash
# torvane_syn starts the ABC that synthesis maps the logic in as soon as it
# starts, as the mapping's session would start it: the default flow maps in
# that ABC, started once (a start the session could not take over would
# make two), with "-s" alone and the session's heap tunables joined to the
# caller's; a script, or the help, starts none.
source "$(dirname "$0")/lib.sh"
need_tools yosys berkeley-abc

real="$(command -v berkeley-abc)"
mkdir -p "$work/bin"
cat > "$work/bin/berkeley-abc" <<SH
#!/bin/sh
printf 'args=%s tunables=%s\n' "\$*" "\$GLIBC_TUNABLES" >> "$work/starts"
exec "$real" "\$@"
SH
chmod +x "$work/bin/berkeley-abc"
export PATH="$work/bin:$PATH"
starts() { cat "$work/starts" 2>/dev/null; }

export GLIBC_TUNABLES=glibc.malloc.check=0
run_syn --project "$(example_project)"
expect_ok "example project"
expect_match "^torvane_syn: finished in .*[1-9][0-9]* LUTs"
tunables="glibc.malloc.check=0:glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=268435456:glibc.malloc.hugetlb=1"
[ "$(starts)" = "args=-s tunables=$tunables" ] || fail "ABC was started otherwise than once as the session starts it: $(starts)"

rm -f "$work/starts"
run_syn -e 'puts "a script"'
expect_ok "a script"
run_syn --project "$(example_project)" -e 'puts "a script on a project"'
expect_ok "a script on a project"
run_syn --help
expect_ok "the help"
[ -z "$(starts)" ] || fail "ABC was started for a run that maps nothing: $(starts)"
echo "PASS"
