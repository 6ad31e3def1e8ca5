#!/usr/bin/env python3
"""guest_profile.py MAPS PROFILE FRAMES TOP: instructions a frame by function, from the guest's
mappings (a copy of its /proc/self/maps) and the plugin's profile (a block's address and the
instructions run in it, a line each). Reads symbols with the cross binutils."""
import bisect
import collections
import re
import subprocess
import sys


def mappings(path):
    for line in open(path):
        fields = line.split()
        if len(fields) >= 6 and fields[5].startswith("/"):
            start, end = (int(x, 16) for x in fields[0].split("-"))
            yield start, end, int(fields[2], 16), fields[5]


def segments(elf):
    """(file offset, size, address) of each loaded segment."""
    out = subprocess.run(["aarch64-linux-gnu-readelf", "-lW", elf], capture_output=True,
                         text=True).stdout
    for match in re.finditer(r"^\s*LOAD\s+(0x\w+)\s+(0x\w+)\s+0x\w+\s+(0x\w+)", out, re.M):
        offset, address, size = (int(x, 16) for x in match.groups())
        yield offset, size, address


def symbols(elf):
    """Sorted (address, size, name) of the functions of an object."""
    out = subprocess.run(["aarch64-linux-gnu-nm", "-C", "-S", "--defined-only", elf],
                         capture_output=True, text=True).stdout
    table = []
    for line in out.splitlines():
        match = re.match(r"(\w+) (\w+) [tTwW] (.*)", line)
        if match:
            table.append((int(match.group(1), 16), int(match.group(2), 16), match.group(3)))
    return sorted(table)


def short(name):
    """A function's name without its parameter list."""
    name = re.sub(r" const$", "", name)
    if name.endswith(")"):
        depth = 0
        for i in range(len(name) - 1, -1, -1):
            depth += {")": 1, "(": -1}.get(name[i], 0)
            if depth == 0:
                name = name[:i]
                break
    name = name.replace("(anonymous namespace)::", "").replace("zolvic::", "")
    return name if len(name) < 120 else name[:117] + "..."


def main():
    maps_path, profile_path, frames, top = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    maps = sorted(mappings(maps_path))
    starts = [m[0] for m in maps]
    loaded = {}
    counts = collections.Counter()
    total = 0
    for line in open(profile_path):
        address, count = line.split()
        address, count = int(address, 16), int(count)
        total += count
        i = bisect.bisect_right(starts, address) - 1
        if i < 0 or address >= maps[i][1]:
            counts["(outside any file)"] += count
            continue
        start, _, offset, elf = maps[i]
        if elf not in loaded:
            loaded[elf] = (list(segments(elf)), symbols(elf))
        segs, table = loaded[elf]
        file_offset = address - start + offset
        where = next((a + file_offset - o for o, s, a in segs if o <= file_offset < o + s), None)
        j = bisect.bisect_right(table, (where, float("inf"), "")) - 1 if where is not None else -1
        if j >= 0 and where < table[j][0] + max(table[j][1], 1):
            counts[short(table[j][2])] += count
        else:
            counts["(" + elf.rsplit("/", 1)[-1] + ")"] += count
    print(f"{'M a frame':>10} {'share':>6}  function")
    for name, count in counts.most_common(top):
        print(f"{count / frames / 1e6:10.2f} {100 * count / total:5.1f}%  {name}")


if __name__ == "__main__":
    main()
