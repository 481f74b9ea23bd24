"""The module object: its members, initialisation, hello_world and the FatalBoardError class."""

import ctypes
import inspect
import io
import os
import re
import struct
import subprocess
import sys
import sysconfig
from pathlib import Path

import pytest

import vondrel
from helpers import STANDARD_MODULE_ATTRIBUTES, c_compiler, fatal_error, run_python

EMBEDDING_SOURCE = Path(__file__).parent / "embedding" / "reinitialize.c"

PT_TLS = 7


def thread_local_size(path: str) -> int | None:
    """The size in memory of an ELF file's thread-local segment: 0 when it has none, None when the file is
    not ELF."""
    data = Path(path).read_bytes()
    if data[:4] != b"\x7fELF":
        return None
    wide, order = data[4] == 2, "<" if data[5] == 1 else ">"
    # The program header table's place, entry size and count, and where p_memsz lies in an entry.
    if wide:
        offset, entry, count = struct.unpack_from(order + "Q14xHH", data, 0x20)
        memsz, size = 40, "Q"
    else:
        offset, entry, count = struct.unpack_from(order + "I10xHH", data, 0x1C)
        memsz, size = 20, "I"
    for index in range(count):
        header = offset + index * entry
        if struct.unpack_from(order + "I", data, header)[0] == PT_TLS:
            return int(struct.unpack_from(order + size, data, header + memsz)[0])
    return 0


class TestMembers:
    def test_exactly_board_move_and_hello_world_in_that_order(self):
        own = [name for name in vars(vondrel) if name not in STANDARD_MODULE_ATTRIBUTES]
        assert own == ["Board", "Move", "hello_world"]

    def test_no_state_class_and_no_exception_class_exported(self):
        assert not hasattr(vondrel, "BoardState")
        assert not hasattr(vondrel, "FatalBoardError")

    def test_name_and_empty_docstring(self):
        assert vondrel.__name__ == "vondrel"
        assert vondrel.__doc__ == ""

    def test_is_an_extension_module(self):
        assert inspect.isclass(vondrel.Board) and inspect.isclass(vondrel.Move)
        assert inspect.isbuiltin(vondrel.hello_world)


class TestThreadLocals:
    # glibc keeps 512 bytes of static thread-local room for all the libraries loaded after start, and only
    # a module whose thread-locals fit there reads them without a call into the dynamic loader: every Move
    # made or freed reads one. An array kept per thread must live on the heap.
    @pytest.mark.skipif(thread_local_size(vondrel.__file__) is None, reason="the module is not an ELF file")
    def test_fit_the_static_room_of_a_loaded_library(self):
        assert thread_local_size(vondrel.__file__) <= 256


