#!/usr/bin/python3
"""The real program, as a user runs it, under the test rig's X display and
sound server.

1. The binary is copied into a folder of its own with a prepared settings
   file beside it.
2. A 1 kHz sine plays into the rig's null sink; Alt+S (the input's power
   button in the default layout) is typed into the window through XTEST;
   a screenshot of the screen shows the trace in channel 1's colour.
3. The window is closed with WM_DELETE_WINDOW; the exit code is 0 and the
   rewritten settings file holds the geometry, the dock state and the devices.
4. A second run starts from that file, shows the same window geometry and
   saves the same dock state.
5. SIGTERM and SIGHUP close the window as the close button would: exit code 0 and the
   settings saved.

    e2e_karvelith.py <path of the karvelith binary> [--shot <png>]

With --shot only the first run is made, and the window with its trace is
cropped from the screenshot into <png> (the README's picture).
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from Xlib import X, XK, display, protocol
from Xlib.ext import xtest

SINK = os.environ.get("KARVELITH_RIG_SINK", "karvelith_sink")
CH1 = (150, 150, 255)  # channel 1's pen in the prepared settings


def fail(text):
    print("FAIL: " + text, flush=True)
    sys.exit(1)


def wait_for(what, predicate, timeout=20.0):
    end = time.time() + timeout
    while time.time() < end:
        value = predicate()
        if value:
            return value
        time.sleep(0.1)
    fail("timed out waiting for " + what)


def settings_values(path):
    values = {}
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    if not lines or not lines[0].startswith("Karvelith") or not lines[0].endswith("SETTINGS"):
        fail("no settings header in " + path)
    for line in lines[1:]:
        if ":" in line:
            key, value = line.split(":", 1)
            values[key] = value
    return values


class Program:
    def __init__(self, folder, dpy):
        self.folder = folder
        log = open(os.path.join(folder, "stderr.log"), "ab")
        env = dict(os.environ)
        env.pop("QT_QPA_PLATFORM", None)
        self.proc = subprocess.Popen([os.path.join(folder, "karvelith")], cwd=folder, env=env,
                                     stdout=log, stderr=log)
        self.dpy = dpy
        self.window = wait_for("the program's window", self.find_window)
        # Let the first paints and the deferred start-up calls run.
        time.sleep(1.0)

    def find_window(self):
        if self.proc.poll() is not None:
            fail("the program ended at start with code %s" % self.proc.returncode)
        for w in self.dpy.screen().root.query_tree().children:
            try:
                cls = w.get_wm_class()
                attrs = w.get_attributes()
            except Exception:
                continue
            if cls and "karvelith" in cls[0].lower() + cls[1].lower() and attrs.map_state == X.IsViewable:
                return w
        return None

    def geometry(self):
        g = self.window.get_geometry()
        return (g.x, g.y, g.width, g.height)

    def fill_screen(self):
        """What a window manager's maximising does, done by hand."""
        root = self.dpy.screen()
        self.window.configure(x=0, y=0, width=root.width_in_pixels, height=root.height_in_pixels)
        self.dpy.sync()
        time.sleep(1.0)

    def type_alt(self, key):
        self.window.set_input_focus(X.RevertToParent, X.CurrentTime)
        self.dpy.sync()
        time.sleep(0.3)
        alt = self.dpy.keysym_to_keycode(XK.string_to_keysym("Alt_L"))
        code = self.dpy.keysym_to_keycode(XK.string_to_keysym(key))
        for kind, c in ((X.KeyPress, alt), (X.KeyPress, code), (X.KeyRelease, code), (X.KeyRelease, alt)):
            xtest.fake_input(self.dpy, kind, c)
            self.dpy.sync()
            time.sleep(0.05)

    def close(self):
        protocols = self.dpy.intern_atom("WM_PROTOCOLS")
        delete = self.dpy.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=self.window, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        self.window.send_event(event, event_mask=X.NoEventMask)
        self.dpy.flush()
        return self.wait()

    def wait(self):
        try:
            return self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            fail("the program did not end")


def screenshot(folder, name):
    png = os.path.join(folder, name + ".png")
    subprocess.run(["import", "-window", "root", png], check=True)
    data = subprocess.run(["/usr/bin/convert", png, "-depth", "8", "ppm:-"], check=True,
                          stdout=subprocess.PIPE).stdout
    # P6 header: magic, width, height, maximum, each followed by white space.
    fields = data.split(maxsplit=4)
    width, height = int(fields[1]), int(fields[2])
    pixels = fields[4]
    return png, width, height, pixels


