#!/usr/bin/env python3
"""Compiles every OpenCL program offline, with each set of build options that the runtime passes.

PoCL on a processor without 512-bit registers refuses a program in which a 16-wide vector of 32-bit
elements crosses a built-in's boundary; Clang shows the same on any machine with -Werror=psabi and
a target below AVX-512. No device is needed.

The list of builds is read from the code, so that it cannot drift: each source file that includes
an embedded program is preprocessed, and every brace list that names a program's constant is read
as a kernel descriptor {..., program, source, kernel, ...}. The source is the constant itself, or
`ClVariant(defines, constant)`, whose defines go in front of the program's text, or the name of
a constant that the unit initialises with such a ClVariant, so that rows can share it. A descriptor
whose source field is followed by an empty options buffer takes the options that the unit writes
into its rows with snprintf (a format constant and literal values). The options that every program
gets after its own are the constant kClBuildOptions of the runtime. A field that cannot be read is
an error, as is a program that no descriptor builds and a program name that stands for two builds
(names key the runtime's cache).

    scripts/check_cl_programs.py [--march haswell,skylake-avx512] [--jobs N] [--list]
"""
import argparse
import bisect
import concurrent.futures
import os
import re
import shlex
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
RUNTIME = Path("src/basic/runtime/opencl/program.cpp")
# The stand-in for the phone's driver gives PoCL these built-ins before a source that uses them.
TEN_BIT_BUILT_INS = Path("platform/adreno/ten_bit_images.cpp")
TOKEN = re.compile(
    r"""(?P<raw>(?:u8|u|U|L)?R"(?P<delim>[^(\s]*)\((?P<body>.*?)\)(?P=delim)")"""
    r"""|(?P<string>(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*")"""
    r"""|(?P<char>(?:u8|u|U|L)?'(?:\\.|[^'\\\n])*')"""
    r"""|(?P<number>\.?\d(?:[eEpP][+-]|'?[\w.])*)"""
    r"""|(?P<name>[A-Za-z_]\w*)"""
    r"""|(?P<space>\s+)"""
    r"""|(?P<other>.)""",
    re.S,
)
OPENING, CLOSING = "([{", ")]}"


class Failure(Exception):
    pass


def constant_name(path):
    """The constant that the build makes of foo_bar.cl: kFooBarCl."""
    return "k" + "".join(word[:1].upper() + word[1:] for word in path.stem.split("_")) + "Cl"


def expanded(path):
    """The source as the build embeds it: each `#include "x.cl"` replaced by that file."""
    return re.sub(
        r'#include "([^"]+)"\n', lambda m: expanded(path.parent / m.group(1)), path.read_text()
    )


