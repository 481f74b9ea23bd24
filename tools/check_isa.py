"""Checks that a linked binary of vondrel runs on any x86-64 processor.

The fast filter is built twice (src/board/fast.hpp): for any x86-64, and for processors with LZCNT, whose
code lives in the namespace `with_lzcnt` and is reached only through the table that the library picks at
run time. A binary passes when every function holding an LZCNT instruction belongs to that build, so that
none of it can run on a processor without LZCNT (where the instruction would quietly run as BSR and give
other answers), and when that build is there at all. Needs objdump and a binary with its symbols: an
installed module is stripped unless it was installed with `--config-settings=install.strip=false`.

    python3 tools/check_isa.py BINARY...
"""

from __future__ import annotations

import re
import subprocess
import sys
from collections.abc import Iterator, Sequence

FAST_BUILD = "::with_lzcnt::"  # in the name of every function of that build, templates and lambdas included
INSTRUCTION = "lzcnt"

FUNCTION = re.compile(r"^[0-9a-f]+ <(?P<name>.+)>:$")
MNEMONIC = re.compile(r"^\s+[0-9a-f]+:\s+(?P<mnemonic>\S+)")


class CheckError(Exception):
    """The binary cannot be checked: objdump failed, or the binary has no symbols to name its functions."""


def disassembly(binary: str) -> list[str]:
    try:
        result = subprocess.run(
            ["objdump", "--disassemble", "--demangle", "--wide", "--no-show-raw-insn", binary],
            capture_output=True,
            text=True,
        )
    except FileNotFoundError as error:
        raise CheckError("objdump is missing (Debian's binutils)") from error
    if result.returncode != 0:
        raise CheckError(f"objdump failed on {binary}: {result.stderr.strip()}")
    return result.stdout.splitlines()


def functions_using(lines: Sequence[str], mnemonic: str) -> Iterator[tuple[str, bool]]:
    """Yields each function's name and whether it holds an instruction of that mnemonic."""
    name: str | None = None
    uses = False
    for line in lines:
        function = FUNCTION.match(line)
        if function:
            if name is not None:
                yield name, uses
            name, uses = function.group("name"), False
            continue
        instruction = MNEMONIC.match(line)
        if instruction and instruction.group("mnemonic") == mnemonic:
            uses = True
    if name is not None:
        yield name, uses


def problems(binary: str) -> list[str]:
    """What keeps the binary from running on any x86-64; empty when nothing does."""
    functions = list(functions_using(disassembly(binary), INSTRUCTION))
    if not any("vondrel::" in name for name, _ in functions):
        raise CheckError(f"{binary} names none of vondrel's functions; is it stripped?")
    found = [
        f"{binary}: {INSTRUCTION} in {name}" for name, uses in functions if uses and FAST_BUILD not in name
    ]
    if not any(FAST_BUILD in name for name, _ in functions):
        found.append(f"{binary}: the build for processors with LZCNT is missing")
    elif not any(uses for name, uses in functions if FAST_BUILD in name):
        found.append(f"{binary}: the build for processors with LZCNT holds no {INSTRUCTION}")
    return found


def main(binaries: Sequence[str]) -> int:
    if not binaries:
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        return 2
    failed = False
    for binary in binaries:
        try:
            found = problems(binary)
        except CheckError as error:
            print(f"check_isa: {error}", file=sys.stderr)
            return 2
        for problem in found:
            print(problem)
        failed = failed or bool(found)
        if not found:
            print(f"{binary}: {INSTRUCTION} only in the build that runs where the processor has it")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
