"""daxoconv against other converters (the netpbm tools, libjpeg-turbo's cjpeg and djpeg,
ImageMagick, GraphicsMagick and vips), for bench/compare.py.

Every command runs pinned to the same few cores (taskset), and the commands of one conversion
take turns: each round runs ours and every other tool once, in an order that flips from round to
round, so that a burst of load from elsewhere on the machine falls on all of them alike. The
figures are the medians over the rounds: wall time, CPU time (user + system, children included)
and peak resident memory (of the largest process of a pipeline).
"""
import os
import signal
import statistics
import subprocess
import tempfile

import numpy as np

# Targets: wall time at most 0.9 of the fastest other tool's (PPM -> TIFF LZW: CPU time at most
# vips's), a streamed conversion's peak under 10 MB, 1,000 small files one process each at most
# netpbm's time, the batch mode at most half of `gm mogrify`'s.
WALL_TARGET, TIFF_CPU_TARGET, STREAM_PEAK_MB, SMALL_TARGET, BATCH_TARGET = 0.9, 1.0, 10.0, 1.0, 0.5
TIMEOUT = 60.0  # seconds; a command slower than this is reported as such and not run again

# The formats whose files daxoconv moves a row at a time (no whole picture between them).
STREAMED = {"PPM", "PGM", "JPEG", "TIFF LZW", "TIFF", "Sun raster", "SGI"}


MEASURED = None  # the path of bench/tools/measured, set by compare.py


def measure(command, cores):
    """Runs a shell line pinned to cores; returns (wall s, cpu s, peak MB), None on failure, or
    "timeout" after TIMEOUT."""
    with tempfile.NamedTemporaryFile() as report:
        argv = [MEASURED, report.name, "taskset", "-c", cores, "/bin/sh", "-c", command]
        # In a session of its own, so that a command past its time goes with all its processes.
        child = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                 stdin=subprocess.DEVNULL, start_new_session=True)
        try:
            status = child.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            os.killpg(child.pid, signal.SIGKILL)
            child.wait()
            return "timeout"
        if status != 0:
            return None
        wall, cpu, kilobytes = open(report.name).read().split()
    return float(wall), float(cpu), int(kilobytes) / 1024.0


def paired(commands, rounds, cores):
    """commands: {name: shell line}. Returns {name: (wall, cpu, peak) medians, "timeout" or None}."""
    names = list(commands)
    samples = {name: [] for name in names}
    dropped = {}
    for r in range(rounds):
        for name in (names if r % 2 == 0 else names[::-1]):
            if name in dropped:
                continue
            result = measure(commands[name], cores)
            if result is None or result == "timeout":
                dropped[name] = result
                continue
            samples[name].append(result)
    out = {}
    for name in names:
        if name in dropped:
            out[name] = dropped[name]
        else:
            out[name] = tuple(statistics.median(s[i] for s in samples[name]) for i in range(3))
    return out


def works(command):
    """Whether a tool can do a conversion at all (tried on a small picture)."""
    return subprocess.call(["/bin/sh", "-c", command], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) == 0


TOOLS = ["netpbm", "libjpeg", "ImageMagick", "GraphicsMagick", "vips"]


def magick(arguments):
    """The same conversion by ImageMagick and by GraphicsMagick, whose command lines differ only in "gm"."""
    return {"ImageMagick": "convert " + arguments, "GraphicsMagick": "gm convert " + arguments}


def conversion_cases(q):
    """(label, source format, target format, ours, {tool: command}); inputs: in.ppm and ref.*"""
    return [
        ("PPM -> GIF", "PPM", "GIF", q + " in.ppm o.gif",
         {"netpbm": "pnmquant 256 in.ppm | pamtogif > t.gif", **magick("in.ppm t.gif"),
          "vips": "vips copy in.ppm t.gif"}),
        ("GIF -> PPM", "GIF", "PPM", q + " ref.gif o.ppm",
         {"netpbm": "giftopnm ref.gif > t.ppm", **magick("ref.gif t.ppm"), "vips": "vips copy ref.gif t.ppm"}),
        ("PPM -> TIFF LZW", "PPM", "TIFF LZW", q + " in.ppm o.tif",
         {"netpbm": "pnmtotiff -lzw in.ppm > t.tif", **magick("in.ppm -compress lzw t.tif"),
          "vips": "vips copy in.ppm 't.tif[compression=lzw]'"}),
        ("TIFF -> PPM", "TIFF", "PPM", q + " ref.tif o.ppm",
         {"netpbm": "tifftopnm ref.tif > t.ppm", **magick("ref.tif t.ppm"), "vips": "vips copy ref.tif t.ppm"}),
        ("PPM -> Sun raster", "PPM", "Sun raster", q + " in.ppm o.ras",
         {"netpbm": "pnmtorast in.ppm > t.ras", **magick("in.ppm t.ras")}),
        ("Sun raster -> PPM", "Sun raster", "PPM", q + " ref.ras o.ppm",
         {"netpbm": "rasttopnm ref.ras > t.ppm", **magick("ref.ras t.ppm")}),
        ("PPM -> SGI", "PPM", "SGI", q + " in.ppm o.sgi",
         {"netpbm": "pnmtosgi in.ppm > t.sgi", **magick("in.ppm t.sgi")}),
        ("SGI -> PPM", "SGI", "PPM", q + " ref.sgi o.ppm",
         {"netpbm": "sgitopnm ref.sgi > t.ppm", **magick("ref.sgi t.ppm"), "vips": "vips copy ref.sgi t.ppm"}),
        ("PPM -> PGM", "PPM", "PGM", q + " in.ppm o.pgm",
         {"netpbm": "ppmtopgm in.ppm > t.pgm", **magick("in.ppm -colorspace gray t.pgm"),
          "vips": "vips colourspace in.ppm t.pgm b-w"}),
        ("PPM -> JPEG", "PPM", "JPEG", q + " in.ppm o.jpg",
         {"libjpeg": "cjpeg -quality 75 in.ppm > t.jpg", **magick("in.ppm -quality 75 t.jpg"),
          "vips": "vips jpegsave in.ppm t.jpg --Q 75"}),
        ("JPEG -> PPM", "JPEG", "PPM", q + " ref.jpg o.ppm",
         {"libjpeg": "djpeg ref.jpg > t.ppm", **magick("ref.jpg t.ppm"), "vips": "vips copy ref.jpg t.ppm"}),
    ]


