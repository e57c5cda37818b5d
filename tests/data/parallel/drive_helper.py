#!/usr/bin/env python3
"""drive_helper.py TORVANE_SYN PROJECT PARTITION STAGE PIECES SCRATCH: plays the
main process for one parallel-synthesis helper. It makes the helper's two
named pipes in SCRATCH, starts TORVANE_SYN with the helper command line (an
argument vector: PROJECT and PARTITION are single words, whatever they
hold), says that the names are ready, hands it the pieces 0 .. PIECES-1
(the last one together with the end of the work, in one message; with no
pieces, the end of the work alone), and prints
every message the helper sends and then its exit status. Messages are a
4-byte length and the bytes, as the pipes carry them."""
import os
import signal
import struct
import subprocess
import sys


def main():
    syn, project, partition, stage, pieces, scratch = sys.argv[1:7]
    down_name = os.path.join(scratch, "dl_pipe")
    up_name = os.path.join(scratch, "ul_pipe")
    os.mkfifo(down_name)
    os.mkfifo(up_name)
    helper = subprocess.Popen([syn, "--ipc_mode", "--disable_all_banners", "--parallel_synthesis", "--parallel=1",
                               "--parallel_stage=" + stage, "--process_id=0", "--partition=" + partition,
                               "--dl_named_pipe=" + down_name, "--ul_named_pipe=" + up_name, project, "-c", "top"])
    # A helper that never opens its pipes must not hold the test for ever.
    signal.signal(signal.SIGALRM, lambda *_: (helper.kill(), sys.exit("the helper did not answer in time")))
    signal.alarm(300)
    down = open(down_name, "wb", buffering=0)
    up = open(up_name, "rb", buffering=0)

    def send(text):
        down.write(struct.pack("<I", len(text)) + text.encode())

    def receive():
        head = up.read(4)
        if len(head) < 4:
            return None
        return up.read(struct.unpack("<I", head)[0]).decode()

    send("HDB is ready")
    print(receive())
    count = int(pieces)
    if count == 0:
        send("Finished all partitions")
    for piece in range(count):
        send("Partition %d is ready%s" % (piece, "Finished all partitions" if piece == count - 1 else ""))
        print(receive())
    down.close()
    print("helper exit status %d" % helper.wait())
    up.close()


if __name__ == "__main__":
    main()
