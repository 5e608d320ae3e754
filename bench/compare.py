#!/usr/bin/python3
"""Whole-process time and peak memory of daxoconv against the netpbm tools doing the same
conversions, and polyga's thinning against scikit-image's skeletonize, side by side in one run.

    bench/compare.py BIN_DIR [--side 4096|2048] [--repeat N] [--only TEXT]

BIN_DIR holds daxoconv and thin_file. Prints one line per conversion: our seconds, theirs, the
ratio (ours / theirs, lower is better) and our peak memory as a multiple of the raw picture.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

try:
    import numpy as np
except ImportError:  # the Debian packages of scripts/install-deps --bench
    sys.exit("compare.py needs python3-numpy (scripts/install-deps --bench)")


def photograph(side):
    """A picture with what photographs have: smooth gradients, edges, texture and noise."""
    rng = np.random.default_rng(1)
    y, x = np.mgrid[0:side, 0:side].astype(np.float32) / side
    red = 128 + 100 * np.sin(6.0 * x + 2.0 * y)
    green = 128 + 90 * np.cos(5.0 * y - 3.0 * x * y)
    blue = 128 + 80 * np.sin(9.0 * (x - 0.5) ** 2 + 7.0 * (y - 0.4) ** 2)
    picture = np.stack([red, green, blue], axis=-1)
    for _ in range(40):  # discs of flat colour: sharp edges
        cx, cy, radius = rng.random(3) * [side, side, side / 8]
        inside = (np.arange(side)[None, :] - cx) ** 2 + (np.arange(side)[:, None] - cy) ** 2 < radius ** 2
        picture[inside] = rng.integers(0, 256, 3)
    picture += rng.normal(0, 6, picture.shape)
    return np.clip(picture, 0, 255).astype(np.uint8)


def write_ppm(path, picture):
    rows, cols, _ = picture.shape
    with open(path, "wb") as out:
        out.write(b"P6\n%d %d\n255\n" % (cols, rows))
        out.write(picture.tobytes())


def outline(kind, side):
    """Dark strokes on a light ground, as polyga thins them."""
    y, x = np.mgrid[0:side, 0:side].astype(np.float32)
    d = np.hypot(x - side / 2, y - side / 2)
    if kind == "rings":
        ink = (d < side * 0.49) & (np.mod(d, 40.0) < 12.0)
    elif kind == "strokes":
        ink = (np.mod(y, 64) < 6) | (np.mod(x, 96) < 9) | (np.mod(x + y, 150) < 5)
    else:  # a letter C drawn with a thick stroke, with a bar across
        ink = ((d > side * 0.30) & (d < side * 0.38) & ~((x > side * 0.6) & (np.abs(y - side / 2) < side * 0.15)))
        ink |= (np.abs(y - side / 2) < side * 0.03) & (x > side * 0.25) & (x < side * 0.55)
    return np.where(ink, 0, 255).astype(np.uint8)


# Targets: no conversion slower than the netpbm tool, peak memory at most twice the raw picture,
# thinning in at most half of skeletonize's time.
TIME_TARGET, MEMORY_TARGET, THINNING_TARGET = 1.0, 2.0, 0.5
SLOW_RUN = 20.0  # seconds; a command this slow is timed once


def timed(command, repeat):
    """Best wall time of command (a shell line) and the peak resident memory (KB) of that run."""
    best, peak = None, 0
    for attempt in range(repeat):
        if attempt > 0 and best > SLOW_RUN:
            break
        with tempfile.NamedTemporaryFile() as report:
            start = time.perf_counter()
            status = subprocess.call(["/usr/bin/time", "-o", report.name, "-f", "%M", "/bin/sh", "-c", command],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            seconds = time.perf_counter() - start
            if status != 0:
                return None, None
            kilobytes = int(open(report.name).read().split()[-1])
        if best is None or seconds < best:
            best, peak = seconds, kilobytes
    return best, peak


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("bin_dir")
    parser.add_argument("--side", type=int, default=4096)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--only", default="", help="run only the conversions whose label contains this text")
    args = parser.parse_args()
    ours = os.path.join(os.path.abspath(args.bin_dir), "daxoconv")
    thin = os.path.join(os.path.abspath(args.bin_dir), "thin_file")
    work = tempfile.mkdtemp(prefix="daxo-bench-")
    try:
        os.chdir(work)
        side = args.side
        write_ppm("in.ppm", photograph(side))
        raw = 3 * side * side
        # Reference files made by the other tools, for the reading lines.
        quantise = "pnmquant 256 in.ppm 2>/dev/null | pamtogif > ref.gif 2>/dev/null; " if "GIF" in args.only or not args.only else ""
        subprocess.call(quantise +
                        "pnmtotiff -lzw in.ppm > ref.tif 2>/dev/null; pnmtorast in.ppm > ref.ras 2>/dev/null; "
                        "pnmtosgi in.ppm > ref.sgi 2>/dev/null", shell=True)
        q = "'%s' --quiet" % ours
        cases = [
            ("PPM -> GIF (256 colours)", q + " in.ppm o.gif", "pnmquant 256 in.ppm | pamtogif > t.gif"),
            ("GIF -> PPM", q + " ref.gif o1.ppm", "giftopnm ref.gif > t1.ppm"),
            ("PPM -> TIFF LZW", q + " in.ppm o.tif", "pnmtotiff -lzw in.ppm > t.tif"),
            ("TIFF -> PPM", q + " ref.tif o2.ppm", "tifftopnm ref.tif > t2.ppm"),
            ("PPM -> Sun raster", q + " in.ppm o.ras", "pnmtorast in.ppm > t.ras"),
            ("Sun raster -> PPM", q + " ref.ras o3.ppm", "rasttopnm ref.ras > t3.ppm"),
            ("PPM -> SGI", q + " in.ppm o.sgi", "pnmtosgi in.ppm > t.sgi"),
            ("SGI -> PPM", q + " ref.sgi o4.ppm", "sgitopnm ref.sgi > t4.ppm"),
            ("PPM -> PGM", q + " in.ppm o.pgm", "ppmtopgm in.ppm > t.pgm"),
            ("PPM -> JPEG", q + " in.ppm o.jpg", "cjpeg -quality 75 in.ppm > t.jpg"),
        ]
        print("%d x %d picture, best of %d runs (runs over %.0f s once); targets: ratio <= %.1f, peak <= %.1f x raw"
              % (side, side, args.repeat, SLOW_RUN, TIME_TARGET, MEMORY_TARGET))
        print("%-26s %9s %9s %7s %12s  %s" % ("conversion", "ours s", "theirs s", "ratio", "peak / raw", "target"))
        for label, mine, theirs in cases:
            if args.only not in label:
                continue
            our_time, our_peak = timed(mine, args.repeat)
            their_time, _ = timed(theirs, args.repeat)
            if our_time is None or their_time is None:
                print("%-26s %9s %9s %7s %12s" % (label, "failed" if our_time is None else "%.3f" % our_time,
                                                  "failed" if their_time is None else "%.3f" % their_time, "-", "-"))
                continue
            ratio, memory = our_time / their_time, our_peak * 1024.0 / raw
            verdict = "met" if ratio <= TIME_TARGET and memory <= MEMORY_TARGET else "MISSED"
            print("%-26s %9.3f %9.3f %7.2f %12.2f  %s" % (label, our_time, their_time, ratio, memory, verdict))

        try:
            from skimage.morphology import skeletonize
        except ImportError:
            print("thinning: scikit-image is not installed (scripts/install-deps --bench)")
            return
        thin_side = min(side, 2048)
        print("\nthinning, %d x %d outlines; target: ratio <= %.1f" % (thin_side, thin_side, THINNING_TARGET))
        print("%-26s %9s %9s %7s %12s  %s" % ("picture", "ours s", "skimage s", "ratio", "", "target"))
        for kind in ("rings", "strokes", "letter"):
            picture = outline(kind, thin_side)
            with open(kind + ".pgm", "wb") as out:
                out.write(b"P5\n%d %d\n255\n" % (thin_side, thin_side))
                out.write(picture.tobytes())
            mine = []
            for _ in range(args.repeat):
                run = subprocess.run([thin, kind + ".pgm"], capture_output=True, text=True)
                if run.returncode != 0:
                    break
                mine.append(float(run.stderr.strip().splitlines()[-1]))
            ink = picture == 0
            theirs = []
            for _ in range(args.repeat):
                start = time.perf_counter()
                skeletonize(ink)
                theirs.append(time.perf_counter() - start)
            if not mine:
                print("%-26s %9s %9.3f %7s" % (kind, "failed", min(theirs), "-"))
                continue
            ratio = min(mine) / min(theirs)
            print("%-26s %9.3f %9.3f %7.2f %12s  %s" % (kind, min(mine), min(theirs), ratio, "",
                                                        "met" if ratio <= THINNING_TARGET else "MISSED"))
    finally:
        os.chdir("/")
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