class TestInitialisation:
    def test_calling_init_again_returns_the_same_module_object(self):
        library = ctypes.PyDLL(vondrel.__file__)
        init = library.PyInit_vondrel
        init.restype = ctypes.py_object
        init.argtypes = []
        assert init() is vondrel
        assert init() is vondrel
        own = [name for name in vars(vondrel) if name not in STANDARD_MODULE_ATTRIBUTES]
        assert own == ["Board", "Move", "hello_world"]

    def test_a_second_interpreter_is_refused_with_import_error(self):
        # A legacy-configured sub-interpreter: CPython itself would load a single-phase module there,
        # so the ImportError can only come from the module's own check.
        result = run_python(
            """
            import os
            import vondrel
            code = (
                "import sys\\n"
                f"sys.path.insert(0, {os.path.dirname(vondrel.__file__)!r})\\n"
                "try:\\n"
                "    import vondrel\\n"
                "except ImportError as exc:\\n"
                "    print('ImportError', flush=True)\\n"
                "except BaseException as exc:\\n"
                "    print('other', type(exc).__name__, exc, flush=True)\\n"
                "else:\\n"
                "    print('imported', flush=True)\\n"
            )
            try:
                import _testcapi
                run = _testcapi.run_in_subinterp
            except (ImportError, AttributeError):
                try:
                    import _interpreters
                except ImportError:
                    print('SKIP', flush=True)
                    raise SystemExit(0)
                def run(code):
                    interp = _interpreters.create('legacy')
                    try:
                        _interpreters.run_string(interp, code)
                    finally:
                        _interpreters.destroy(interp)
            run(code)
            """
        )
        out = result.stdout.decode()
        if out.strip() == "SKIP":
            pytest.skip("this interpreter offers no way to start a sub-interpreter")
        assert result.returncode == 0, result.stderr.decode()
        assert out.split() == ["ImportError"], (out, result.stderr.decode())

    def test_an_ended_or_refused_interpreter_leaves_the_module_free(self):
        # One interpreter at a time has the module: a sub-interpreter that imported it and ended, or one
        # whose import the interpreter itself refused (an isolated one, from 3.12 on), must leave nothing
        # that refuses the main interpreter, which then owns the module and refuses a sub-interpreter.
        result = run_python(
            """
            import importlib.util, os, sys
            try:
                import _interpreters as api
                def create(isolated):
                    return api.create("isolated" if isolated else "legacy")
            except ImportError:
                try:
                    import _xxsubinterpreters as api
                except ImportError:
                    print("SKIP", flush=True)
                    raise SystemExit(0)
                def create(isolated):
                    return api.create(isolated=isolated)
            folder = os.path.dirname(importlib.util.find_spec("vondrel").origin)
            code = (
                f"import sys\\nsys.path.insert(0, {folder!r})\\n"
                "try:\\n"
                "    import vondrel\\n"
                "    print('sub imported', len(vondrel.Board().legal_moves()), flush=True)\\n"
                "except ImportError as exc:\\n"
                "    print('sub refused:', exc, flush=True)\\n"
            )
            def attempt(isolated):
                interpreter = create(isolated)
                api.run_string(interpreter, code)
                return interpreter
            api.destroy(attempt(isolated=False))
            alive = attempt(isolated=True)
            if sys.version_info < (3, 12):
                api.destroy(alive)  # no isolation before 3.12: this one imported the module
                alive = None
            import vondrel
            print("main imported", len(vondrel.Board().legal_moves()), flush=True)
            if alive is not None:
                api.destroy(alive)
            api.destroy(attempt(isolated=False))
            """
        )
        out = result.stdout.decode().splitlines()
        if out == ["SKIP"]:
            pytest.skip("this interpreter offers no way to start a sub-interpreter")
        assert result.returncode == 0, (out, result.stderr.decode())
        refused_by_interpreter = "sub refused: module vondrel does not support loading in subinterpreters"
        assert out[0] in ("sub imported 20", refused_by_interpreter), out
        assert out[1] in ("sub imported 20", refused_by_interpreter), out
        assert out[2] == "main imported 20", out
        assert out[3] in (
            "sub refused: vondrel is already loaded in another interpreter of this process",
            refused_by_interpreter,
        ), out

    def test_an_embedding_application_that_starts_the_interpreter_again_gets_a_working_module(self, tmp_path):
        compiler = c_compiler()
        if compiler is None:
            pytest.skip("no C compiler to build the embedding application")
        config = sysconfig.get_config_var
        # What python3-config --embed gives, and the dynamic symbols a statically linked interpreter needs
        # for its extension modules.
        program = tmp_path / "reinitialize"
        build = subprocess.run(
            [
                compiler,
                "-o",
                str(program),
                str(EMBEDDING_SOURCE),
                f"-I{sysconfig.get_paths()['include']}",
                f"-L{config('LIBPL')}",
                f"-L{config('LIBDIR')}",
                f"-lpython{config('LDVERSION')}",
                *(config("LIBS") or "").split(),
                *(config("SYSLIBS") or "").split(),
                *(config("LINKFORSHARED") or "").split(),
                f"-Wl,-rpath,{config('LIBDIR')}",
            ],
            capture_output=True,
            check=False,
            # The compiler runs without the sanitizer runtime that the tests may preload into Python.
            env={name: value for name, value in os.environ.items() if name != "LD_PRELOAD"},
        )
        if build.returncode != 0:
            pytest.skip(f"this interpreter cannot be embedded here: {build.stderr.decode()[-300:]}")
        result = subprocess.run(
            [str(program), os.path.dirname(vondrel.__file__), "3"],
            capture_output=True,
            timeout=60,
            check=False,
        )
        assert result.returncode == 0, (result.stdout.decode(), result.stderr.decode())
        assert result.stdout.split() == [b"20"] * 3

    def test_state_and_error_classes_are_made_on_first_use_only(self):
        # After import neither class exists; each appears once, when first needed, and is reused.
        result = run_python(
            """
            import vondrel
            def named(base, name):
                return [cls for cls in base.__subclasses__() if cls.__name__ == name]
            print(len(named(object, "BoardState")), len(named(BaseException, "FatalBoardError")))
            caught = []
            for letter in "xy":
                try:
                    vondrel.Board().get_pieces(letter)
                except BaseException as exc:
                    caught.append(type(exc))
            print(len(named(BaseException, "FatalBoardError")), caught[0] is caught[1])
            for value in (None, 0):
                try:
                    vondrel.Board()._restore(value)
                except TypeError:
                    pass
            print(len(named(object, "BoardState")))
            """
        )
        assert result.returncode == 0, result.stderr.decode()
        assert result.stdout.decode().split("\n")[:3] == ["0 0", "1 True", "1"]


