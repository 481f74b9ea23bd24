"""The type stubs stay true to the module, and mypy accepts a program written against them."""

import ast
import inspect
import pathlib
import sys
import sysconfig

import pytest
from methods import BOARD_METHODS, STUB_ANNOTATIONS

import vondrel
from helpers import STANDARD_MODULE_ATTRIBUTES

TESTS = pathlib.Path(__file__).resolve().parent
STUB = TESTS.parent / "stubs" / "vondrel-stubs" / "__init__.pyi"
USAGE = TESTS / "typing" / "usage.py"


def decorator_names(node):
    names = set()
    for decorator in node.decorator_list:
        if isinstance(decorator, ast.Name):
            names.add(decorator.id)
        elif isinstance(decorator, ast.Attribute):
            names.add(decorator.attr)
    return names


def stub_tree():
    return ast.parse(STUB.read_text(encoding="utf-8"))


def stub_classes():
    return {node.name: node for node in stub_tree().body if isinstance(node, ast.ClassDef)}


def stub_functions():
    return {node.name: node for node in stub_tree().body if isinstance(node, ast.FunctionDef)}


def stub_members(class_node):
    """{name: "method" | "attribute"} of a stub class, dunder methods left out."""
    members = {}
    for node in class_node.body:
        if isinstance(node, ast.FunctionDef) and not node.name.startswith("__"):
            members[node.name] = "attribute" if decorator_names(node) & {"property", "setter"} else "method"
        elif isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name):
            members[node.target.id] = "attribute"
    return members


def runtime_members(cls):
    members = {}
    for name, value in vars(cls).items():
        if name.startswith("__") and name.endswith("__"):
            continue
        members[name] = "attribute" if inspect.isdatadescriptor(value) else "method"
    return members


def stub_parameters(function_node):
    """[(name, has_default)] after self or cls."""
    arguments = function_node.args
    assert (
        not arguments.posonlyargs
        and not arguments.kwonlyargs
        and not arguments.vararg
        and not arguments.kwarg
    )
    names = [argument.arg for argument in arguments.args]
    defaults = [False] * (len(names) - len(arguments.defaults)) + [True] * len(arguments.defaults)
    for default in arguments.defaults:
        assert isinstance(default, ast.Constant) and default.value is None
    pairs = list(zip(names, defaults, strict=True))
    return pairs[1:] if pairs and pairs[0][0] in ("self", "cls") else pairs


def runtime_parameters(callable_object):
    parameters = inspect.signature(callable_object).parameters.values()
    for parameter in parameters:
        assert parameter.kind is inspect.Parameter.POSITIONAL_OR_KEYWORD, parameter
        assert parameter.default in (inspect.Parameter.empty, None)
    return [(p.name, p.default is not inspect.Parameter.empty) for p in parameters]


def board_state_type():
    with pytest.raises(TypeError):
        vondrel.Board()._restore(None)
    (found,) = [cls for cls in object.__subclasses__() if cls.__name__ == "BoardState"]
    return found


def runtime_class(name):
    return board_state_type() if name == "BoardState" else getattr(vondrel, name)


class TestStubMatchesModule:
    def test_module_members(self):
        exported = {
            name for name, node in stub_classes().items() if "type_check_only" not in decorator_names(node)
        } | set(stub_functions())
        assert exported == set(vars(vondrel)) - STANDARD_MODULE_ATTRIBUTES

    def test_only_the_state_class_is_type_check_only(self):
        hidden = {name for name, node in stub_classes().items() if "type_check_only" in decorator_names(node)}
        assert hidden == {"BoardState"}

    @pytest.mark.parametrize("name", ["Board", "Move", "BoardState"])
    def test_class_members(self, name):
        assert stub_members(stub_classes()[name]) == runtime_members(runtime_class(name))

    @pytest.mark.parametrize("name", ["Board", "Move", "BoardState"])
    def test_classes_are_final(self, name):
        assert "final" in decorator_names(stub_classes()[name])

    @pytest.mark.parametrize("name", ["Board", "Move"])
    def test_constructor_parameters(self, name):
        (new,) = [
            n for n in stub_classes()[name].body if isinstance(n, ast.FunctionDef) and n.name == "__new__"
        ]
        assert stub_parameters(new) == runtime_parameters(getattr(vondrel, name))

    def test_state_class_has_no_constructor(self):
        assert not [n for n in stub_classes()["BoardState"].body if isinstance(n, ast.FunctionDef)]

    @pytest.mark.parametrize(
        "class_name, method",
        [("Board", name) for name, kind in runtime_members(vondrel.Board).items() if kind == "method"]
        + [("Move", name) for name, kind in runtime_members(vondrel.Move).items() if kind == "method"],
    )
    def test_method_parameters(self, class_name, method):
        (node,) = [
            n for n in stub_classes()[class_name].body if isinstance(n, ast.FunctionDef) and n.name == method
        ]
        runtime = getattr(getattr(vondrel, class_name), method)
        assert stub_parameters(node) == runtime_parameters_of_method(runtime)

    @pytest.mark.parametrize("method", BOARD_METHODS)
    def test_method_annotations_follow_the_method_table(self, method):
        """Each parameter is annotated as the stubs annotate every value of its kind."""
        (node,) = [
            n for n in stub_classes()["Board"].body if isinstance(n, ast.FunctionDef) and n.name == method
        ]
        annotated = [(a.arg, ast.unparse(a.annotation)) for a in node.args.args[1:]]
        assert annotated == [(name, STUB_ANNOTATIONS[kind]) for name, kind in BOARD_METHODS[method]]

    def test_function_parameters(self):
        assert stub_parameters(stub_functions()["hello_world"]) == runtime_parameters(vondrel.hello_world)

    @pytest.mark.parametrize("class_name", ["Board", "Move"])
    def test_every_attribute_has_a_setter(self, class_name):
        body = stub_classes()[class_name].body
        getters = {
            n.name for n in body if isinstance(n, ast.FunctionDef) and "property" in decorator_names(n)
        }
        setters = {n.name for n in body if isinstance(n, ast.FunctionDef) and "setter" in decorator_names(n)}
        assert getters == setters
        sample = vondrel.Board() if class_name == "Board" else vondrel.Move(12, 28, "q")
        for name in getters:
            setattr(sample, name, getattr(sample, name))


