# Loads the synthesis package and lists its commands, sorted, one per line.
#
#   torvane_syn -t examples/list_commands.tcl

# Every command of every namespace, as a fully qualified name.
proc all_commands {{namespace ::}} {
    set commands [info commands [string trimright $namespace :]::*]
    foreach child [namespace children $namespace] {
        lappend commands {*}[all_commands $child]
    }
    return $commands
}

set before [all_commands]
package require ::torvane::interactive_synthesis 1.0
set added {}
foreach command [all_commands] {
    if {$command ni $before} {
        # Shown as registered: without the leading "::".
        lappend added [string range $command 2 end]
    }
}
foreach command [lsort $added] {
    puts $command
}