class TestHelloWorld:
    def test_writes_the_line_to_file_descriptor_1_not_sys_stdout(self, capfd, monkeypatch):
        replaced = io.StringIO()
        monkeypatch.setattr(sys, "stdout", replaced)
        assert vondrel.hello_world() is None
        monkeypatch.undo()
        captured = capfd.readouterr()
        assert captured.out == "Hello World!\n"
        assert replaced.getvalue() == ""
        assert captured.err == ""

    def test_line_is_flushed_at_once(self):
        # os._exit skips every buffer flush, so only a line already written reaches the pipe.
        result = run_python(
            """
            import os, sys, vondrel
            print("before", flush=True)
            vondrel.hello_world()
            os._exit(0)
            """
        )
        assert result.stdout == b"before\nHello World!\n"

    @pytest.mark.parametrize(
        "args, kwargs", [((1,), {}), ((None,), {}), ((), {"text": "x"})], ids=["int", "none", "keyword"]
    )
    def test_any_argument_is_a_type_error_and_nothing_is_written(self, capfd, args, kwargs):
        with pytest.raises(TypeError, match=r"hello_world\(\)"):
            vondrel.hello_world(*args, **kwargs)
        assert capfd.readouterr().out == ""

    def test_signature_and_no_documentation(self):
        assert vondrel.hello_world.__text_signature__ == "()"
        assert vondrel.hello_world.__doc__ is None
        assert vondrel.hello_world.__name__ == "hello_world"


def caught_fatal(action):
    with fatal_error() as caught:
        action()
    return caught.value


# One failure of each kind that Python can reach at this level, and the text it must carry.
FAILURES = [
    (lambda: vondrel.Board().get_pieces("x"), "Invalid piece type: x"),
    (lambda: vondrel.Board().set_pieces_or("W", 1), "Invalid piece type"),
    (lambda: vondrel.Board("8/8/8/8 w"), "Invalid starting fen; got 8/8/8/8 w, with 2 parts"),
    (lambda: vondrel.Board("x7/8/8/8/8/8/8/8 w - - 0 1"), "Invalid piece type"),
]
FAILURE_IDS = ["get_pieces", "set_pieces_or", "fen-fields", "fen-letter"]


class TestFatalBoardError:
    def test_derives_directly_from_base_exception(self):
        error_type = type(caught_fatal(FAILURES[0][0]))
        assert error_type.__name__ == "FatalBoardError"
        assert error_type.__bases__ == (BaseException,)
        assert not issubclass(error_type, Exception)
        assert error_type.__module__ == "vondrel"

    def test_except_exception_does_not_catch_it(self):
        passed_through = False
        try:
            try:
                vondrel.Board().get_pieces("x")
            except Exception:  # must not match
                pytest.fail("FatalBoardError was caught as an Exception")
        except BaseException as exc:  # noqa: B902
            passed_through = type(exc).__name__ == "FatalBoardError"
        assert passed_through

    @pytest.mark.parametrize("action, text", FAILURES, ids=FAILURE_IDS)
    def test_only_argument_is_the_failure_text(self, action, text):
        exc = caught_fatal(action)
        assert exc.args == (text,)
        assert str(exc) == text

    def test_one_class_for_every_failure(self):
        classes = {type(caught_fatal(action)) for action, _ in FAILURES}
        assert len(classes) == 1

    def test_class_taken_from_an_instance_catches_later_failures(self):
        error_type = type(caught_fatal(FAILURES[0][0]))
        with pytest.raises(error_type, match="^Invalid piece type$"):
            vondrel.Board().set_pieces_xor("A", 1)

    @pytest.mark.parametrize("action, text", FAILURES, ids=FAILURE_IDS)
    def test_one_diagnostic_line_on_stderr_names_the_source_position_and_text(self, capfd, action, text):
        capfd.readouterr()
        caught_fatal(action)
        captured = capfd.readouterr()
        assert captured.out == ""
        lines = captured.err.splitlines()
        assert len(lines) == 1, captured.err
        assert captured.err.endswith("\n")
        # e.g. "vondrel: src/board/fen.cpp:57: Invalid piece type"; a path relative to the source tree
        shape = r"vondrel: src/board/[\w./-]+\.[ch]pp:[1-9][0-9]*: " + re.escape(text)
        assert re.fullmatch(shape, lines[0]), lines[0]

    def test_board_stays_usable_after_a_failure(self, start_board):
        before = str(start_board)
        with fatal_error("Invalid piece type: x"):
            start_board.get_pieces("x")
        with fatal_error("Invalid piece type"):
            start_board.set_pieces_or("a", 1 << 27)
        assert start_board.get_pieces("K") == (1 << 4) | (1 << 60)
        assert str(start_board) == before
        start_board.turn = False
        assert start_board.turn is False