class Unit:
    """The tokens of one preprocessed source file that come from the project's own files."""

    def __init__(self, text):
        kept, origins, here = [], [], None
        for line in text.splitlines(keepends=True):
            marker = re.match(r'# (\d+) "([^"]*)"', line)
            if marker:
                here = [marker.group(2), int(marker.group(1))]
                continue
            if here and not here[0].startswith(("/", "<")):
                origins.append((sum(map(len, kept)), f"{here[0]}:{here[1]}"))
                kept.append(line)
            if here:
                here[1] += 1
        self.text = "".join(kept)
        self.starts = [start for start, _ in origins]
        self.origins = [origin for _, origin in origins]
        self.tokens = []  # (kind, text, offset)
        for match in TOKEN.finditer(self.text):
            if match.lastgroup != "space":
                kind = "string" if match.lastgroup == "raw" else match.lastgroup
                self.tokens.append((kind, match.group(), match.start()))
        self.strings = self.string_constants()
        self.written_options = self.option_writes()

    def where(self, index):
        line = bisect.bisect_right(self.starts, self.tokens[index][2]) - 1
        return self.origins[line] if line >= 0 else "?"

    def string_constants(self):
        """`name[] = "..." "...";` and `name = "...";` anywhere in the unit."""
        found = {}
        for i, (kind, text, _) in enumerate(self.tokens):
            if kind != "name":
                continue
            j = i + 1
            if [t[1] for t in self.tokens[j : j + 2]] == ["[", "]"]:
                j += 2
            if j >= len(self.tokens) or self.tokens[j][1] != "=":
                continue
            value = self.literal(j + 1, ";")
            if value is not None:
                found[text] = value
        return found

    def option_writes(self):
        """The text of the unit's `snprintf(... options, size, format, values...)`, or None."""
        found = None
        for i, (kind, text, _) in enumerate(self.tokens):
            if kind != "name" or text != "snprintf" or self.tokens[i + 1][1] != "(":
                continue
            args = self.items(i + 2, ")")
            if args is None or len(args) < 3 or not args[0]:
                continue
            if self.tokens[args[0][-1]][1] != "options":
                continue
            form = self.field_text(args[2], "option format", i)
            values = []
            for value in args[3:]:
                written = "".join(self.tokens[j][1] for j in value)
                values.append(int(written) if re.fullmatch(r"-?\d+", written) else float(written))
            text = form % tuple(values)
            if found is not None and found != text:
                raise Failure(f"{self.where(i)}: the unit writes two sets of options")
            found = text
        return found

    def literal(self, start, end):
        """The concatenated string literals from `start` up to the token `end`, or None."""
        parts, i = [], start
        while i < len(self.tokens) and self.tokens[i][0] == "string":
            parts.append(string_value(self.tokens[i][1]))
            i += 1
        if not parts or i >= len(self.tokens) or self.tokens[i][1] != end:
            return None
        return "".join(parts)

    def brace_fields(self, index):
        """The top-level fields of the innermost brace list around token `index`, and where the
        token's field is. Fields are lists of token indices."""
        depth, i = 0, index - 1
        while i >= 0:
            text = self.tokens[i][1]
            if text in CLOSING:
                depth += 1
            elif text in OPENING:
                if depth == 0:
                    break
                depth -= 1
            i -= 1
        if i < 0 or self.tokens[i][1] != "{":
            raise Failure(f"{self.where(index)}: {self.tokens[index][1]} is not in a brace list")
        fields = self.items(i + 1, "}")
        if fields is None:
            raise Failure(f"{self.where(index)}: unbalanced braces")
        return fields

    def items(self, start, close):
        """The top-level, comma-separated items from token `start` up to the `close` that ends
        them, as lists of token indices; None when nothing closes them."""
        items, item, depth = [], [], 0
        for j in range(start, len(self.tokens)):
            text = self.tokens[j][1]
            if depth == 0 and text in ("," + close):
                items.append(item)
                item = []
                if text == close:
                    return items
                continue
            depth += (text in OPENING) - (text in CLOSING)
            item.append(j)
        return None

    def field_text(self, field, what, index):
        """A field that holds a string: literals, a named constant, or nothing at all."""
        if not field:
            return ""
        kinds = {self.tokens[j][0] for j in field}
        if kinds == {"string"}:
            return "".join(string_value(self.tokens[j][1]) for j in field)
        if len(field) == 1 and self.tokens[field[0]][1] == "nullptr":
            return ""
        if len(field) == 1 and self.tokens[field[0]][1] in self.strings:
            return self.strings[self.tokens[field[0]][1]]
        written = " ".join(self.tokens[j][1] for j in field)
        raise Failure(f"{self.where(index)}: cannot read the {what} `{written}` of a descriptor")


def string_value(literal):
    raw = re.match(r'(?:u8|u|U|L)?R"([^(]*)\((.*)\)\1"$', literal, re.S)
    if raw:
        return raw.group(2)
    body = literal[literal.index('"') + 1 : -1]
    return body.encode("latin-1", "backslashreplace").decode("unicode_escape")


def preprocess(source, stubs, compiler):
    includes = ["-Isrc", "-Iinclude", f"-I{stubs}"]
    includes += [f"-I{folder}" for folder in sorted(Path("platform").glob("*/include"))]
    command = [compiler, "-std=c++17", "-E", *includes, str(source)]
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        raise Failure(f"{shlex.join(command)} failed:\n{done.stderr}")
    return Unit(done.stdout)


def add_build(unit, index, anchor, path, defines, common, builds, names):
    """Records the build of the descriptor whose source field starts at token `anchor`."""
    text = unit.tokens[index][1]
    fields = unit.brace_fields(anchor)
    at = next((f for f, field in enumerate(fields) if anchor in field), None)
    if at is None or at < 1 or at + 1 >= len(fields) or fields[at][0] != anchor:
        raise Failure(f"{unit.where(index)}: {text} is not the source of a descriptor")
    name = unit.field_text(fields[at - 1], "program name", index)
    options = ""
    after = fields[at + 1]
    if len(after) == 1 and unit.tokens[after[0]][1] == '""':
        if unit.written_options is None:
            raise Failure(f"{unit.where(index)}: an options buffer that nothing writes")
        options = unit.written_options
    build = (path, defines, f"{options} {common}".strip())
    builds.setdefault(build, unit.where(index))
    names.setdefault(name, {}).setdefault(build, unit.where(index))


