#!/usr/bin/env python3
"""The summary table at the end of `make bench`: each speed goal's figure from the benchmarks'
JSON results (one file per benchmark program, written by --benchmark_out), its goal, and whether
it holds. Ratios compare rows measured in the same run, so a machine loaded by other work weighs
on both sides alike; absolute times move with the load.

Usage: bench-summary.py RESULTS_DIR
"""
import json
import os
import sys

UNIT_TO_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def load_results(folder):
    rows = {}
    if not os.path.isdir(folder):
        return rows
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".json"):
            continue
        program = name[: -len(".json")]
        try:
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                data = json.load(f)
        except (OSError, ValueError):
            continue
        for row in data.get("benchmarks", []):
            rows[(program, row["name"])] = row
    return rows


def ms(row, field):
    return row[field] * UNIT_TO_MS[row.get("time_unit", "ns")]


# Each goal: the figure's text, how it is taken from the rows (None when a row is missing), the
# goal's text, and the test of the figure.
def goals():
    def row(rows, program, name):
        return rows.get((program, name))

    def cpu(program, name):
        return lambda rows: ms(row(rows, program, name), "cpu_time") if row(rows, program, name) else None

    def counter(program, name, key):
        return lambda rows: row(rows, program, name)[key] if row(rows, program, name) and key in row(rows, program, name) else None

    def ratio(first, second):
        def take(rows):
            a, b = first(rows), second(rows)
            return a / b if a is not None and b else None
        return take

    kvp = "bench_playlist_kvp"
    def wall(program, name):
        return lambda rows: ms(row(rows, program, name), "real_time") if row(rows, program, name) else None

    def per_item(take, count):
        return lambda rows: take(rows) / count if take(rows) is not None else None

    per_item_growth = ratio(per_item(cpu(kvp, "Kvp10000/PlaylistLoad"), 10000),
                            per_item(cpu(kvp, "Kvp3000/PlaylistLoad"), 3000))
    wall_over_cpu = ratio(wall(kvp, "Kvp3000/PlaylistLoad"), cpu(kvp, "Kvp3000/PlaylistLoad"))
    table = [
        ("3,000-item .kvp load, CPU (ms)", cpu(kvp, "Kvp3000/PlaylistLoad"), "<= 30", lambda v: v <= 30),
        ("3,000-item .kvp load / pugixml parse", ratio(cpu(kvp, "Kvp3000/PlaylistLoad"), cpu(kvp, "Kvp3000/PugixmlParse")),
         "<= 25", lambda v: v <= 25),
        ("3,000-item .kvp save, CPU (ms)", cpu(kvp, "Kvp3000/PlaylistSave"), "<= 20", lambda v: v <= 20),
        ("10,000-item .kvp load, CPU (ms)", cpu(kvp, "Kvp10000/PlaylistLoad"), "<= 100", lambda v: v <= 100),
        ("10,000-item .kvp save, CPU (ms)", cpu(kvp, "Kvp10000/PlaylistSave"), "<= 100", lambda v: v <= 100),
        ("load cost per item, 10,000 / 3,000", per_item_growth, "<= 1.2", lambda v: v <= 1.2),
        ("3,000-item load, wall / CPU", wall_over_cpu, "<= 1.2", lambda v: v <= 1.2),
    ]
    for fmt in ("mp3_128", "mp3_320", "ogg_vorbis", "flac"):
        table.append((f"decoding {fmt} / bare FFmpeg",
                      counter("bench_decode", f"DecodeToFloat/{fmt}/iterations:4", "ratioToBare"),
                      "<= 1.1", lambda v: v <= 1.1))
    table += [
        ("8 sources decode+fade+mix / 8 bare decodes",
         counter("bench_playout_chain", "PlayoutChain/eight_sources/iterations:3", "ratioToBare"), "<= 1.2",
         lambda v: v <= 1.2),
        ("the same, half resampled by soxr HQ",
         counter("bench_playout_chain", "PlayoutChain/eight_sources_half_resampled/iterations:3", "ratioToBare"),
         "<= 2.3", lambda v: v <= 2.3),
        ("bus latency p99, 4 posters, default queue (us)",
         counter("bench_message_dispatch", "DefaultQueueLatency/posters/4/iterations:3/real_time", "p99_us"),
         "<= 100", lambda v: v <= 100),
        ("bus latency p99, 4 posters, thread queue (us)",
         counter("bench_message_dispatch", "ThreadQueueLatency/posters/4/iterations:3/real_time", "p99_us"),
         "<= 100", lambda v: v <= 100),
    ]
    return table


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    rows = load_results(sys.argv[1])
    lines = [("figure", "measured", "goal", "holds")]
    for text, take, goal, holds in goals():
        try:
            value = take(rows)
        except (KeyError, TypeError, ZeroDivisionError):
            value = None
        if value is None:
            lines.append((text, "-", goal, "not measured"))
        else:
            lines.append((text, f"{value:.2f}" if value < 10 else f"{value:.0f}", goal, "yes" if holds(value) else "NO"))
    widths = [max(len(line[i]) for line in lines) for i in range(4)]
    print()
    print("Summary (ratios compare rows of the same run; absolute times move with the machine's load)")
    for i, line in enumerate(lines):
        print("  ".join(cell.ljust(widths[k]) for k, cell in enumerate(line)).rstrip())
        if i == 0:
            print("  ".join("-" * w for w in widths))
    return 0


if __name__ == "__main__":
    sys.exit(main())
