#!/usr/bin/python3
"""Runs a test program on an X display of its own, managed by a window
manager (openbox), where windows are framed, placed and maximised as on a
desktop; the rig's display has no window manager.

    under_wm.py <program> [arguments...]

The exit code is the program's.
"""

import os
import subprocess
import sys
import tempfile
import time

from Xlib import display, error


def wait_for(what, predicate, timeout=30.0):
    end = time.time() + timeout
    while time.time() < end:
        if predicate():
            return True
        time.sleep(0.05)
    print("timed out waiting for " + what, flush=True)
    return False


def managed(name):
    """True once a window manager has announced itself on the display."""
    try:
        d = display.Display(name)
        try:
            root = d.screen().root
            check = root.get_full_property(d.intern_atom("_NET_SUPPORTING_WM_CHECK"), 0)
            return check is not None and len(check.value) > 0
        finally:
            d.close()
    except (error.DisplayError, error.ConnectionClosedError, OSError):
        return False


def start_wm(name, env, log):
    """Starts openbox on the display and waits until it manages it; now and
    then it leaves at once on a display just opened, so it has three tries."""
    for _ in range(3):
        wm = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL,
                              stderr=open(log, "w"))
        if wait_for("the window manager", lambda: wm.poll() is not None or managed(name)) and wm.poll() is None:
            return wm
        if wm.poll() is None:
            wm.terminate()
        wm.wait()
        with open(log) as f:
            print("openbox did not manage the display (exit %s): %s" % (wm.returncode, f.read()), flush=True)
    print("FAIL: no window manager", flush=True)
    return None


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    with tempfile.TemporaryDirectory() as tmp:
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stderr=open(os.path.join(tmp, "xvfb.log"), "w"))
        os.close(write_end)
        wm = None
        try:
            with os.fdopen(read_end) as f:
                number = f.readline().strip()
            if not number:
                print("FAIL: Xvfb did not start", flush=True)
                return 1
            name = ":" + number
            env = dict(os.environ, DISPLAY=name, QT_QPA_PLATFORM="xcb")
            wm = start_wm(name, env, os.path.join(tmp, "openbox.log"))
            if not wm:
                return 1
            return subprocess.call(sys.argv[1:], env=env)
        finally:
            for p in (wm, xvfb):
                if p:
                    p.terminate()
                    p.wait()


if __name__ == "__main__":
    sys.exit(main())
