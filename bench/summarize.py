#!/usr/bin/env python3
"""Prints the figures of bench/run.sh as one table: each figure with its baseline, their ratio,
the target and whether it is met (rows without a target are information). Reads from OUT_DIR:
load-<entries>.json and edit-<tmpfs|ext4>-<large|small>.json (hyperfine), in_process.json
(Google Benchmark), memory.json (edit_timings.sh), and the scenes' sizes from OUT_DIR/../scenes.

    summarize.py OUT_DIR [--markdown]
"""
import json
import os
import sys

MB = 1e6
GB = 1e9
LOAD_ENTRIES = (20, 10000, 100000)
MODULES = (1000, 40000)
COMPILE_ENTRIES = (1000, 10000)


def size(n):
    return f"{n / 1e3:.0f} KB" if n < MB else f"{n / MB:.1f} MB"


def duration(seconds):
    if seconds < 1e-3:
        return f"{seconds * 1e6:.3g} us"
    return f"{seconds * 1e3:.3g} ms" if seconds < 1 else f"{seconds:.2f} s"


def read_json(out, name):
    with open(os.path.join(out, name), encoding="utf-8") as f:
        return json.load(f)


def hyperfine_medians(out, name):
    return {r["command"]: r["median"] for r in read_json(out, name)["results"]}


def google_benchmarks(out):
    """The benchmarks of in_process.json by name, e.g. "BM_LoadModules/modules:1000"."""
    return {b["name"].removesuffix("/real_time"): b
            for b in read_json(out, "in_process.json")["benchmarks"] if not b.get("error_occurred")}


def load_rows(out):
    scenes = os.path.join(out, os.pardir, "scenes")
    for entries in LOAD_ENTRIES:
        times = hyperfine_medians(out, f"load-{entries}.json")
        product, baseline = times["load-scene"], times["parse-json-dom"]
        json_bytes = os.path.getsize(os.path.join(scenes, f"scene-{entries}.json"))
        yield (f"load, {entries:,} entries ({size(json_bytes)}), fresh process",
               duration(product), f"{duration(baseline)} RapidJSON DOM parse, fresh process",
               product / baseline, "<= 2", product / baseline <= 2)


def module_row(benches):
    small, large = (benches[f"BM_LoadModules/modules:{m}"]["time_per_module"] for m in MODULES)
    return (f"load per module, {MODULES[1]:,} modules against {MODULES[0]:,}",
            f"{duration(large)} a module", f"{duration(small)} a module at {MODULES[0]:,}",
            large / small, "<= 1.5", large / small <= 1.5)


def edit_rows(out, size_name, entries, limit):
    for fs in ("tmpfs", "ext4"):
        times = hyperfine_medians(out, f"edit-{fs}-{size_name}.json")
        for sync in (0, 1):
            product, floor = times[f"library --sync {sync}"], times[f"floor --sync {sync}"]
            yield (f"edit of {entries:,} entries, {fs}, --sync {sync}", duration(product),
                   f"{duration(floor)} floor", product / floor, f"<= {limit:g}",
                   product / floor <= limit)


def jq_rows(out):
    for size_name, entries in (("large", 100000), ("small", 20)):
        times = hyperfine_medians(out, f"edit-tmpfs-{size_name}.json")
        product, jq = times["library --sync 1"], times["jq"]
        yield (f"edit of {entries:,} entries, tmpfs, --sync 1, against jq (only the JSON, no "
               "fsync)", duration(product), f"{duration(jq)} jq", product / jq, "(information)",
               None)


def memory_row(out):
    memory = read_json(out, "memory.json")
    peak, json_bytes = memory["peak_kb"] * 1024, memory["json_bytes"]
    # The target, peak <= 3 x JSON + 20 MB, as a ratio: (peak - 20 MB) / JSON <= 3.
    ratio = (peak - 20 * MB) / json_bytes
    return ("peak memory of the large edit, tmpfs, --sync 0", size(peak),
            f"{size(json_bytes)} JSON input (+20 MB)", ratio, "<= 3", ratio <= 3)


def compile_rows(benches):
    for entries in COMPILE_ENTRIES:
        bench = benches[f"BM_CompileThroughput/entries:{entries}"]
        rate = bench["bytes_per_second"]
        yield (f"compile throughput, {entries:,} entries ({size(bench['text_bytes'])} of text)",
               f"{rate / MB:,.0f} MB/s", "1 GB/s", rate / GB, ">= 1", rate >= GB)


def print_table(lines, markdown):
    head = ("figure", "product", "baseline", "ratio", "target", "met")
    rows = [(f, p, b, f"{r:.2f}", t, "" if m is None else ("yes" if m else "NO"))
            for f, p, b, r, t, m in lines]
    if markdown:
        print("| " + " | ".join(head) + " |")
        print("|" + "---|" * len(head))
        for row in rows:
            print("| " + " | ".join(row) + " |")
        return
    widths = [max(len(str(r[i])) for r in rows + [head]) for i in range(len(head))]
    for row in [head] + rows:
        print("  ".join(str(c).ljust(w) for c, w in zip(row, widths)).rstrip())


def main():
    if len(sys.argv) not in (2, 3) or sys.argv[2:] not in ([], ["--markdown"]):
        sys.exit("usage: summarize.py OUT_DIR [--markdown]")
    out = sys.argv[1]
    benches = google_benchmarks(out)
    lines = [*load_rows(out), module_row(benches),
             *edit_rows(out, "large", 100000, 2), *edit_rows(out, "small", 20, 1.3),
             memory_row(out), *compile_rows(benches), *jq_rows(out)]
    print_table(lines, "--markdown" in sys.argv[2:])


if __name__ == "__main__":
    main()