def runtime_parameters_of_method(method):
    """Parameters after $self of a method descriptor's text signature."""
    signature = method.__text_signature__
    assert signature.startswith("($self")
    names = [part.strip() for part in signature[1:-1].split(",")][1:]
    return [(name.split("=")[0], "=" in name) for name in names]


# A call for every method, on a fresh starting position, to check the stub's result annotation.
SAMPLE_CALLS = {
    "set_board": lambda b: b.set_board(),
    "get_pieces": lambda b: b.get_pieces("P"),
    "set_pieces_or": lambda b: b.set_pieces_or("P", 0),
    "set_pieces_xor": lambda b: b.set_pieces_xor("P", 0),
    "_is_attacked": lambda b: b._is_attacked(45),
    "_reset_half_move_clock": lambda b: b._reset_half_move_clock(0, 0),
    "_remove_castling_rights": lambda b: b._remove_castling_rights("a"),
    "apply_move": lambda b: b.apply_move(vondrel.Move(12, 28)),
    "pop": lambda b: (b.apply_move(vondrel.Move(12, 28)), b.pop())[1],
}


def value_matches(annotation, value):
    """Whether value fits a stub annotation of the simple forms the stubs use."""
    if isinstance(annotation, ast.Constant) and annotation.value is None:
        return value is None
    if isinstance(annotation, ast.Name):
        return type(value).__name__ == annotation.id
    if isinstance(annotation, ast.BinOp) and isinstance(annotation.op, ast.BitOr):
        return value_matches(annotation.left, value) or value_matches(annotation.right, value)
    if isinstance(annotation, ast.Subscript) and ast.unparse(annotation.value) == "list":
        return type(value) is list and all(value_matches(annotation.slice, item) for item in value)
    raise AssertionError(f"unexpected annotation {ast.unparse(annotation)}")


class TestStubResultTypes:
    @pytest.mark.parametrize(
        "method",
        [
            name
            for name, kind in runtime_members(vondrel.Board).items()
            if kind == "method" and name != "_restore"
        ],
    )
    def test_board_method_results(self, method):
        (node,) = [
            n for n in stub_classes()["Board"].body if isinstance(n, ast.FunctionDef) and n.name == method
        ]
        call = SAMPLE_CALLS.get(method, lambda b: getattr(b, method)())
        assert value_matches(node.returns, call(vondrel.Board()))

    @pytest.mark.parametrize(
        "make", [lambda: vondrel.Board(), lambda: vondrel.Move(12, 28), lambda: vondrel.Move(52, 60, "q")]
    )
    def test_attribute_results(self, make):
        sample = make()
        body = stub_classes()[type(sample).__name__].body
        for node in body:
            if isinstance(node, ast.FunctionDef) and "property" in decorator_names(node):
                assert value_matches(node.returns, getattr(sample, node.name)), node.name
        assert value_matches(ast.parse("str", mode="eval").body, str(sample))


def installed_stub():
    for key in ("purelib", "platlib"):
        candidate = pathlib.Path(sysconfig.get_paths()[key]) / "vondrel-stubs" / "__init__.pyi"
        if candidate.is_file():
            return candidate
    return None


class TestTypeChecker:
    def test_installed_stub_is_the_source_stub(self):
        installed = installed_stub()
        assert installed is not None, "vondrel-stubs is not installed beside the module"
        assert installed.read_text(encoding="utf-8") == STUB.read_text(encoding="utf-8")

    def run_mypy(self, tmp_path, *arguments):
        api = pytest.importorskip("mypy.api")
        return api.run(
            [
                "--strict",
                "--no-error-summary",
                "--cache-dir",
                str(tmp_path / "cache"),
                "--python-executable",
                sys.executable,
                *arguments,
            ]
        )

    def test_mypy_accepts_the_usage_script(self, tmp_path):
        out, err, status = self.run_mypy(tmp_path, str(USAGE))
        assert status == 0, out + err

    def test_stubtest_finds_the_stub_consistent_with_the_module(self):
        stubtest = pytest.importorskip("mypy.stubtest")
        assert stubtest.test_stubs(stubtest.parse_options(["vondrel"])) == 0

    def test_mypy_rejects_misuse(self, tmp_path):
        misuse = [
            "vondrel.Board(5)",
            "vondrel.Board().get_pieces(1)",
            "vondrel.Board().turn = 1",
            "vondrel.Move(1, 2).promotion = 3",
            "vondrel.Move(1, 2).to_square = 1.5",
            "vondrel.Move(1, 2).from_square = '12'",
            "square: bool = vondrel.Move(1, 2).from_square",
            "vondrel.hello_world(1)",
            "text: str = vondrel.Board().pop()",
            "vondrel.FatalBoardError",
            "vondrel.Board().apply_move('e2e4')",
            "vondrel.Board().legal_moves()[0].uci(True)",
        ]
        code = "import vondrel\n" + "\n".join(misuse) + "\n"
        out, err, status = self.run_mypy(tmp_path, "-c", code)
        assert status == 1, out + err
        flagged = {int(line.split(":")[1]) for line in out.splitlines() if ": error:" in line}
        assert flagged == set(range(2, 2 + len(misuse))), out
