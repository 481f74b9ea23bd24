"""The README and CONTRIBUTING say what runs: every Python snippet in them runs as a script and holds its
assertions, every example script runs, and every shell command is run here or by a named CI job."""

import os
import pickle
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

from helpers import load_script

ROOT = Path(__file__).resolve().parent.parent
PAGES = ["README.md", "CONTRIBUTING.md"]
EXAMPLES = ROOT / "examples"

# Where each shell command of the pages runs: (pattern of the command, what runs it). A name of the form
# "job NAME" is a job of .ci/run, "tests/..." a test module, "here" this module. A new command that
# matches no row fails test_every_command_is_run_somewhere.
COMMANDS = [
    (r"python3 -m venv \.venv && \. \.venv/bin/activate", "job suite_3_13"),  # every suite runs in a venv
    (r"python -m pip install vondrel-0\.1\.0-cp313-cp313-manylinux_2_24_x86_64\.whl", "job suite_3_13"),
    (r"python -m pip install vondrel-0\.1\.0\.tar\.gz", "job distributions"),
    (r"python -m pip install \. && python examples/demo\.py", "here"),
    (r"bash tools/run-tests", "job suite_3_13"),
    (r"python -m pip install '(vondrel)?\[distributed\]'", "job distributed"),
    (r"python examples/distributed_perft\.py .*", "tests/test_distributed_perft.py"),
    (r"dask (scheduler|worker) .*", "tests/test_distributed_perft.py"),
    (r"cmake -S \. -B build/cpp -G Ninja .*", "job cpp"),
    (r"cmake --build build/cpp.*", "job cpp"),
    (r"ctest --test-dir build/cpp .*", "job cpp"),
    (r"python -m pip install '\.\[test\]'", "job suite_3_10"),
    (r"build/cpp/vondrel-perft .*", "job benchmarks"),
    (r"python bench/\w+\.py", "job benchmarks"),
]


def fenced_blocks(page, language):
    text = (ROOT / page).read_text(encoding="utf-8")
    return re.findall(rf"^```{language}\n(.*?)^```$", text, flags=re.M | re.S)


def snippets():
    for page in PAGES:
        for number, code in enumerate(fenced_blocks(page, "python"), 1):
            yield pytest.param(code, id=f"{page}-{number}")


def commands():
    for page in PAGES:
        for block in fenced_blocks(page, "sh"):
            for line in block.splitlines():
                command = line.split("  #", 1)[0].strip()
                if command and not command.startswith("#"):
                    yield page, command


def run_script(path, *arguments, cwd):
    return subprocess.run(
        [sys.executable, str(path), *arguments], cwd=cwd, capture_output=True, text=True, timeout=120
    )


@pytest.mark.parametrize("code", list(snippets()))
def test_snippet_runs(code, tmp_path):
    # A script of its own, so that worker processes can import its functions by the script's name.
    script = tmp_path / "snippet.py"
    script.write_text(code, encoding="utf-8")
    done = run_script(script, cwd=tmp_path)
    assert done.returncode == 0, done.stdout + done.stderr


def test_every_command_is_run_somewhere():
    jobs = set(re.findall(r"^\s*add_job (\w+) ", (ROOT / ".ci" / "run").read_text(), flags=re.M))
    for page, command in commands():
        runners = [runner for pattern, runner in COMMANDS if re.fullmatch(pattern, command)]
        assert runners, f"{page}: nothing runs {command!r}; run it in a test or CI and add it to COMMANDS"
        for runner in runners:
            if runner.startswith("job "):
                assert runner[4:] in jobs, f"{page}: {command!r} names {runner}, which .ci/run lacks"
            elif runner != "here":
                assert (ROOT / runner).is_file(), f"{page}: {command!r} names {runner}, which is missing"


