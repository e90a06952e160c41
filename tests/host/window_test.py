#!/usr/bin/env python3
"""The program in a real X window (Xvfb), driven by keys sent with xdotool.

usage: window_test.py CORVANTA KNOWN_CART FONT_INC

Reads the frame counter the known test cartridge draws (row 12, columns
14-17, hex digits of its own font) from the F12 screenshots.
"""
import os, shutil, signal, struct, subprocess, sys, tempfile, threading, time, zlib

prog_src, cart_src, font_inc = sys.argv[1:4]
fails = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what, flush=True)
    if not ok:
        fails.append(what)


def glyphs():
    # 16 digit tiles: plane 0 then plane 1, 8 bytes each; plane 0 has the shape
    rows = []
    for line in open(font_inc):
        line = line.split(";")[0].strip()
        if line.startswith(".byte"):
            rows.append([int(v.strip().lstrip("$"), 16) for v in line[5:].split(",")])
    return {i: tuple(rows[2 * i]) for i in range(16)}


def read_png(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, w, h = 8, b"", 0, 0
    while pos < len(data):
        n, = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            w, h = struct.unpack(">II", body[:8])
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    rows = []
    for y in range(h):
        line = raw[y * (3 * w + 1):(y + 1) * (3 * w + 1)]
        assert line[0] == 0
        rows.append(line[1:])
    return w, h, rows


FONT = glyphs()


def counter(path):
    w, h, rows = read_png(path)
    assert (w, h) == (256, 240), (w, h)
    value = 0
    for col in range(14, 18):
        bits = []
        for r in range(8):
            line = rows[96 + r]
            b = 0
            for c in range(8):
                x = col * 8 + c
                lum = line[3 * x] + line[3 * x + 1] + line[3 * x + 2]
                b = (b << 1) | (1 if lum > 384 else 0)
            bits.append(b)
        digit = [d for d, g in FONT.items() if tuple(bits) == g]
        if len(digit) != 1:
            raise ValueError("no digit at column %d of %s: %s" % (col, path, bits))
        value = value * 16 + digit[0]
    return value


def pixel(path, x, y):
    w, h, rows = read_png(path)
    return tuple(rows[y][3 * x:3 * x + 3])


work = tempfile.mkdtemp(prefix="corvanta_window_")
prog = os.path.join(work, "corvanta")
shutil.copy(prog_src, prog)
cart = os.path.join(work, "known.nes")
shutil.copy(cart_src, cart)

def start_x():
    """An X server that answers; (process, display) or (None, None)."""
    for attempt in range(3):
        rfd, wfd = os.pipe()
        x = subprocess.Popen(["Xvfb", "-displayfd", str(wfd), "-screen", "0", "1280x1024x24",
                              "-nolisten", "tcp"], pass_fds=(wfd,), stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        os.close(wfd)
        name = ":" + os.read(rfd, 64).decode().strip()
        os.close(rfd)
        for i in range(50):
            r = subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True,
                               env=dict(os.environ, DISPLAY=name))
            if r.returncode == 0:
                return x, name
            time.sleep(0.1)
        x.terminate()
        x.wait()
    return None, None


xvfb, display = start_x()
if xvfb is None:
    print("window-test: FAILED (no X server)")
    sys.exit(1)
# X11's own libraries leave allocations at exit: no leak check in this run
env = dict(os.environ, DISPLAY=display, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy",
           ASAN_OPTIONS="abort_on_error=1:detect_leaks=0")

lines = []
cond = threading.Condition()
p = subprocess.Popen([prog, cart, "--play"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                     env=env, text=True)


def reader():
    for line in p.stdout:
        with cond:
            lines.append(line.rstrip("\n"))
            cond.notify_all()


threading.Thread(target=reader, daemon=True).start()


def wait_line(prefix, since, limit=30):
    """The first output line starting with prefix after line number since."""
    end = time.time() + limit
    with cond:
        while True:
            for i in range(since, len(lines)):
                if lines[i].startswith(prefix):
                    return i, lines[i]
            left = end - time.time()
            if left <= 0 or p.poll() is not None:
                return None, None
            cond.wait(left)


def xdo(*args):
    subprocess.run(["xdotool"] + list(args), env=env, check=True)


def press(key):
    """A game button: held for a few frames, since the pad is sampled once a frame."""
    xdo("keydown", key)
    time.sleep(0.15)
    xdo("keyup", key)
    time.sleep(0.15)


def shot():
    n = len(lines)
    xdo("key", "F12")
    i, line = wait_line("screenshot: ", n)
    if line is None:
        raise RuntimeError("no screenshot line")
    return line[len("screenshot: "):]


try:
    i, line = wait_line("pacing:", 0)
    check(line is not None, "the program starts and paces: " + str(line))
    if line is None:
        raise RuntimeError("the program did not start")
    wid = subprocess.run(["xdotool", "search", "--sync", "--name", "Corvanta"], env=env,
                         capture_output=True, text=True, timeout=30).stdout.split()[0]
    xdo("windowfocus", "--sync", wid)
    time.sleep(0.5)

    s1 = shot()
    c1 = counter(s1)
    check(os.path.dirname(s1) == os.path.join(work, "screenshots"), "screenshot in screenshots/: " + s1)
    check(c1 > 0, "F12 shows the frame counter (%d)" % c1)

    n = len(lines)
    xdo("key", "F5")
    i, line = wait_line("State saved to slot 1", n)
    check(line is not None, "F5 saves slot 1")
    slot = os.path.join(work, "saves", "known.state1")
    check(os.path.getsize(slot) == 24096, "the slot file holds 24,096 bytes")
    saved = counter(shot())

    # pause: the counter stands still
    xdo("key", "p")
    a = counter(shot())
    time.sleep(0.5)
    b = counter(shot())
    check(a == b, "P pauses (%d, %d)" % (a, b))
    xdo("key", "p")

    # normal pace against fast-forward over the same wall time
    a = counter(shot())
    time.sleep(1.0)
    b = counter(shot())
    xdo("keydown", "Tab")
    time.sleep(1.0)
    xdo("keyup", "Tab")
    c = counter(shot())
    normal, fast = b - a, c - b
    # How many frames a pass runs under Tab is counted exactly by the unit
    # tests; on a shared machine wall-clock rates prove nothing, so here the
    # game must only keep running at both paces.
    check(normal > 0 and fast > 0, "the game runs at both paces (%d frames, %d under Tab)" % (normal, fast))

    before = counter(shot())
    xdo("keydown", "BackSpace")
    time.sleep(2.0)
    xdo("keyup", "BackSpace")
    after = counter(shot())
    check(after < before, "Backspace held rewinds (%d -> %d)" % (before, after))
    n = len(lines)
    xdo("key", "F8")
    i, line = wait_line("State loaded from slot 1", n)
    check(line is not None, "F8 loads slot 1")
    back = counter(shot())
    # the slot holds the frame F5 was handled on: after the shot before it
    # (c1), no later than the shot after it (saved), and the game runs on
    check(c1 <= back < saved + 60, "the loaded slot's counter (%d, saved between %d and %d)"
          % (back, c1, saved))

    # Start changes the game's picture: the backdrop turns green. The key is
    # held until the picture answers (or 5 s), so a slow machine that samples
    # the pad late still sees it.
    before = pixel(shot(), 8, 40)
    xdo("keydown", "Return")
    end = time.time() + 5
    after = pixel(shot(), 8, 40)
    while after == before and time.time() < end:
        time.sleep(0.1)
        after = pixel(shot(), 8, 40)
    xdo("keyup", "Return")
    time.sleep(0.15)
    check(before != after and after[1] > after[2], "Start changes the picture %s -> %s" % (before, after))

    # A writes battery RAM; shutdown writes the battery file
    press("x")
except Exception as e:   # a step that could not run is a failure too
    check(False, "the run went through: %r" % (e,))
finally:
    p.send_signal(signal.SIGTERM)
    try:
        code = p.wait(timeout=30)
    except subprocess.TimeoutExpired:
        p.kill()
        code = -1
    xvfb.terminate()
    xvfb.wait()

check(code == 0, "clean exit (%d)" % code)
sav = os.path.join(work, "saves", "known.sav")
data = open(sav, "rb").read() if os.path.exists(sav) else b""
check(len(data) == 1024 and data[:4] == b"CVTC" and data[4] == 1,
      "battery file written with the count of A presses")
if fails:
    print("program output:\n" + "\n".join(lines))
else:
    if not os.environ.get("WINDOW_TEST_KEEP"):
        shutil.rmtree(work)
print("window-test: %s (%d failure%s)" % ("all passed" if not fails else "FAILED", len(fails),
                                          "" if len(fails) == 1 else "s"))
sys.exit(1 if fails else 0)
