"""Runs a command with a file's bytes on its standard input, through a pipe
or through a terminal in raw mode, as a stream that a reader cannot measure:
   python3 feed.py pipe|pty FILE COMMAND...
A terminal has no end of input: once its bytes are written and the command
has had a second to take them, the terminal hangs up, which ends its reads.
The command's exit status is returned."""
import os
import pty
import subprocess
import sys
import threading
import tty

kind, path, *command = sys.argv[1:]
with open(path, "rb") as f:
    data = f.read()

if kind == "pipe":
    child = subprocess.Popen(command, stdin=subprocess.PIPE)
    try:
        child.stdin.write(data)
        child.stdin.close()
    except BrokenPipeError:
        pass
    sys.exit(child.wait())

main, side = pty.openpty()
tty.setraw(side)
child = subprocess.Popen(command, stdin=side)
os.close(side)


def write_all():
    try:
        for at in range(0, len(data), 4096):
            os.write(main, data[at:at + 4096])
    except OSError:
        pass


# The command may stop reading before the bytes are all written.
writer = threading.Thread(target=write_all, daemon=True)
writer.start()
while writer.is_alive() and child.poll() is None:
    writer.join(timeout=0.05)
try:
    status = child.wait(timeout=1)
except subprocess.TimeoutExpired:
    os.close(main)
    sys.exit(child.wait())
os.close(main)
sys.exit(status)