def test_demo_runs(tmp_path):
    done = run_script(EXAMPLES / "demo.py", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert "Result: " in done.stdout


@pytest.fixture(scope="module")
def find_move():
    return load_script(EXAMPLES / "find_move.py")


@pytest.fixture(scope="module")
def squares():
    return load_script(EXAMPLES / "squares.py")


@pytest.fixture(scope="module")
def fatal_errors():
    return load_script(EXAMPLES / "fatal_errors.py")


class TestExamples:
    """The snippets of examples/ that fill the gaps users meet coming from the chess package."""

    @pytest.mark.parametrize("name", ["find_move.py", "squares.py", "fatal_errors.py"])
    def test_script_runs(self, name, tmp_path):
        done = run_script(EXAMPLES / name, cwd=tmp_path)
        assert done.returncode == 0, done.stdout + done.stderr

    def test_legal_move_is_the_boards_own(self, find_move):
        board = find_move.vondrel.Board("4k3/P7/8/8/8/8/8/4K3 w - - 0 1")
        move = find_move.legal_move(board, "a7a8Q")
        assert move.uci() == "a7a8q"
        board.apply_move(move)
        assert board.get_pieces("Q") == 1 << 56
        for text in ("a7a6", "e1e3", "", "a7a8x"):
            with pytest.raises(ValueError, match="is not a legal move"):
                find_move.legal_move(board, text)

    def test_play_uci_plays_in_order(self, find_move):
        board = find_move.vondrel.Board()
        find_move.play_uci(board, "e2e4", "e7e5", "g1f3")
        assert [board.pop().uci() for _ in range(3)] == ["g1f3", "e7e5", "e2e4"]

    @pytest.mark.parametrize("name, number", [("a1", 0), ("h1", 7), ("a2", 8), ("e4", 28), ("h8", 63)])
    def test_square_names_and_numbers(self, squares, name, number):
        assert squares.square(name) == number
        assert squares.square_name(number) == name

    @pytest.mark.parametrize("name", ["i1", "a9", "a0", "e", "e44", "E4"])
    def test_bad_square_name(self, squares, name):
        with pytest.raises(ValueError, match="is not a square name"):
            squares.square(name)

    @pytest.mark.parametrize("number", [-1, 64])
    def test_bad_square_number(self, squares, number):
        with pytest.raises(ValueError, match="is not a square number"):
            squares.square_name(number)

    def test_piece_squares_by_colour(self, squares):
        board = squares.vondrel.Board()
        assert squares.piece_squares(board, "N") == ["b1", "g1"]
        assert squares.piece_squares(board, "n") == ["b8", "g8"]
        assert squares.squares(board.get_pieces("K")) == ["e1", "e8"]

    def test_board_failures_become_picklable_exceptions(self, fatal_errors):
        with pytest.raises(fatal_errors.BoardFailure, match="^no black king on the board") as caught:
            fatal_errors.count_legal_moves("8/8/8/8/8/8/8/4K3 w - - 0 1")
        assert isinstance(caught.value, Exception)
        copy = pickle.loads(pickle.dumps(caught.value))
        assert type(copy) is fatal_errors.BoardFailure and str(copy) == str(caught.value)
        assert fatal_errors.count_legal_moves("4k3/8/8/8/8/8/8/4K3 w - - 0 1") == 5

    def test_other_exceptions_pass_unchanged(self, fatal_errors):
        with pytest.raises(TypeError):
            fatal_errors.count_legal_moves(5)


class TestRunTestsFindsItsInterpreter:
    """tools/run-tests picks the venv's interpreter, and refuses one that pip would refuse before it
    builds anything."""

    def run_tests(self, tmp_path, **environment):
        env = {
            k: v
            for k, v in os.environ.items()
            # A sanitizer runtime preloaded for the module would also run bash and report its leaks.
            if k not in ("PYTHON", "VIRTUAL_ENV", "PIP_BREAK_SYSTEM_PACKAGES", "LD_PRELOAD")
        }
        env.update(environment, VONDREL_BUILD_DIR=str(tmp_path / "build"))
        done = subprocess.run(
            ["bash", str(ROOT / "tools" / "run-tests")], env=env, capture_output=True, text=True, timeout=60
        )
        assert not (tmp_path / "build").exists(), "it built before refusing"
        return done

    def test_takes_the_active_venv(self, tmp_path):
        # An interpreter that does not run stops the script at once, naming the interpreter it took.
        venv = tmp_path / "venv"
        (venv / "bin").mkdir(parents=True)
        (venv / "bin" / "python").write_text("#!/bin/sh\nexit 1\n")
        (venv / "bin" / "python").chmod(0o755)
        done = self.run_tests(tmp_path, VIRTUAL_ENV=str(venv))
        assert done.returncode == 2
        assert done.stderr == f"tools/run-tests: the interpreter PYTHON={venv}/bin/python does not run\n"

    def test_refuses_a_system_interpreter_in_one_line(self, tmp_path):
        python = shutil.which("python3", path=os.pathsep.join(["/usr/bin", "/usr/local/bin"]))
        marker = (
            "import os, sysconfig; print(os.path.join(sysconfig.get_path('stdlib'), 'EXTERNALLY-MANAGED'))"
        )
        if (
            python is None
            or not Path(subprocess.check_output([python, "-c", marker], text=True).strip()).is_file()
        ):
            pytest.skip("no system interpreter here follows PEP 668")
        done = self.run_tests(tmp_path, PYTHON=python)
        assert done.returncode == 2
        assert done.stderr.count("\n") == 1 and "make a venv first: python3 -m venv .venv" in done.stderr
