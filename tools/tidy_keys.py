"""Keys of a clang-tidy run, one per file: what its findings depend on, hashed.

    python tools/tidy_keys.py ROOT DATABASE TIDY_VERSION ARGS... -- FILE...

Prints "KEY FILE" for each file. A file's key covers the clang-tidy version and arguments, .clang-tidy,
the file's compile command (from the database; paths below ROOT made relative, so that another clone of
the same tree gets the same keys), the file itself and every header of the tree, since clang-tidy reads
the project's headers that a file includes. tools/clang-tidy skips a file whose key passed before.
"""

import hashlib
import json
import sys
from pathlib import Path


def tree_headers(root: Path) -> bytes:
    digest = hashlib.sha256()
    for header in sorted(root.glob("**/*.hpp")):
        if "build" in header.relative_to(root).parts[0]:
            continue
        digest.update(str(header.relative_to(root)).encode() + b"\0" + header.read_bytes())
    return digest.digest()


def main() -> None:
    root, database, version = Path(sys.argv[1]).resolve(), Path(sys.argv[2]), sys.argv[3]
    separator = sys.argv.index("--")
    arguments, files = sys.argv[4:separator], sys.argv[separator + 1 :]
    commands = {}
    for entry in json.loads(database.read_text()):
        command = entry.get("command") or " ".join(entry["arguments"])
        commands[str(Path(entry["directory"], entry["file"]).resolve())] = command
    common = hashlib.sha256()
    for part in (version, *arguments, (root / ".clang-tidy").read_text()):
        common.update(part.replace(str(root), "").encode() + b"\0")
    common.update(tree_headers(root))
    for name in files:
        path = Path(name).resolve()
        digest = common.copy()
        digest.update(commands.get(str(path), "no command").replace(str(root), "").encode() + b"\0")
        digest.update(str(path.relative_to(root)).encode() + b"\0" + path.read_bytes())
        print(digest.hexdigest(), name)


if __name__ == "__main__":
    main()