def write_ppm(path, picture):
    rows, cols, _ = picture.shape
    with open(path, "wb") as out:
        out.write(b"P6\n%d %d\n255\n" % (cols, rows))
        out.write(picture.tobytes())


def make_references():
    """The inputs of the reading lines, made from in.ppm by the other tools."""
    subprocess.call("convert in.ppm ref.gif; pnmtotiff -lzw in.ppm > ref.tif; pnmtorast in.ppm > ref.ras; "
                    "pnmtosgi in.ppm > ref.sgi; cjpeg -quality 75 in.ppm > ref.jpg", shell=True,
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def cell(result, index, scale=1.0, digits=3):
    if result is None:
        return "failed"
    if result == "timeout":
        return ">%.0fs" % TIMEOUT
    return "%.*f" % (digits, result[index] * scale)


def report_table(title, rows, index, digits):
    print("\n" + title)
    print("%-20s %9s" % ("conversion", "daxoconv") + "".join(" %14s" % t for t in TOOLS))
    for label, results in rows:
        print("%-20s %9s" % (label, cell(results.get("ours"), index, digits=digits)) +
              "".join(" %14s" % (cell(results[t], index, digits=digits) if t in results else "-") for t in TOOLS))


def run_conversions(ours, side, rounds, cores, only, photograph):
    os.makedirs("probe", exist_ok=True)
    q = "'%s' --quiet" % ours
    # Which tool does which conversion: tried once on a small picture.
    os.chdir("probe")
    write_ppm("in.ppm", photograph(64))
    make_references()
    cases = []
    for label, source, target, mine, theirs in conversion_cases(q):
        if only and only not in label:
            continue
        cases.append((label, source, target, mine, {t: c for t, c in theirs.items() if works(c)}))
    os.chdir("..")
    write_ppm("in.ppm", photograph(side))
    make_references()

    print("%d x %d picture; %d paired rounds on cores %s (medians); targets: wall <= %.1f x the fastest other "
          "tool, PPM -> TIFF LZW CPU <= %.1f x vips, streamed peaks < %.0f MB"
          % (side, side, rounds, cores, WALL_TARGET, TIFF_CPU_TARGET, STREAM_PEAK_MB))
    rows = []
    for label, source, target, mine, theirs in cases:
        results = paired(dict(ours=mine, **theirs), rounds, cores)
        rows.append((label, results))

    print("\n%-20s %9s %9s %9s %16s %7s %9s  %s" % ("conversion", "ours s", "CPU s", "peak MB", "fastest other",
                                                   "ratio", "CPU ratio", "target"))
    for (label, results), (_, source, target, _, _) in zip(rows, cases):
        mine = results["ours"]
        others = {t: r for t, r in results.items() if t != "ours" and isinstance(r, tuple)}
        if not isinstance(mine, tuple) or not others:
            print("%-20s %9s" % (label, cell(mine, 0)))
            continue
        fastest = min(others, key=lambda t: others[t][0])
        ratio = mine[0] / others[fastest][0]
        verdicts = [ratio <= WALL_TARGET]
        cpu_ratio = "-"
        if target == "TIFF LZW" and "vips" in others:
            cpu_ratio = "%.2f" % (mine[1] / others["vips"][1])
            verdicts.append(mine[1] / others["vips"][1] <= TIFF_CPU_TARGET)
        if source in STREAMED and target in STREAMED:
            verdicts.append(mine[2] < STREAM_PEAK_MB)
        print("%-20s %9.3f %9.3f %9.1f %16s %7.2f %9s  %s" % (label, mine[0], mine[1], mine[2], fastest, ratio,
                                                            cpu_ratio, "met" if all(verdicts) else "MISSED"))
    report_table("wall time, s", rows, 0, 3)
    report_table("CPU time (user + system), s", rows, 1, 3)
    report_table("peak resident memory, MB", rows, 2, 1)


def small_pictures(count, photograph):
    os.makedirs("small", exist_ok=True)
    base = photograph(256)
    for i in range(count):
        y, x = (i * 37) % 192, (i * 53) % 192
        write_ppm("small/p%04d.ppm" % i, base[y:y + 64, x:x + 64])


def run_small_files(ours, count, rounds, cores, jobs, photograph):
    """count 64 x 64 pictures converted one process each by a shell loop, and in one process."""
    small_pictures(count, photograph)
    loop = 'for f in small/*.ppm; do n=${f##*/}; n=${n%%.ppm}; %s; done'
    q = "'%s' --quiet" % ours
    print("\n%d small pictures (64 x 64), one process each from one shell loop; daxoconv and netpbm (cjpeg) "
          "%d paired rounds, the others one, on cores %s; target: daxoconv <= %.1f x netpbm"
          % (count, rounds, cores, SMALL_TARGET))
    groups = [
        ("PPM -> PGM", {"ours": loop % (q + ' "$f" "out/$n.pgm"'),
                        "netpbm": loop % 'ppmtopgm "$f" > "out/$n.pgm"',
                        "ImageMagick": loop % 'convert "$f" -colorspace gray "out/$n.pgm"',
                        "GraphicsMagick": loop % 'gm convert "$f" -colorspace gray "out/$n.pgm"',
                        "vips": loop % 'vips colourspace "$f" "out/$n.pgm" b-w'}),
        ("PPM -> JPEG", {"ours": loop % (q + ' "$f" "out/$n.jpg"'),
                         "libjpeg": loop % 'cjpeg -quality 75 "$f" > "out/$n.jpg"',
                         "ImageMagick": loop % 'convert "$f" -quality 75 "out/$n.jpg"',
                         "GraphicsMagick": loop % 'gm convert "$f" -quality 75 "out/$n.jpg"',
                         "vips": loop % 'vips jpegsave "$f" "out/$n.jpg" --Q 75'}),
    ]
    print("%-20s %9s" % ("conversion", "daxoconv") + "".join(" %14s" % t for t in TOOLS) + "  target")
    for label, commands in groups:
        for d in ("out",):
            os.makedirs(d, exist_ok=True)
        # Ours and the target's reference take turns over every round; the much slower others
        # (a thousand starts each) run once, to keep the benchmark's time sane.
        key = "netpbm" if "netpbm" in commands else "libjpeg"
        results = paired({"ours": commands["ours"], key: commands[key]}, rounds, cores)
        results.update(paired({t: c for t, c in commands.items() if t not in ("ours", key)}, 1, cores))
        mine, reference = results["ours"], results[key]
        verdict = "-"
        if isinstance(mine, tuple) and isinstance(reference, tuple):
            verdict = "%.2f x %s, %s" % (mine[0] / reference[0], "netpbm" if "netpbm" in results else "cjpeg",
                                         "met" if mine[0] / reference[0] <= SMALL_TARGET else "MISSED")
        print("%-20s %9s" % (label, cell(mine, 0)) +
              "".join(" %14s" % (cell(results[t], 0) if t in results else "-") for t in TOOLS) + "  " + verdict)

    # One process for all files: the batch mode against the mogrify commands.
    os.makedirs("batch", exist_ok=True)
    batch = {
        "daxoconv --to pgm --jobs %d" % jobs: "%s --to pgm --out-dir batch --jobs %d small/*.ppm" % (q, jobs),
        "gm mogrify": "cd small && gm mogrify -output-directory ../batch -format pgm -colorspace gray *.ppm",
        "mogrify (ImageMagick)": "cd small && mogrify -path ../batch -format pgm -colorspace gray *.ppm",
        "daxoconv, one process each": loop % (q + ' "$f" "batch/$n.pgm"'),
    }
    results = paired(batch, rounds, cores)
    print("\n%d small pictures PPM -> PGM in one process; target: batch mode <= %.1f x gm mogrify"
          % (count, BATCH_TARGET))
    print("%-30s %9s %9s %9s" % ("command", "wall s", "CPU s", "peak MB"))
    for name, result in results.items():
        print("%-30s %9s %9s %9s" % (name, cell(result, 0), cell(result, 1), cell(result, 2, digits=1)))
    mine, theirs = results[next(iter(batch))], results["gm mogrify"]
    if isinstance(mine, tuple) and isinstance(theirs, tuple):
        ratio = mine[0] / theirs[0]
        print("batch mode / gm mogrify: %.2f  %s" % (ratio, "met" if ratio <= BATCH_TARGET else "MISSED"))
