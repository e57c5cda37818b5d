/* The request an ABC process started ahead of a mapping is sent at once,
 * shared by the mapping (engines_abc_script.cpp) and the torvane_syn
 * launcher, which starts that process before it loads any library of this
 * system and sends it this request (a mapping that takes the process over
 * reads its answer first).
 *
 * Plain C, header only: the launcher links against libc alone. */
#ifndef TORVANE_ENGINES_ABC_LAUNCH_H
#define TORVANE_ENGINES_ABC_LAUNCH_H

/* The line ABC prints at the end of every request of a session: its echo
 * drops the quotes the request puts around the word and ends the word with
 * a space, so the request's own text, which ABC repeats after its prompt,
 * never reads as that line. */
#define ENGINES_ABC_REQUEST_END_WORD "torvane_abc_request_done"

/* The warm-up: the first structural hashing of a sum of products of
 * several cubes sets up ABC's factoring tables (the canonical forms of all
 * 4-input functions), some 200 million instructions, as much as ABC's
 * whole start and two thirds of a router's mapping round. Every mapping
 * whose rounds read LUTs back as covers pays it; done while the flow reads
 * the design, it is off the mapping's path. The network it leaves is never
 * used: every mapping's first request reads its own logic. */
#define ENGINES_ABC_WARM_UP "read_truth e8; strash"

/* A request as a session sends it: the commands, then the end word on a
 * line of its own (ABC drops the rest of a line after a command that
 * fails). */
#define ENGINES_ABC_REQUEST(commands) commands "\necho \"" ENGINES_ABC_REQUEST_END_WORD "\"\n"

#endif
