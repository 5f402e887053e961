#!/usr/bin/env python3
"""Our plot against matplotlib (Agg backend) on the same curves at the same size.

Two comparisons, each on the bundled run and on the bundled run recorded 64
times as long, as medians of alternating runs:

  in memory      the data already loaded on both sides: bench_plot_png (our
                 graph page built, drawn and written as a PNG) against
                 matplotlib's figure, one line per channel on the tracks ours
                 draws, savefig to PNG;
  whole process  `quorvel plot FILE -o OUT.png` against a Python process that
                 starts, imports matplotlib, loads the same samples from .npy
                 files and renders once.

Usage: bench/plot_vs_matplotlib.py [BUILD_DIR] [--runs N]
matplotlib comes from Debian (python3-matplotlib); when it is missing the
script installs it as root with apt-get, otherwise it says so and stops.
"""

import argparse
import csv
import json
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

CONVERT = r'''
import os, sys
import numpy as np
folder = sys.argv[1]
for name in os.listdir(folder):
    if name.endswith(".txt"):
        kind = np.float64 if name.endswith(".t.txt") else np.float32
        np.save(os.path.join(folder, name[:-4] + ".npy"), np.loadtxt(os.path.join(folder, name), dtype=kind, ndmin=1))
        os.remove(os.path.join(folder, name))
'''

RENDER = r'''
import sys, time, os
import numpy as np
import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt

def load(folder):
    tracks = []
    for name in sorted(os.listdir(folder)):
        if name.endswith(".t.npy"):
            base = name[:-6]
            track = int(base.split("_")[0])
            tracks.append((track, np.load(os.path.join(folder, name)), np.load(os.path.join(folder, base + ".v.npy"))))
    return tracks

def render(tracks, width, height, out):
    n = max(t for t, _, _ in tracks)
    fig = plt.figure(figsize=(width / 96, height / 96), dpi=96)
    axes = fig.subplots(n, 1, squeeze=False)
    used = {}
    for track, t, v in tracks:
        ax = axes[track - 1][0]
        k = used.get(track, 0)
        used[track] = k + 1
        target = ax if k == 0 else ax.twinx()
        target.plot(t, v, linewidth=1)
    ax.set_xlabel("time")
    fig.savefig(out, dpi=96)
    plt.close(fig)

if __name__ == "__main__":
    folder, out, width, height = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    tracks = load(folder)
    if len(sys.argv) > 5:  # in memory: render N times, print the median in ms
        times = []
        for _ in range(int(sys.argv[5])):
            start = time.perf_counter()
            render(tracks, width, height, out)
            times.append((time.perf_counter() - start) * 1e3)
        times.sort()
        print(times[len(times) // 2])
    else:
        render(tracks, width, height, out)
'''


# Debian's matplotlib belongs to Debian's Python (another python3 may come first on PATH).
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable


def have_matplotlib():
    return subprocess.run([PYTHON, "-c", "import matplotlib, numpy"], capture_output=True).returncode == 0


def ensure_matplotlib():
    if have_matplotlib():
        return True
    if os.geteuid() == 0 and shutil.which("apt-get"):
        print("installing python3-matplotlib from Debian ...", flush=True)
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        subprocess.run(["apt-get", "install", "-y", "-q", "python3-matplotlib"], env=env, capture_output=True)
    if have_matplotlib():
        return True
    print("matplotlib is not installed (python3-matplotlib): no comparison", file=sys.stderr)
    return False


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    return struct.unpack(">II", head[16:24])


