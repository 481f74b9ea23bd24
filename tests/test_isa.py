"""The installed module runs on any x86-64 processor: LZCNT appears only in the build of the fast filter that
the library picks on processors that have it (tools/check_isa.py says how that is checked)."""

import platform
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import vondrel

CHECK = Path(__file__).resolve().parent.parent / "tools" / "check_isa.py"


@pytest.mark.skipif(platform.machine() not in ("x86_64", "AMD64"), reason="the check is for x86-64 builds")
@pytest.mark.skipif(shutil.which("objdump") is None, reason="objdump (Debian's binutils) is missing")
def test_lzcnt_only_in_the_build_for_processors_that_have_it() -> None:
    result = subprocess.run([sys.executable, str(CHECK), vondrel.__file__], capture_output=True, text=True)
    if result.returncode == 2 and "stripped" in result.stderr:
        pytest.skip("the module is stripped; tools/run-tests installs it with its symbols")
    assert result.returncode == 0, result.stdout + result.stderr
