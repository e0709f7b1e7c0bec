#!/usr/bin/env python3
"""Prints the figures of bench/run.sh as one table: each figure with its baseline, the ratio and
the target. Reads OUT_DIR/side_by_side.json (Google Benchmark), OUT_DIR/large.json and
OUT_DIR/small.json (hyperfine) and OUT_DIR/memory.json (edit_timings.sh).

    summarize.py OUT_DIR [--markdown]
"""
import json
import os
import sys

MB = 1e6


def size(n):
    return f"{n / 1e3:.0f} KB" if n < MB else f"{n / MB:.1f} MB"


def millis(seconds):
    return f"{seconds * 1e3:.3g} ms" if seconds < 1 else f"{seconds:.2f} s"


def load_benchmarks(out):
    with open(os.path.join(out, "side_by_side.json"), encoding="utf-8") as f:
        data = json.load(f)
    rows = {}
    for bench in data["benchmarks"]:
        if bench.get("error_occurred"):
            continue
        name, rest = bench["name"].split("/", 1)
        entries = int(rest.split("/")[0].split(":")[1])
        rows[(name.removeprefix("BM_"), entries)] = bench
    return rows


def hyperfine_medians(path):
    with open(path, encoding="utf-8") as f:
        return {r["command"]: r["median"] for r in json.load(f)["results"]}


def main():
    out = sys.argv[1]
    markdown = "--markdown" in sys.argv[2:]
    lines = []  # (figure, product, baseline, ratio, target, met)

    benches = load_benchmarks(out)
    targets = {"Load": ("RapidJSON DOM parse", 3.0), "Save": ("RapidJSON PrettyWriter", 2.0),
               "Compile": ("memcpy of the text", 3.0)}
    for what, (baseline, limit) in targets.items():
        sizes = sorted(e for (w, e) in benches if w == what)
        for entries in sizes:
            b = benches[(what, entries)]
            lines.append((f"{what.lower()}, {entries} entries ({size(b['bytes'])})",
                          millis(b["product_ms"] / 1e3), f"{millis(b['baseline_ms'] / 1e3)} {baseline}",
                          b["ratio"], f"<= {limit:g}", b["ratio"] <= limit))
        if sizes:
            small, large = benches[(what, sizes[0])], benches[(what, sizes[-1])]
            growth = large["ratio"] / small["ratio"]
            lines.append((f"{what.lower()} scaling: ratio at {size(large['bytes'])} / at "
                          f"{size(small['bytes'])}", f"{large['ratio']:.2f}",
                          f"{small['ratio']:.2f}", growth, "<= 1.5", growth <= 1.5))

    large = hyperfine_medians(os.path.join(out, "large.json"))
    small = hyperfine_medians(os.path.join(out, "small.json"))
    speedup = large["jq"] / large["library"]
    lines.append(("edit of the 100,000-entry scene (process, compile included)",
                  millis(large["library"]), f"{millis(large['jq'])} jq", 1 / speedup,
                  "<= 0.2 (5x faster)", speedup >= 5))
    lines.append(("  its floor (same system calls and bytes written)", millis(large["floor"]),
                  f"{millis(large['jq'])} jq", large["floor"] / large["jq"], "(bound)", None))
    lines.append(("edit of the 20-entry scene (process)", millis(small["library"]),
                  f"{millis(small['floor'])} floor", small["library"] / small["floor"], "<= 2",
                  small["library"] / small["floor"] <= 2))
    with open(os.path.join(out, "memory.json"), encoding="utf-8") as f:
        memory = json.load(f)
    peak = memory["peak_kb"] * 1024
    data = memory["json_bytes"] + memory["text_bytes"]
    allowed = 1.5 * data + 20 * 1024 * 1024
    lines.append(("peak memory of the large edit", size(peak),
                  f"{size(data)} JSON + policy text", peak / data,
                  "<= 1.5 (+20 MB)", peak <= allowed))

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


if __name__ == "__main__":
    main()
