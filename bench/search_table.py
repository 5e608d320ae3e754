#!/usr/bin/python3
"""The genetic search against the exact optimum, and the polygons of --dense against two
Douglas-Peucker tools, on outlines of 300 to 2000 corner points.

    bench/search_table.py BIN_DIR [--seeds 10] [--only NAME,...] [--k 8,16,32,64]

BIN_DIR holds polygon_table (build/bin). For every outline, k and measure it prints the search's
best and median ISE over the seeds divided by the optimum, the search's mean time, and the exact
optimum's time on one thread and on every core; then, with every side measured over every pixel
of the contour, the whole-contour error of polyga's optimum beside OpenCV's approxPolyDP and
scikit-image's approximate_polygon run on the same contour, their tolerance searched until they
give k vertices. The outlines are traced from pictures drawn here and from scikit-image's sample
silhouettes: 8-connected border walks, reduced to the ends of their runs of equal moves as polyga
reduces its own.

Needs Debian's python3-numpy, python3-skimage and python3-opencv (scripts/install-deps --bench).
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

import cv2
import numpy as np
from scipy import ndimage
from skimage import data, transform
from skimage import measure as shapes_measure

# Measure-1 optima above this many corner points take far longer than the rest of the table, and
# without an optimum the search has nothing to be held against: those rows are left out.
STEPPED_EXACT_LIMIT = 900


def border_walk(shape):
    """The 8-connected outer border of the largest piece of shape, as (row, col) pixels."""
    shape = np.pad(shape.astype(np.uint8), 4)
    labels, _ = ndimage.label(shape)
    sizes = np.bincount(labels.ravel())
    sizes[0] = 0
    piece = ndimage.binary_fill_holes(labels == sizes.argmax()).astype(np.uint8)
    contours, _ = cv2.findContours(piece, cv2.RETR_EXTERNAL, cv2.CHAIN_APPROX_NONE)
    walk = max(contours, key=len)[:, 0, :]
    return np.stack([walk[:, 1], walk[:, 0]], 1)


def corners_of(walk):
    """The pixels where the walk turns: the ends of its runs of equal moves (and its start)."""
    count = len(walk)
    keep = [0]
    for i in range(1, count):
        if ((walk[i] - walk[i - 1]) != (walk[(i + 1) % count] - walk[i])).any():
            keep.append(i)
    return walk[keep]


def pixels_of(corners):
    """Every pixel of the contour whose corners are given, and the place of each corner, as polyga
    rebuilds them."""
    points, places = [], []
    for i, corner in enumerate(corners):
        places.append(len(points))
        at = np.array(corner)
        target = corners[(i + 1) % len(corners)]
        points.append(at.copy())
        while (at != target).any():
            at = at + np.sign(target - at)
            if (at != target).any():
                points.append(at.copy())
    return np.array(points), places


def letter(text, scale, thickness):
    picture = np.zeros((int(60 * scale), int(50 * scale)), np.uint8)
    cv2.putText(picture, text, (int(4 * scale), int(52 * scale)), cv2.FONT_HERSHEY_SIMPLEX, scale * 1.9, 255, thickness)
    return picture > 0


def star(radius, points=5):
    rows, cols = np.mgrid[-radius * 1.2:radius * 1.2, -radius * 1.2:radius * 1.2]
    angle, distance = np.arctan2(rows, cols), np.hypot(rows, cols)
    return distance < radius * (0.55 + 0.45 * np.abs(np.cos(points / 2 * angle)) ** 3)


def outlines():
    horse = ~data.horse()
    return {
        "letter G": letter("G", 4, 18),
        "star": star(120),
        "letter G x2": letter("G", 8, 36),
        "horse": horse,
        "cameraman": data.camera() < 80,
        "horse x2.5": transform.rescale(horse.astype(float), 2.5, order=0) > 0.5,
    }


def run(binary, *arguments):
    result = subprocess.run([binary, *map(str, arguments)], capture_output=True, text=True, check=True)
    return [line.split() for line in result.stdout.splitlines()]


def whole_contour_error(points, vertices):
    """Squared distances of every pixel from the straight side it lies under: the pixels of side
    s run from vertex s up to, not including, vertex s + 1 (vertices are places among points)."""
    total = 0.0
    count = len(points)
    for s, start in enumerate(vertices):
        end = vertices[(s + 1) % len(vertices)]
        span = (end - start) % count or count
        between = points[(start + np.arange(span)) % count].astype(np.float64)
        a, b = points[start].astype(np.float64), points[end].astype(np.float64)
        length = np.hypot(*(b - a))
        if length == 0:
            total += ((between - a) ** 2).sum()
            continue
        cross = (b[0] - a[0]) * (between[:, 1] - a[1]) - (b[1] - a[1]) * (between[:, 0] - a[0])
        total += ((cross / length) ** 2).sum()
    return total


def places_in(points, polygon):
    """The places among points of the polygon's vertices, in contour order."""
    index = {tuple(p): i for i, p in reversed(list(enumerate(points)))}
    return sorted({index[tuple(int(v) for v in vertex)] for vertex in polygon})


