"""Writes docs/api.md, the API reference, from the type stubs stubs/vondrel-stubs/__init__.pyi.

The page shows every class, constructor, attribute, method and function of the stubs in their order,
with its signature and docstring, so the reference cannot say other than what an editor shows.

    python tools/gen_api_docs.py          # rewrite docs/api.md
    python tools/gen_api_docs.py --check  # exit 1 when docs/api.md differs from what the stubs give
"""

from __future__ import annotations

import argparse
import ast
import inspect
import re
import sys
from dataclasses import dataclass
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
STUB = ROOT / "stubs" / "vondrel-stubs" / "__init__.pyi"
PAGE = ROOT / "docs" / "api.md"

# A code span, or a character that Markdown would read as emphasis.
CODE_SPAN_OR_EMPHASIS = re.compile(r"(`[^`]*`)|([*_])")


@dataclass
class Entry:
    """One documented name: its heading, the signature shown under it and its docstring."""

    heading: str
    signature: str
    doc: str | None
    level: int


def decorators(node: ast.FunctionDef | ast.ClassDef) -> set[str]:
    return {ast.unparse(decorator).split(".")[-1] for decorator in node.decorator_list}


def parameters(function: ast.FunctionDef) -> str:
    """The parameter list after self or cls, spaced as PEP 8 writes annotated defaults."""
    arguments = function.args
    if arguments.posonlyargs or arguments.vararg or arguments.kwonlyargs or arguments.kwarg:
        raise ValueError(f"{function.name}: only plain parameters are rendered")
    defaults = [None] * (len(arguments.args) - len(arguments.defaults)) + list(arguments.defaults)
    shown = []
    for argument, default in zip(arguments.args, defaults, strict=True):
        if argument.arg in ("self", "cls"):
            continue
        text = argument.arg
        if argument.annotation is not None:
            text += f": {ast.unparse(argument.annotation)}"
        if default is not None:
            text += (
                f" = {ast.unparse(default)}"
                if argument.annotation is not None
                else f"={ast.unparse(default)}"
            )
        shown.append(text)
    return ", ".join(shown)


def returns(function: ast.FunctionDef) -> str:
    return f" -> {ast.unparse(function.returns)}" if function.returns is not None else ""


def setter_types(class_node: ast.ClassDef) -> dict[str, str]:
    """{attribute: the type its setter takes}."""
    types = {}
    for node in class_node.body:
        if isinstance(node, ast.FunctionDef) and "setter" in decorators(node):
            types[node.name] = ast.unparse(node.args.args[1].annotation)
    return types


def member_entries(class_node: ast.ClassDef) -> list[Entry]:
    name = class_node.name
    settable = setter_types(class_node)
    entries = []
    for node in class_node.body:
        if not isinstance(node, ast.FunctionDef) or "setter" in decorators(node):
            continue
        doc = ast.get_docstring(node)
        if node.name == "__new__":
            entries.append(Entry(f"{name}()", f"{name}({parameters(node)})", doc, 3))
        elif "property" in decorators(node):
            kind = ast.unparse(node.returns)
            if node.name in settable:
                access = (
                    "read and write" if settable[node.name] == kind else f"set from {settable[node.name]}"
                )
                signature = f"{name}.{node.name}: {kind}  # {access}"
            else:
                signature = f"{name}.{node.name}: {kind}  # read only"
            entries.append(Entry(f"{name}.{node.name}", signature, doc, 3))
        else:
            signature = f"{name}.{node.name}({parameters(node)}){returns(node)}"
            entries.append(Entry(f"{name}.{node.name}()", signature, doc, 3))
    return entries


def entries(tree: ast.Module) -> list[Entry]:
    """Every documented name of the stub, in stub order."""
    found = []
    for node in tree.body:
        if isinstance(node, ast.ClassDef):
            marks = decorators(node)
            prefix = "@type_check_only\n" if "type_check_only" in marks else ""
            prefix = ("@final\n" if "final" in marks else "") + prefix
            found.append(
                Entry(f"class {node.name}", f"{prefix}class {node.name}", ast.get_docstring(node), 2)
            )
            found.extend(member_entries(node))
        elif isinstance(node, ast.FunctionDef):
            signature = f"{node.name}({parameters(node)}){returns(node)}"
            found.append(Entry(f"{node.name}()", signature, ast.get_docstring(node), 2))
    return found


def markdown_text(doc: str) -> str:
    """A docstring as Markdown: outside code spans, * and _ are escaped so that they show as written."""
    return CODE_SPAN_OR_EMPHASIS.sub(lambda match: match.group(1) or "\\" + match.group(2), doc)


def anchor(heading: str) -> str:
    """The fragment that GitHub-style Markdown gives a heading."""
    return re.sub(r"[^a-z0-9 _-]", "", heading.lower()).replace(" ", "-")


def render(stub_text: str) -> str:
    tree = ast.parse(stub_text)
    listed = entries(tree)
    lines = [
        "# vondrel API reference",
        "",
        "<!-- Generated by tools/gen_api_docs.py from stubs/vondrel-stubs/__init__.pyi: edit the stubs, "
        "then run the tool. -->",
        "",
        markdown_text(inspect.cleandoc(ast.get_docstring(tree) or "")),
        "",
        "## Contents",
        "",
    ]
    for entry in listed:
        indent = "  " * (entry.level - 2)
        lines.append(f"{indent}- [`{entry.heading}`](#{anchor(entry.heading)})")
    for entry in listed:
        lines += ["", f"{'#' * entry.level} {entry.heading}", "", "```python", entry.signature, "```"]
        if entry.doc:
            lines += ["", markdown_text(entry.doc)]
    return "\n".join(lines) + "\n"


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="only compare; exit 1 when docs/api.md is stale")
    arguments = parser.parse_args(argv)
    page = render(STUB.read_text(encoding="utf-8"))
    if arguments.check:
        if not PAGE.is_file() or PAGE.read_text(encoding="utf-8") != page:
            print(f"{PAGE.relative_to(ROOT)} is stale: run python tools/gen_api_docs.py", file=sys.stderr)
            return 1
        print(f"{PAGE.relative_to(ROOT)} matches the stubs")
        return 0
    PAGE.parent.mkdir(exist_ok=True)
    PAGE.write_text(page, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
