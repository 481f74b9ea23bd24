"""docs/api.md is generated from the stubs: it is up to date, it carries every docstring whole, the
stubs leave no name without one, and their examples hold."""

import ast
import inspect
import re
from pathlib import Path

import pytest

import vondrel
from helpers import load_script

ROOT = Path(__file__).resolve().parent.parent
GENERATOR = ROOT / "tools" / "gen_api_docs.py"
STUB = ROOT / "stubs" / "vondrel-stubs" / "__init__.pyi"
PAGE = ROOT / "docs" / "api.md"


@pytest.fixture(scope="module")
def generator():
    return load_script(GENERATOR)


@pytest.fixture(scope="module")
def rendered(generator):
    return generator.render(STUB.read_text(encoding="utf-8"))


def is_setter(node):
    return any(isinstance(d, ast.Attribute) and d.attr == "setter" for d in node.decorator_list)


def documented_nodes():
    """(qualified name, node) of the module, every class and every function or method in the stubs; a
    property's setter goes with its getter, which carries the docstring."""
    tree = ast.parse(STUB.read_text(encoding="utf-8"))
    yield "vondrel", tree
    for node in tree.body:
        if isinstance(node, (ast.ClassDef, ast.FunctionDef)):
            yield node.name, node
        if isinstance(node, ast.ClassDef):
            for member in node.body:
                if isinstance(member, ast.FunctionDef) and not is_setter(member):
                    yield f"{node.name}.{member.name}", member


def test_page_is_what_the_generator_writes_now(rendered):
    assert PAGE.read_text(encoding="utf-8") == rendered, (
        "docs/api.md is stale: run python tools/gen_api_docs.py"
    )


def test_every_name_in_the_stubs_has_a_docstring():
    missing = [name for name, node in documented_nodes() if not ast.get_docstring(node)]
    assert missing == []


def test_page_carries_every_docstring_whole(rendered):
    shown = re.sub(r"\\([*_])", r"\1", rendered)  # the page escapes Markdown's emphasis characters
    cut = [
        name
        for name, node in documented_nodes()
        if inspect.cleandoc(ast.get_docstring(node) or "") not in shown
    ]
    assert cut == []


def test_page_has_a_heading_for_every_name_in_stub_order(rendered):
    headings = [line.split(" ", 1)[1] for line in rendered.splitlines() if re.match(r"#{2,3} ", line)]
    headings.remove("Contents")
    names = [re.sub(r"^class |\(\)$", "", heading) for heading in headings]
    expected = [name.replace(".__new__", "") for name, _ in documented_nodes() if name != "vondrel"]
    assert names == expected


def test_signatures_show_what_the_setters_take(rendered):
    assert "Move.from_square: int  # set from SupportsIndex" in rendered
    assert "Move.promotion: str | None  # read and write" in rendered
    assert (
        "Move(from_square: SupportsIndex, to_square: SupportsIndex, promotion: str | None = None)" in rendered
    )


def docstring_examples():
    for name, node in documented_nodes():
        for code in re.findall(r"Example: `([^`]+)`", ast.get_docstring(node) or ""):
            yield pytest.param(code, id=name)


@pytest.mark.parametrize("code", list(docstring_examples()))
def test_docstring_examples_hold(code):
    # An example is a comparison that must be true, or an expression that must not fail.
    assert eval(code, {"Board": vondrel.Board, "Move": vondrel.Move}) is not False