def tolerance_for(k, vertices_at):
    """The polygon of k vertices a tolerance-driven tool gives (bisection on the tolerance); when no
    tolerance gives exactly k, the nearest count above k (more vertices, so a lower error)."""
    low, high = 0.0, 1000.0
    best = None
    for _ in range(60):
        middle = (low + high) / 2
        vertices = vertices_at(middle)
        if len(vertices) == k:
            return vertices
        if len(vertices) > k:
            low = middle
            if best is None or len(vertices) < len(best):
                best = vertices
        else:
            high = middle
    return best


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bin_dir")
    parser.add_argument("--seeds", type=int, default=10)
    parser.add_argument("--only", default="")
    parser.add_argument("--k", default="8,16,32,64")
    parser.add_argument("--part", choices=("search", "dense", "both"), default="both")
    options = parser.parse_args()
    table = os.path.join(options.bin_dir, "polygon_table")
    cores = os.cpu_count()
    ks = [int(k) for k in options.k.split(",")]
    only = [name for name in options.only.split(",") if name]

    with tempfile.TemporaryDirectory() as folder:
        shapes = {}
        for name, shape in outlines().items():
            if only and name not in only:
                continue
            corners = corners_of(border_walk(shape))
            path = os.path.join(folder, name.replace(" ", "_") + ".txt")
            np.savetxt(path, corners, fmt="%d")
            shapes[name] = (path, corners)

        if options.part == "dense":
            shapes_for_search = {}
        else:
            shapes_for_search = shapes
        print("search (500 generations, population 200, %d seeds) against the exact optimum; "
              "times in seconds, exact on 1 thread and on %d" % (options.seeds, cores))
        print("%-12s %6s %3s %2s %9s %9s %8s %8s %8s %12s" %
              ("outline", "corners", "k", "m", "best/opt", "med/opt", "search", "exact 1", "exact N", "optimum"))
        for name, (path, corners) in shapes_for_search.items():
            for measure in (0, 1):
                for k in ks:
                    if k > len(corners):
                        continue
                    if measure == 1 and len(corners) > STEPPED_EXACT_LIMIT:
                        continue  # no optimum to hold the search against
                    exact_one = float(run(table, path, k, measure, "exact", 1)[0][3])
                    line = run(table, path, k, measure, "exact", cores)[0]
                    optimum, exact_all = float(line[2]), float(line[3])
                    found = run(table, path, k, measure, "search", 1, options.seeds, 500, 200, 1)
                    errors = sorted(float(line[2]) for line in found)
                    seconds = statistics.mean(float(line[3]) for line in found)
                    print("%-12s %6d %3d %2d %9.3f %9.3f %8.3f %8.3f %8.3f %12.3f" % (
                        name, len(corners), k, measure, errors[0] / optimum, statistics.median(errors) / optimum,
                        seconds, exact_one, exact_all, optimum))
                    sys.stdout.flush()

        if options.part == "search":
            return
        print()
        print("--dense --exact, measure 0: whole-contour error (every pixel of the contour) of polyga's "
              "optimum, approxPolyDP and approximate_polygon with the same number of vertices")
        print("%-12s %6s %3s %12s %12s %12s %6s %8s" %
              ("outline", "pixels", "k", "polyga", "approxPolyDP", "approx_poly", "ratio", "exact N"))
        for name, (path, corners) in shapes.items():
            points, places = pixels_of(corners)
            contour = points[:, ::-1].reshape(-1, 1, 2).astype(np.int32)  # OpenCV's (x, y)
            closed = np.vstack([points, points[:1]])  # a closed polygon for scikit-image
            for k in ks:
                if k > len(corners):
                    continue
                line = run(table, path, k, 0, "exact", cores, "dense")[0]
                ours, seconds = float(line[2]), float(line[3])
                ours_places = [places[int(entry)] for entry in line[4:]]
                check = whole_contour_error(points, ours_places)
                dp = tolerance_for(k, lambda t: places_in(points, cv2.approxPolyDP(contour, t, True)[:, 0, ::-1]))
                sk = tolerance_for(k, lambda t: places_in(points, shapes_measure.approximate_polygon(closed, t)[:-1]))
                dp_error, sk_error = whole_contour_error(points, dp), whole_contour_error(points, sk)
                print("%-12s %6d %3d %12.1f %12.1f %12.1f %6.3f %8.3f%s%s" % (
                    name, len(points), k, ours, dp_error, sk_error, ours / min(dp_error, sk_error), seconds,
                    "" if len(dp) == k and len(sk) == k else "  (DP vertices %d, %d)" % (len(dp), len(sk)),
                    "" if check >= ours * 0.999 else "  (all-straight %.1f)" % check))
                sys.stdout.flush()


if __name__ == "__main__":
    main()