def timed(cmd, env=None):
    start = time.perf_counter()
    subprocess.run(cmd, check=True, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return (time.perf_counter() - start) * 1e3


def export_samples(quorvel, data, rez, folder, env):
    """The computed channels as .npy files, named by track (three channels a
    track in turn, as the graph window assigns them by default)."""
    csv_path = os.path.join(folder, "samples.csv")
    subprocess.run([quorvel, "samples", data, "--rez-dir", rez, "-o", csv_path], check=True, env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    series = {}
    with open(csv_path, newline="", encoding="cp1251", errors="replace") as f:
        reader = csv.reader(f)
        next(reader)
        for row in reader:
            t, v = series.setdefault(int(row[0]), ([], []))
            t.append(int(row[3]))
            v.append(float(row[4]))
    os.remove(csv_path)
    for k, pos in enumerate(sorted(series)):
        track = (k // 3) % 3 + 1
        t, v = series[pos]
        base = os.path.join(folder, "%d_%02d" % (track, pos))
        with open(base + ".t.txt", "w") as f:
            f.write("\n".join("%.3f" % (x / 1000) for x in t))
        with open(base + ".v.txt", "w") as f:
            f.write("\n".join(repr(x) for x in v))
    # numpy's own files, written by the Python that has numpy.
    subprocess.run([PYTHON, "-c", CONVERT, folder], check=True)


def compare(name, build, data, rez, runs, work):
    quorvel = os.path.join(build, "quorvel")
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "settings"), QT_QPA_PLATFORM="offscreen")
    folder = os.path.join(work, name)
    os.makedirs(folder, exist_ok=True)
    export_samples(quorvel, data, rez, folder, env)
    ours_png = os.path.join(work, name + "_ours.png")
    theirs_png = os.path.join(work, name + "_theirs.png")
    subprocess.run([quorvel, "plot", data, "--rez-dir", rez, "-o", ours_png], check=True, env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    width, height = png_size(ours_png)
    script = os.path.join(work, "render.py")
    with open(script, "w") as f:
        f.write(RENDER)

    # In memory.
    bench_env = dict(env, QUORVEL_BENCH_PLOT_FILE=data, QUORVEL_BENCH_PLOT_REZ=rez)
    out = subprocess.run([os.path.join(build, "bench", "bench_plot_png"), "--benchmark_format=json",
                          "--benchmark_repetitions=%d" % runs], check=True, env=bench_env, capture_output=True,
                         text=True).stdout
    ours_mem = [b["real_time"] for b in json.loads(out)["benchmarks"] if b.get("aggregate_name") == "median"][0]
    theirs_mem = float(subprocess.run([PYTHON, script, folder, theirs_png, str(width), str(height), str(runs)],
                                      check=True, capture_output=True, text=True, env=env).stdout)

    # Whole processes, in turn.
    ours_proc, theirs_proc = [], []
    for _ in range(runs):
        ours_proc.append(timed([quorvel, "plot", data, "--rez-dir", rez, "-o", ours_png], env))
        theirs_proc.append(timed([PYTHON, script, folder, theirs_png, str(width), str(height)], env))
    ours_p, theirs_p = statistics.median(ours_proc), statistics.median(theirs_proc)
    print("%-8s %dx%d px" % (name, width, height))
    print("  in memory:      ours %8.1f ms   matplotlib %8.1f ms   ratio %5.1f" % (ours_mem, theirs_mem, theirs_mem / ours_mem))
    print("  whole process:  ours %8.1f ms   matplotlib %8.1f ms   ratio %5.1f" % (ours_p, theirs_p, theirs_p / ours_p))
    sys.stdout.flush()


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", nargs="?", default=os.path.join(here, "..", "build"))
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    if not ensure_matplotlib():
        return 0
    # The 64-times record is made (once) by the export benchmark's generator.
    made = subprocess.run([os.path.join(build, "bench", "bench_cli_exports"), "--make-scaled", "64"], check=True,
                          capture_output=True, text=True).stdout.split()
    with tempfile.TemporaryDirectory(prefix="quorvel_plot_bench_") as work:
        os.makedirs(os.path.join(work, "settings"))
        samples = os.path.join(build, "samples")
        compare("bundled", build, os.path.join(samples, "run-b3.b3d"), os.path.join(samples, "Cdata"), args.runs, work)
        compare("64x", build, made[0], made[1], args.runs, work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
