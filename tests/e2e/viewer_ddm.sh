#!/usr/bin/env bash
# The netlist-viewer data in design-model form: with the switch on, the
# elaborated design is saved as one design-model database beside the design
# database: a module per partition (a second partition of the same module
# gets "__1"), pins as ports, an instance per other node, one module per kind
# of primitive, nets between them, and the traits. Its listing matches the
# golden one, and two runs write the same text.
source "$(dirname "$0")/lib.sh"
need_tools jq
data="$root/tests/data/viewer"
proj="$work/cores"
write_settings "$proj" top "partition = c1 : |u1" "partition = c2 : |u2"
cp "$data/two_cores.v" "$proj/"
run() {
    run_syn --project "$proj" "$proj/two_cores.v"
    [ "$rc" -eq 0 ] || fail "torvane_syn failed ($rc)"
}
export TORVANE_INI_vesk_udm_dump_netlist_for_rtlv=on
run
db="$proj/tv_db/db"
[ -s "$db" ] || fail "no viewer database at $db"
jq -e . "$db" >/dev/null || fail "the viewer database is not JSON"
cp "$db" "$work/first"

# The listing: per module its traits, ports (with their nets), nets and
# instances (with their instance ports' nets).
listing() {
    jq -r '.modules[] |
        "module \(.name) \(.traits | tojson)",
        (.ports[] | "  port \(.index) \(.name) \(.dir) net=\(.net) \(.traits | tojson)"),
        (.nets[] | "  net \(.)"),
        (.instances[] | "  instance \(.name) of \(.module) \(.traits | tojson)",
            (.inst_ports[] | "    \(.index) \(.name) net=\(.net) \(.traits | tojson)"))' "$1"
}
listing "$db" > "$work/listing"
diff -u "$data/two_cores.golden" "$work/listing" || fail "the viewer database differs from the golden listing"

# Each partition module connects its pins: every port of a partition module
# is on a net.
[ "$(jq '[.modules[] | select(.traits.sgate_type == 43) | .ports[] | select(.net == null)] | length' "$db")" -eq 0 ] ||
    fail "a pin port of a partition module is not connected"

run
cmp -s "$db" "$work/first" || fail "two runs wrote different viewer databases"

# Off by default: no database.
unset TORVANE_INI_vesk_udm_dump_netlist_for_rtlv
rm -f "$db"
run
[ ! -e "$db" ] || fail "the viewer database was written with the switch off"
echo "PASS"
