#!/usr/bin/python3
"""Throughput of `pchost batch` on the public library against RDKit's MMFF94 over the same
molecules in a process pool of the same size, and the peak memory of the batch process.

    /usr/bin/python3 bench/batch_throughput.py [BUILD_DIR] [--reps R] [--jobs N]
                                               [--memory] [--library FILE.smi]
                                               [--copies K]

The library (default bench/library/amides.smi) is first given 3D coordinates once by
`pchost batch --iterations 0` (the import's embedding from a fixed seed, no minimisation),
so both tools start from the same SDF of the same molecules with their hydrogens. Then R
rounds (default 3), each running, in turn: pchost batch with 1 worker, RDKit with 1
process, pchost batch with N workers (default: the cores), RDKit with a pool of N. Each
tool at its own defaults: ours the workspace's iteration limit (500) and tolerance
(0.001), RDKit's MMFFOptimizeMolecule (maxIters 200). Times are whole runs (reading the
SDF, the set-up, the minimisation, writing the result for ours; reading and
MMFFOptimizeMolecule for RDKit, the pool's start included). Printed: medians of the
rounds, molecules per second, the ratio ours/RDKit at the same cores, parallel
efficiency, iterations and final energies, and the load average before and after.

--copies K: the start SDF K times over (K x 1,077 records), so that the fixed costs of a
run (process starts, the pool's start, the last and largest molecules running alone)
weigh less in the parallel efficiency.

--memory: the peak resident memory (VmHWM) of the batch process (the parent: its
workers are sampled apart) on the library and on ten copies of it (10,770 records).
"""
import multiprocessing
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from rdkit import Chem, RDLogger
from rdkit.Chem import AllChem

RDLogger.DisableLog("rdApp.*")
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def arg(name, default):
    if name in sys.argv:
        return sys.argv[sys.argv.index(name) + 1]
    return default


def rdkit_one(block):
    m = Chem.MolFromMolBlock(block, removeHs=False)
    if m is None:
        return None
    props = AllChem.MMFFGetMoleculeProperties(m)
    if props is None:
        return None
    status = AllChem.MMFFOptimizeMolecule(m)
    ff = AllChem.MMFFGetMoleculeForceField(m, props)
    return status, ff.CalcEnergy()


def rdkit_run(blocks, procs):
    t = time.perf_counter()
    if procs == 1:
        out = [rdkit_one(b) for b in blocks]
    else:
        with multiprocessing.Pool(procs) as pool:
            out = pool.map(rdkit_one, blocks, chunksize=4)
    return time.perf_counter() - t, out