def trace_extent(shot, color):
    """Columns and rows that hold pixels near the colour, and their count."""
    _, width, height, pixels = shot
    columns, rows, count = set(), set(), 0
    for y in range(height):
        row = pixels[y * width * 3:(y + 1) * width * 3]
        for x in range(0, width * 3, 3):
            if abs(row[x] - color[0]) + abs(row[x + 1] - color[1]) + abs(row[x + 2] - color[2]) < 40:
                columns.add(x // 3)
                rows.add(y)
                count += 1
    return len(columns), len(rows), count


def main():
    shot_path = None
    if len(sys.argv) == 4 and sys.argv[2] == "--shot":
        shot_path = os.path.abspath(sys.argv[3])
    elif len(sys.argv) != 2:
        fail("usage: e2e_karvelith.py <karvelith binary> [--shot <png>]")
    if not os.environ.get("DISPLAY"):
        fail("no DISPLAY: run under scripts/rig")
    # One connection for the whole run: an X server with no client left
    # resets itself, and a program started just then loses its display.
    dpy = display.Display()
    folder = tempfile.mkdtemp(prefix="karvelith-e2e.")
    keep = False
    tone = None
    try:
        shutil.copy2(sys.argv[1], os.path.join(folder, "karvelith"))
        cfg = os.path.join(folder, "Karvelith.cfg")
        with open(cfg, "w", encoding="utf-8") as f:
            f.write("Karvelith 1.0 - SETTINGS\n\n")
            f.write("IN-dev:%s.monitor\nIN-bits:16\nIN-type:1\nIN-endian:1\nIN-rate:48000\n" % SINK)
            f.write("IN-channels:2\nIN-push:-1\n\nOUT-dev:%s\n\n" % SINK)
            f.write("SET-mode-axes:1\nSET-mode-channel:1\n\nCTR-timebase-dt:5\n\n")
            f.write("OPT-samples-ch1:rgba(%d,%d,%d,255);1;1\n" % CH1)

        wav = os.path.join(folder, "tone.wav")
        subprocess.run(["sox", "-n", "-r", "48000", "-c", "2", "-b", "16", wav, "synth", "60", "sine", "1000",
                        "vol", "0.5"], check=True)
        tone = subprocess.Popen(["paplay", "-d", SINK, wav])

        # ---- first run: default layout, input on, trace on the screen ------
        p = Program(folder, dpy)
        if shot_path:
            p.fill_screen()
        first_geometry = p.geometry()
        before = trace_extent(screenshot(folder, "before"), CH1)
        p.type_alt("s")
        time.sleep(1.5)
        shot = screenshot(folder, "trace")
        columns, rows, count = trace_extent(shot, CH1)
        print("trace: %d columns, %d rows, %d pixels (before the input: %s)" % (columns, rows, count, before),
              flush=True)
        if columns < 300 or rows < 40:
            keep = True
            fail("no trace of the sine in channel 1's colour on the screen (see %s)" % shot[0])
        if shot_path:
            x, y, width, height = first_geometry
            subprocess.run(["/usr/bin/convert", shot[0], "-crop", "%dx%d+%d+%d" % (width, height, x, y),
                            "+repage", shot_path], check=True)
            p.close()
            print("wrote " + shot_path, flush=True)
            return
        code = p.close()
        if code != 0:
            keep = True
            fail("exit code %s after WM_DELETE_WINDOW" % code)
        values = settings_values(cfg)
        for key in ("window-geometry", "window-state"):
            if len(values.get(key, "")) < 16:
                fail("no %s saved" % key)
        if values.get("IN-dev") != SINK + ".monitor" or values.get("OUT-dev") != SINK:
            fail("devices not saved: IN-dev %r, OUT-dev %r" % (values.get("IN-dev"), values.get("OUT-dev")))
        first_state = values["window-state"]

        # ---- second run: the saved layout comes back ---------------------------
        p = Program(folder, dpy)
        second_geometry = p.geometry()
        # Without a window manager the toolkit may place the restored window
        # a title bar's height lower; its size is the layout's.
        if second_geometry[2:] != first_geometry[2:]:
            fail("window size %s, was %s" % (second_geometry[2:], first_geometry[2:]))
        restored = screenshot(folder, "restored")
        code = p.close()
        if code != 0:
            fail("exit code %s at the second close" % code)
        if settings_values(cfg)["window-state"] != first_state:
            fail("the restored layout saved another dock state")

        # ---- SIGTERM and SIGHUP close as the close button -----------------------
        for sig in (signal.SIGTERM, signal.SIGHUP):
            os.remove(cfg)
            p = Program(folder, dpy)
            p.proc.send_signal(sig)
            code = p.wait()
            if code != 0:
                fail("exit code %s after %s" % (code, sig.name))
            if not os.path.exists(cfg) or len(settings_values(cfg).get("window-state", "")) < 16:
                fail("%s did not save the settings" % sig.name)
        print("e2e: all checks passed", flush=True)
    finally:
        if tone:
            tone.kill()
            tone.wait()
        if keep:
            print("kept " + folder, flush=True)
        else:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