def read_builds(programs, compiler):
    """{(program file, options)} and the names that the descriptors give them."""
    users = [
        path
        for path in sorted(Path("src").rglob("*.cpp"))
        if re.search(r'#include "[\w/]+\.cl\.h"', path.read_text())
    ]
    builds, names = {}, {}
    with tempfile.TemporaryDirectory() as stubs:
        for path in programs.values():
            header = Path(stubs) / path.relative_to("src").with_suffix(".cl.h")
            header.parent.mkdir(parents=True, exist_ok=True)
            header.write_text(
                f'namespace zolvic {{ inline constexpr char {constant_name(path)}[] = ""; }}\n'
            )
        runtime = preprocess(RUNTIME, stubs, compiler)
        if "kClBuildOptions" not in runtime.strings:
            raise Failure(f"{RUNTIME} has no string constant kClBuildOptions")
        common = runtime.strings["kClBuildOptions"]
        with concurrent.futures.ThreadPoolExecutor() as pool:
            units = list(pool.map(lambda path: preprocess(path, stubs, compiler), users))
    for unit in units:
        tokens = unit.tokens
        # `name = ClVariant(defines, kFooCl);` is a variant that descriptors name as their source.
        variants = {}
        for index, (kind, text, _) in enumerate(tokens):
            if kind != "name" or text not in programs:
                continue
            # ClVariant("defines", kFooCl) stands in the field as one source.
            anchor, defines = index, ""
            if tokens[index + 1][1] == ")":
                start = index - 1
                while start > 0 and tokens[start][1] != "(":
                    start -= 1
                if start < 1 or tokens[start - 1][1] != "ClVariant":
                    raise Failure(f"{unit.where(index)}: {text} is not the source of a descriptor")
                anchor = start - 1
                defines = unit.field_text(list(range(start + 1, index - 1)), "defines", index)
                named = tokens[anchor - 2] if anchor >= 2 else None
                if named and named[0] == "name" and tokens[anchor - 1][1] == "=":
                    if tokens[index + 2][1] != ";":
                        raise Failure(f"{unit.where(index)}: {named[1]} is not a whole variant")
                    variants[named[1]] = (text, defines)
                    continue
            add_build(unit, index, anchor, programs[text], defines, common, builds, names)
        for index, (kind, text, _) in enumerate(tokens):
            if kind == "name" and text in variants and tokens[index + 1][1] != "=":
                program, defines = variants[text]
                add_build(unit, index, index, programs[program], defines, common, builds, names)
    return builds, names


def compile_command(build, march, built_ins, variants):
    path, defines, options = build
    command = ["clang", "-x", "cl", "-cl-std=CL1.2", "-Xclang", "-finclude-default-header"]
    command += ["-target", "x86_64-pc-linux-gnu", f"-march={march}", "-Werror=psabi"]
    if "qcom_" in expanded(path):
        command += ["-include", str(built_ins)]
    source = str(path)
    if defines:
        # The variant's text: its defines, then the program, whose own includes stay beside it.
        variant = Path(variants) / f"variant{len(list(Path(variants).iterdir()))}.cl"
        variant.write_text(f'{defines}#include "{(ROOT / path).resolve()}"\n')
        source = str(variant)
    return command + shlex.split(options) + ["-c", "-o", "/dev/null", source]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--march", default="haswell,skylake-avx512")
    parser.add_argument("--jobs", type=int, default=int(os.environ.get("JOBS", os.cpu_count())))
    parser.add_argument("--cxx", default=os.environ.get("CXX", "c++"))
    parser.add_argument("--list", action="store_true", help="print the builds and stop")
    arguments = parser.parse_args()
    os.chdir(ROOT)

    files = sorted(Path("src").rglob("*.cl"))
    included = {
        path.parent / name
        for path in files
        for name in re.findall(r'#include "([^"]+)"', path.read_text())
    }
    programs = {constant_name(path): path for path in files if path not in included}
    try:
        builds, names = read_builds(programs, arguments.cxx)
    except Failure as failure:
        sys.exit(f"check_cl_programs: {failure}")

    if arguments.list:
        for (path, defines, options), where in sorted(builds.items()):
            shown = defines.replace("\n", "; ")
            print(f"{path} [{shown}] {options}  ({where})")
        return

    problems = []
    for path in sorted(set(programs.values()) - {path for path, _, _ in builds}):
        problems.append(f"{path}: no kernel descriptor builds it")
    for name, its_builds in sorted(names.items()):
        if len(its_builds) > 1:
            places = ", ".join(sorted(its_builds.values()))
            problems.append(f'program "{name}" names {len(its_builds)} builds: {places}')

    with tempfile.NamedTemporaryFile("w", suffix=".cl") as built_ins, \
            tempfile.TemporaryDirectory() as variants:
        text = (ROOT / TEN_BIT_BUILT_INS).read_text()
        built_ins.write(re.search(r'kTenBitBuiltIns\[\] = R"cl\((.*?)\)cl"', text, re.S).group(1))
        built_ins.flush()
        commands = [
            compile_command(build, march, built_ins.name, variants)
            for march in arguments.march.split(",")
            for build in sorted(builds)
        ]
        with concurrent.futures.ThreadPoolExecutor(arguments.jobs) as pool:
            runs = list(pool.map(lambda c: subprocess.run(c, capture_output=True, text=True), commands))
    for command, run in zip(commands, runs):
        if run.returncode != 0 or run.stderr:
            problems.append(f"{shlex.join(command)}\n{run.stderr}")

    for problem in problems:
        print(problem, file=sys.stderr)
    print(
        f"check_cl_programs: {len(programs)} programs, {len(builds)} builds, "
        f"{len(commands)} compiles ({arguments.march}): {len(problems)} problems"
    )
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