def batch_run(pchost, work, inp, jobs, out="out.sdf"):
    t = time.perf_counter()
    subprocess.run([pchost, "batch", inp, out, "--jobs", str(jobs), "--log", "out.tsv"],
                   cwd=work, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - t


def batch_results(work):
    rows = [l.rstrip("\n").split("\t") for l in open(os.path.join(work, "out.tsv"))][1:]
    return rows


def peak_memory(pchost, work, inp, jobs):
    """The parent's VmHWM (kB), and the largest worker's, sampled every 20 ms."""
    p = subprocess.Popen([pchost, "batch", inp, "mem.sdf", "--jobs", str(jobs)], cwd=work,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    parent, worker = 0, 0

    def hwm(pid):
        try:
            for line in open("/proc/%d/status" % pid):
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        except OSError:
            pass
        return 0
    while p.poll() is None:
        parent = max(parent, hwm(p.pid))
        try:
            kids = open("/proc/%d/task/%d/children" % (p.pid, p.pid)).read().split()
        except OSError:
            kids = []
        for k in kids:
            worker = max(worker, hwm(int(k)))
        time.sleep(0.02)
    return parent, worker


def main():
    build = os.path.abspath(next((a for a in sys.argv[1:2] if not a.startswith("--")),
                                 os.path.join(ROOT, "build")))
    pchost = os.path.join(build, "bin", "pchost")
    reps = int(arg("--reps", "3"))
    cores = int(arg("--jobs", str(os.cpu_count())))
    library = os.path.abspath(arg("--library", os.path.join(ROOT, "bench", "library",
                                                            "amides.smi")))
    work = tempfile.mkdtemp(prefix="pc-batch-bench-")
    try:
        subprocess.run([pchost, "init", work], check=True, stdout=subprocess.DEVNULL)
        print("load average before: %.1f %.1f %.1f" % os.getloadavg())
        if "--memory" in sys.argv:
            big = os.path.join(work, "ten.smi")
            subprocess.run([sys.executable, os.path.join(ROOT, "bench", "make_library.py"),
                            "--repeat", "10", big], check=True, stdout=subprocess.DEVNULL)
            for name, inp in (("library", library), ("ten copies", big)):
                n = sum(1 for l in open(inp) if l.strip() and not l.startswith("#"))
                parent, worker = peak_memory(pchost, work, inp, cores)
                print("peak memory, %s (%d records, %d workers): batch process %.1f MB, "
                      "largest worker %.1f MB" % (name, n, cores, parent / 1024, worker / 1024))
            print("load average after: %.1f %.1f %.1f" % os.getloadavg())
            return
        start = os.path.join(work, "start.sdf")
        subprocess.run([pchost, "batch", library, start, "--iterations", "0"], cwd=work,
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        text = open(start).read() * int(arg("--copies", "1"))
        open(start, "w").write(text)
        blocks = [b + "$$$$\n" for b in text.split("$$$$\n") if b.strip()]
        n = len(blocks)
        print("%d molecules (from %s), 3D by the import's embedding" % (n, library))
        times = {k: [] for k in ("ours1", "rd1", "oursN", "rdN")}
        rd_out = None
        for r in range(reps):
            times["ours1"].append(batch_run(pchost, work, start, 1))
            t, rd_out = rdkit_run(blocks, 1)
            times["rd1"].append(t)
            times["oursN"].append(batch_run(pchost, work, start, cores))
            t, _ = rdkit_run(blocks, cores)
            times["rdN"].append(t)
            print("round %d: ours 1 %.2f s, RDKit 1 %.2f s, ours %d %.2f s, RDKit %d %.2f s"
                  % (r + 1, times["ours1"][-1], times["rd1"][-1], cores, times["oursN"][-1],
                     cores, times["rdN"][-1]), flush=True)
        med = {k: statistics.median(v) for k, v in times.items()}
        rows = batch_results(work)
        ok = [r for r in rows if r[2] != "failed"]
        its = [int(r[10]) for r in ok]
        energies = [float(r[3]) for r in ok]
        rd_ok = [x for x in rd_out if x is not None]
        print()
        print("| | 1 worker | %d workers | efficiency |" % cores)
        print("|---|---|---|---|")
        for label, a, b in (("pchost batch", "ours1", "oursN"), ("RDKit MMFF94", "rd1", "rdN")):
            print("| %s | %.2f s, %.1f mol/s | %.2f s, %.1f mol/s | %.0f%% |"
                  % (label, med[a], n / med[a], med[b], n / med[b],
                     100.0 * med[a] / med[b] / cores))
        print("| ours / RDKit | %.2fx | %.2fx | |" % (med["rd1"] / med["ours1"],
                                                     med["rdN"] / med["oursN"]))
        print()
        print("ours: %d of %d records done, %d converged, %d at the iteration limit (500); "
              "iterations median %d, mean %.0f; final energy median %.2f kcal/mol"
              % (len(ok), n, sum(r[2] == "converged" for r in ok),
                 sum(r[2] == "iteration limit" for r in ok), statistics.median(its),
                 statistics.mean(its), statistics.median(energies)))
        print("RDKit: %d of %d set up, %d converged within its default 200 iterations, %d not; "
              "final MMFF94 energy median %.2f kcal/mol"
              % (len(rd_ok), n, sum(s == 0 for s, _ in rd_ok), sum(s != 0 for s, _ in rd_ok),
                 statistics.median(e for _, e in rd_ok)))
        print("load average after: %.1f %.1f %.1f" % os.getloadavg())
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
