#!/usr/bin/env bash
# The report commands on an elaborated design with a child partition:
# check_rtl_connections lists the partition's port findings and, run twice,
# leaves one panel; the parameter command takes patterns without checking
# them and refuses an unknown partition name; write_rtl_report -filename
# names its files by the forms asked for, and the XML is well-formed.
source "$(dirname "$0")/lib.sh"
need_tools yosys xmllint
dir="$work/ports"
write_settings "$dir" ports_top "partition = leaf : |u_leaf" "source = ports.v"
cp "$root/tests/data/report/ports.v" "$dir/"
write_flow "$dir" <<'T'
analyze_files
elaborate
check_rtl_connections
check_rtl_connections
report_rtl_parameters -partition top*
puts "unknown: [catch {report_rtl_parameters -partition top} r] $r"
write_rtl_report -filename out -xml -ascii
write_rtl_report -filename out.XML -xml
write_rtl_report -filename out.rpt -xml
puts "done"
T
run_flow "$dir"
expect_ok "the report commands"
expect_line "done"
expect_line 'unknown: 1 ERROR: Partition "top" not found'
for f in out.xml out.txt out.XML.xml out.rpt.xml; do
    [ -s "$dir/$f" ] || fail "no $f"
done
[ ! -e "$dir/out.txt.xml" ] && [ ! -e "$dir/out.xml.xml" ] || fail "an extension was doubled"
xmllint --noout "$dir/out.xml" || fail "out.xml is not well-formed"

rpt="$(tr -s ' ' < "$dir/out.txt")"
[ "$(grep -cF '; Synthesis/Check RTL Connections' <<<"$rpt")" = 1 ] || fail "not one connections panel"
panel="$(sed -n '/^; Synthesis\/Check RTL Connections/,/^$/p' <<<"$rpt")"
expected="; Synthesis/Check RTL Connections
+-+-+-+-+-+
; Instance ; Entity ; Port ; Severity ; Description ;
+-+-+-+-+-+
; u_leaf ; leaf ; high ; Info ; Output port is stuck at VCC ;
; u_leaf ; leaf ; low ; Info ; Output port is stuck at GND ;
; u_leaf ; leaf ; low ; Info ; Output port has no fanouts ;
; u_leaf ; leaf ; unused ; Info ; Input port has no fanouts ;
+-+-+-+-+-+"
[ "$(sed 's/-\+/-/g' <<<"$panel" | sed '/^$/d')" = "$expected" ] || { printf '%s\n' "$panel"; fail "connections panel differs"; }
grep -qF '; Synthesis/RTL Parameters for Partition(s) top*' <<<"$rpt" || fail "no parameters panel"
echo "PASS"
