"""Checks what an sdist and a wheel of vondrel carry, beyond what `twine check` looks at.

    python tools/dist_contents.py --root SOURCE_TREE SDIST WHEEL...

- every classifier in the metadata is a valid trove classifier (twine does not check them);
- the metadata declares the licence as an SPDX expression and names the licence file;
- the sdist holds LICENSE at its top and every wheel holds it under .dist-info/licenses/;
- each wheel holds the extension module and the stubs;
- in a git checkout, the sdist holds exactly the files git tracks: a tracked file left out would be missing
  for a user who builds from the sdist, and an untracked one would ship by accident.

Run with the packaging tools' interpreter (it imports trove_classifiers). Exits 1 with one line per fault.
"""

import argparse
import email.parser
import subprocess
import sys
import tarfile
import zipfile
from pathlib import Path, PurePosixPath

from trove_classifiers import classifiers as VALID_CLASSIFIERS

LICENSE_EXPRESSION = "MIT"
LICENSE_FILE = "LICENSE"


def parse_metadata(text):
    return email.parser.Parser().parsestr(text)


def metadata_faults(origin, metadata):
    faults = []
    for classifier in metadata.get_all("Classifier") or []:
        if classifier not in VALID_CLASSIFIERS:
            faults.append(f"{origin}: unknown classifier {classifier!r}")
    expression = metadata.get("License-Expression")
    if expression != LICENSE_EXPRESSION:
        faults.append(f"{origin}: License-Expression is {expression!r}, not {LICENSE_EXPRESSION!r}")
    if LICENSE_FILE not in (metadata.get_all("License-File") or []):
        faults.append(f"{origin}: License-File does not name {LICENSE_FILE}")
    return faults


def sdist_members(sdist):
    """{path inside the sdist's top folder: TarInfo} and the top folder's name."""
    with tarfile.open(sdist) as archive:
        infos = [info for info in archive.getmembers() if info.isfile()]
    tops = {PurePosixPath(info.name).parts[0] for info in infos}
    if len(tops) != 1:
        raise SystemExit(f"{sdist}: expected one top folder, found {sorted(tops)}")
    (top,) = tops
    return {str(PurePosixPath(*PurePosixPath(info.name).parts[1:])): info for info in infos}, top


def check_sdist(sdist, root):
    faults = []
    members, top = sdist_members(sdist)
    with tarfile.open(sdist) as archive:
        metadata = parse_metadata(archive.extractfile(f"{top}/PKG-INFO").read().decode())
    faults += metadata_faults(sdist.name, metadata)
    if LICENSE_FILE not in members:
        faults.append(f"{sdist.name}: no {LICENSE_FILE} at its top")
    tracked = git_tracked_files(root)
    if tracked is None:
        print(f"{root} is not a git checkout: the sdist's file list is not compared with git's")
    else:
        shipped = set(members) - {"PKG-INFO"}
        faults += [f"{sdist.name}: lacks the tracked file {path}" for path in sorted(tracked - shipped)]
        faults += [f"{sdist.name}: holds {path}, untracked by git" for path in sorted(shipped - tracked)]
    return faults


def check_wheel(wheel):
    faults = []
    with zipfile.ZipFile(wheel) as archive:
        names = set(archive.namelist())
        metadata_files = [n for n in names if n.endswith(".dist-info/METADATA")]
        if len(metadata_files) != 1:
            return [f"{wheel.name}: {len(metadata_files)} .dist-info/METADATA files, not one"]
        dist_info = PurePosixPath(metadata_files[0]).parts[0]
        faults += metadata_faults(wheel.name, parse_metadata(archive.read(f"{dist_info}/METADATA").decode()))
    if f"{dist_info}/licenses/{LICENSE_FILE}" not in names:
        faults.append(f"{wheel.name}: no {dist_info}/licenses/{LICENSE_FILE}")
    if not any(n.startswith("vondrel.") and n.endswith(".so") for n in names):
        faults.append(f"{wheel.name}: no extension module vondrel.*.so at its top")
    if "vondrel-stubs/__init__.pyi" not in names:
        faults.append(f"{wheel.name}: no vondrel-stubs/__init__.pyi")
    return faults


def git_tracked_files(root):
    try:
        listing = subprocess.run(
            ["git", "-C", str(root), "ls-files", "-z"], capture_output=True, check=True, text=True
        ).stdout
    except (OSError, subprocess.CalledProcessError):
        return None
    # A file deleted in the working tree but not yet in git's index is not built into the sdist either.
    return {path for path in listing.split("\0") if path and (root / path).is_file()}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", type=Path, required=True, help="the source tree the sdist was built from")
    parser.add_argument("sdist", type=Path)
    parser.add_argument("wheels", type=Path, nargs="+")
    args = parser.parse_args()
    faults = check_sdist(args.sdist, args.root.resolve())
    for wheel in args.wheels:
        faults += check_wheel(wheel)
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"contents and metadata of {args.sdist.name} and {len(args.wheels)} wheel(s): fine")
    return 0


if __name__ == "__main__":
    sys.exit(main())
