"""A program on a pseudo-terminal of its own, as a person at a terminal
runs it, with its screen read back through a terminal emulator."""
import fcntl
import os
import select
import struct
import subprocess
import termios
import time

import pyte

ROWS, COLS = 30, 100
TAB, SHIFT_TAB, ENTER, ESC, F4 = "\t", "\x1b[Z", "\r", "\x1b", "\x1bOS"
UP, DOWN, RIGHT, HOME, END, BACKSPACE = "\x1bOA", "\x1bOB", "\x1bOC", "\x1bOH", "\x1bOF", "\x7f"


class TerminalForm:
    """vantrel on a pseudo-terminal of its own, its screen read back by a
    terminal emulator."""

    def __init__(self, case, command, rows=ROWS, cols=COLS):
        self.case = case
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
        # A UTF-8 terminal, as the emulator reads it.
        env = dict(os.environ, TERM="xterm", LC_ALL="C.UTF-8", XDG_CONFIG_HOME=str(case.home / "config"),
                   XDG_STATE_HOME=str(case.home / "state"))
        env.pop("VANTREL_UI", None)  # the terminal must be found, not forced

        def take_terminal():
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.process = subprocess.Popen(command, stdin=slave, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, env=env, cwd=case.home,
                                        start_new_session=True, preexec_fn=take_terminal)
        os.close(slave)
        self.master = master
        self.screen = pyte.Screen(cols, rows)
        self.stream = pyte.ByteStream(self.screen)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.communicate()
        os.close(self.master)

    def pump(self, seconds):
        end = time.monotonic() + seconds
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return
            ready, _, _ = select.select([self.master], [], [], min(left, 0.05))
            if ready:
                try:
                    data = os.read(self.master, 65536)
                except OSError:
                    return
                if not data:
                    return
                self.stream.feed(data)

    def text(self):
        return "\n".join(self.screen.display)

    def wait_for(self, check, what):
        """Reads the screen until check() holds; fails, showing the screen,
        when it does not come in a generous while."""
        for _ in range(200):
            if check():
                return
            self.pump(0.05)
        self.case.fail(f"the screen never showed {what}:\n{self.text()}")

    def wait_text(self, text):
        self.wait_for(lambda: text in self.text(), repr(text))

    def send(self, keys):
        """Types keys, as a UTF-8 terminal sends them."""
        os.write(self.master, keys.encode("utf-8"))

    def focus_shows(self, how, text):
        line = self.screen.display[self.screen.cursor.y]
        x = self.screen.cursor.x
        return line[x:].startswith(text) if how == "at" else line[:x].endswith(text)

    def finish(self, status=0):
        """Waits for the program to end with status (0: success, 4: the user
        cancelled); returns its output."""
        out, err = self.process.communicate(timeout=30)
        self.case.assertEqual(self.process.returncode, status, err.decode())
        return out.decode(), err.decode()
