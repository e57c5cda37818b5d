#!/usr/bin/env bash
# Inputs on which reading the design would never end: each run ends within
# 10 s with its exit status and says why. Includes and macros that come back to
# themselves, and includes of devices, are found before the HDL parser
# starts (at the file and line, with the chain); whatever else does not end
# meets the tool time limit, which the error names with its setting.
source "$(dirname "$0")/lib.sh"
need_tools yosys

limit=3  # seconds for each tool run, the setting the time-limit error names

# A macro M40 whose expansion doubles at each of 40 levels.
doubling_macro() {
    local i
    echo '`define M0 1'
    for i in $(seq 1 40); do echo "\`define M$i (\`M$((i - 1)) + \`M$((i - 1)))"; done
    echo 'module top (output [7:0] y); assign y = `M40; endmodule'
}

# write_case NAME: the project's sources of the case NAME in $dir.
write_case() {
    case "$1" in
    self_include)
        printf '`include "top.v"\nmodule top (input a, output y); assign y = a; endmodule\n' > "$dir/top.v" ;;
    mutual_include)
        printf '`include "b.vh"\nmodule top (input a, output y); assign y = a; endmodule\n' > "$dir/top.v"
        printf '// b\n\n`include "top.v"\n' > "$dir/b.vh" ;;
    device_include)
        printf '`include "/dev/zero"\nmodule top (input a, output y); assign y = a; endmodule\n' > "$dir/top.v" ;;
    recursive_macro)
        printf '`define LOOP (`LOOP + 1)\nmodule top (output [7:0] y); assign y = `LOOP; endmodule\n' > "$dir/top.v" ;;
    doubling_macro)
        doubling_macro > "$dir/top.v" ;;
    readmem_own_source)
        cat > "$dir/top.v" <<VERILOG
module top (input [3:0] a, output [7:0] y);
    reg [7:0] m [0:15];
    initial \$readmemh("$dir/top.v", m);
    assign y = m[a];
endmodule
VERILOG
        ;;
    endless_generate)
        cat > "$dir/top.v" <<'VERILOG'
module rec #(parameter N = 0) (input a, output y);
    generate
        if (N >= 0) begin : more
            rec #(.N(N + 1)) u (.a(a), .y(y));
        end
    endgenerate
endmodule
module top (input a, output y);
    rec u (.a(a), .y(y));
endmodule
VERILOG
        ;;
    memory_loop)
        cat > "$dir/top.v" <<'VERILOG'
module top (input clk, input [15:0] a, output reg [15:0] y);
    reg [15:0] m [0:65535];
    integer i;
    initial for (i = 0; i < 65536; i = i + 1) m[i] = i * 7;
    always @(posedge clk) y <= m[a];
endmodule
VERILOG
        ;;
    esac
}

time_limit="within the time limit of $limit s (setting vrfx2_tool_time_limit"
# case | exit status | the message that says why (a fixed string). yosys
# reads the words of a source file that $readmemh can take and ends: that
# input ends as a run of its own.
cases=(
    "self_include|1|includes come back to a file they are in and would never end (top.v:1 -> top.v)"
    "mutual_include|1|(top.v:1 -> b.vh:3 -> top.v)"
    "device_include|1|Can't include \"/dev/zero\" - it is not a regular file"
    "recursive_macro|1|Macro \`LOOP would never end expanding: its expansion uses it again (\`LOOP ("
    "doubling_macro|1|Macro \`M40 expands to more than"
    "readmem_own_source|0|torvane_syn: finished in"
    "endless_generate|1|$time_limit"
    "memory_loop|1|$time_limit"
)

for entry in "${cases[@]}"; do
    IFS='|' read -r name status message <<<"$entry"
    dir="$work/$name"
    mkdir -p "$dir"
    write_case "$name"
    write_settings "$dir" top "source = top.v"
    start=$SECONDS
    out="$(cd "$dir" && TORVANE_INI_vrfx2_tool_time_limit=$limit timeout 120 "$syn" --project "$dir" 2>&1)"
    rc=$?
    elapsed=$((SECONDS - start))
    printf '== %s (%s s, exit %s)\n%s\n' "$name" "$elapsed" "$rc" "$(grep -i 'error' <<<"$out" | head -5)"
    [ $rc -eq "$status" ] || fail "$name: exit status $rc, not $status"
    [ $elapsed -lt 10 ] || fail "$name: took $elapsed s"
    expect_line "$message"
    expect_no_line "Internal Error"
done
echo "ok: ${#cases[@]} inputs that never end each stop within 10 s with their error"
