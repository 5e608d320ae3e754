#!/usr/bin/python3
"""daxoconv against the netpbm tools, cjpeg and djpeg, ImageMagick, GraphicsMagick and vips
doing the same conversions (wall time, CPU time, peak memory; paired runs on pinned cores), on one
generated photograph-like picture and on many small ones, and polyga's thinning against
scikit-image's skeletonize, side by side in one run.

    bench/compare.py BIN_DIR [--side 4096|2048] [--repeat N] [--only TEXT] [--cores LIST]
                     [--small N] [--jobs N]

BIN_DIR holds daxoconv and thin_file. --only runs the conversions whose label holds TEXT (and
skips the small files and the thinning unless TEXT is "small" or "thinning").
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

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import conversions  # noqa: E402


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


# Target of the thinning: at most half of skeletonize's time.
THINNING_TARGET = 0.5


def default_cores():
    """The last four cores this process may run on, as a taskset list."""
    allowed = sorted(os.sched_getaffinity(0))
    return ",".join(str(c) for c in allowed[-4:])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("bin_dir")
    parser.add_argument("--side", type=int, default=4096)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--only", default="", help="run only the conversions whose label contains this text")
    parser.add_argument("--cores", default=default_cores(), help="taskset list every command is pinned to")
    parser.add_argument("--small", type=int, default=1000, help="number of small pictures (0: none)")
    parser.add_argument("--jobs", type=int, default=0, help="daxoconv's batch jobs (0: one a pinned core)")
    args = parser.parse_args()
    ours = os.path.join(os.path.abspath(args.bin_dir), "daxoconv")
    thin = os.path.join(os.path.abspath(args.bin_dir), "thin_file")
    conversions.MEASURED = os.path.join(os.path.abspath(args.bin_dir), "measured")
    cores = args.cores
    jobs = args.jobs or int(subprocess.check_output(["taskset", "-c", cores, "nproc"]))
    work = tempfile.mkdtemp(prefix="daxo-bench-")
    try:
        os.chdir(work)
        side = args.side
        if not args.only or args.only not in ("small", "thinning"):
            conversions.run_conversions(ours, side, args.repeat, cores, args.only, photograph)
        if args.small > 0 and (not args.only or args.only == "small"):
            conversions.run_small_files(ours, args.small, args.repeat, cores, jobs, photograph)
        if args.only and args.only != "thinning":
            return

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
