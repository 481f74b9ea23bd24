#!/usr/bin/env python3
"""Perft through the Python API in 1, 2, 4 and 8 threads, each on a Board of its own, and the same in
processes for comparison.

Every worker runs the same job: perft (legal_moves, apply_move, pop) to depth 3 on the seven perft
positions, `--rounds` times. With N workers the total work is N jobs; the figure is the total node count
divided by the wall time from the moment all workers are released together to the moment the last one
finishes, and "x" is that throughput over the one-worker throughput of the same kind. On a free-threaded
CPython with the GIL off the threads run at once; with the GIL they take turns, so their "x" stays near 1.
The node counts are checked against the published ones. Nothing here asserts a timing.

A slow spell of a shared machine that falls on the one-worker run, or on one of the others, moves every
"x". `--repeat N` walks all the worker counts N times over, threads and processes in turn, and keeps the
best throughput of each, so that one spell cannot fall on every run of a count.

    python bench/threads.py [--rounds N] [--repeat N] [--workers 1,2,4,8] [--no-processes] [--markdown]
"""

from __future__ import annotations

import argparse
import multiprocessing
import os
import platform
import sys
import sysconfig
import threading
import time
from pathlib import Path

import vondrel

sys.path.insert(0, str(Path(__file__).resolve().parent))
from benchlib import Column, Table, add_markdown_option, load_positions, new_perft

DEPTH = 3


def job(rounds: int) -> int:
    """The work of one worker: every position to DEPTH, `rounds` times, on Boards of its own, with a perft
    walk of its own; the Board's methods are looked up on each call, as ordinary code does."""
    perft = new_perft()
    nodes = 0
    for position in load_positions():
        board = vondrel.Board(position.fen)
        for _ in range(rounds):
            counted = perft(board, DEPTH)
            if counted != position.counts[DEPTH]:
                raise AssertionError(
                    f"perft({position.name}, {DEPTH}) = {counted}, not {position.counts[DEPTH]}"
                )
            nodes += counted
    return nodes


def in_threads(workers: int, rounds: int) -> tuple[int, float]:
    """Total nodes and wall seconds of `workers` threads released together."""
    start = threading.Barrier(workers + 1)
    counts: list[int] = []
    errors: list[BaseException] = []

    def work() -> None:
        start.wait()
        try:
            counts.append(job(rounds))
        except BaseException as exc:  # noqa: B902 - reported below, whatever it is
            errors.append(exc)

    threads = [threading.Thread(target=work) for _ in range(workers)]
    for thread in threads:
        thread.start()
    start.wait()
    began = time.perf_counter()
    for thread in threads:
        thread.join()
    seconds = time.perf_counter() - began
    if errors:
        raise errors[0]
    return sum(counts), seconds


def process_worker(rounds: int, ready, release, results) -> None:
    job(1)  # import, tables and caches ready before the clock starts, as in the threads
    ready.release()
    release.wait()
    results.put(job(rounds))


def in_processes(workers: int, rounds: int) -> tuple[int, float]:
    """Total nodes and wall seconds of `workers` processes released together once all have started."""
    context = multiprocessing.get_context("spawn")
    ready, release, results = context.Semaphore(0), context.Event(), context.Queue()
    processes = [
        context.Process(target=process_worker, args=(rounds, ready, release, results)) for _ in range(workers)
    ]
    for process in processes:
        process.start()
    for _ in processes:
        ready.acquire()
    began = time.perf_counter()
    release.set()
    nodes = sum(results.get() for _ in processes)
    seconds = time.perf_counter() - began
    for process in processes:
        process.join()
        if process.exitcode != 0:
            raise RuntimeError(f"a worker process ended with exit code {process.exitcode}")
    return nodes, seconds


def gil_state() -> str:
    if not sysconfig.get_config_var("Py_GIL_DISABLED"):
        return "GIL build"
    return "free-threaded build, GIL " + ("on" if sys._is_gil_enabled() else "off")


def main() -> None:
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    parser.add_argument("--rounds", type=int, default=100, help="perft runs of every position per worker")
    parser.add_argument("--workers", default="1,2,4,8", help="worker counts, comma-separated")
    parser.add_argument("--repeat", type=int, default=1, help="passes over the worker counts, best kept")
    parser.add_argument("--no-processes", action="store_true", help="time threads only")
    add_markdown_option(parser)
    options = parser.parse_args()
    counts = [int(count) for count in options.workers.split(",")]

    print(f"CPython {platform.python_version()} ({gil_state()}), {os.cpu_count()} CPUs")
    print(
        f"perft to depth {DEPTH} on the seven positions, {options.rounds} rounds per worker"
        + (f", best of {options.repeat} passes" if options.repeat > 1 else "")
    )
    job(1)  # warm up this process before the threads' clock starts
    kinds = [("threads", in_threads)] + ([] if options.no_processes else [("processes", in_processes)])
    columns = [Column("workers", 7)]
    for kind, _ in kinds:
        columns += [Column(kind + " nodes/s", 20), Column("x", 6)]
    table = Table(columns, options.markdown, indent=2)
    table.header()
    best: dict[tuple[str, int], float] = {}  # (kind, workers) -> nodes a second
    for _ in range(options.repeat):
        for workers in counts:
            for kind, run in kinds:
                nodes, seconds = run(workers, options.rounds)
                best[kind, workers] = max(best.get((kind, workers), 0.0), nodes / seconds)
    for workers in counts:
        cells = [str(workers)]
        for kind, _ in kinds:
            rate = best[kind, workers]
            cells += [f"{rate:,.0f}", f"{rate / best[kind, counts[0]]:.2f}"]
        table.row(cells)


if __name__ == "__main__":
    main()
