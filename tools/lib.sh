# shellcheck shell=bash
# Sourced by the scripts of tools/ and by .ci/run (not run): where pyenv keeps its interpreters, and the
# configuring of a CMake build folder.

LIB_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# pyenv_pythons: the interpreter of every CPython release pyenv has (3.X.Y, or 3.X.Yt for a free-threaded
# build, whose interpreter is python3.Xt), one path a line, oldest first; nothing without pyenv. pyenv is
# looked for on PATH and in its default home, where a shell that never ran its setup still has it.
pyenv_pythons() {
    local pyenv_cmd root version python
    pyenv_cmd="$(command -v pyenv || true)"
    [[ -z "$pyenv_cmd" && -x "$HOME/.pyenv/bin/pyenv" ]] && pyenv_cmd="$HOME/.pyenv/bin/pyenv"
    [[ -n "$pyenv_cmd" ]] || return 0
    root="$("$pyenv_cmd" root)"
    while read -r version; do
        # 3.13.0t: the minor version 3.13 and the suffix t
        python="$root/versions/$version/bin/python$(cut -d. -f1,2 <<<"$version")${version##*[0-9]}"
        if [[ -x "$python" ]]; then echo "$python"; fi
    done < <("$pyenv_cmd" versions --bare | grep -E '^3\.[0-9]+\.[0-9]+t?$' | sort -V)
}

# pyenv_python MINOR: the interpreter of pyenv's newest CPython MINOR.Z with the GIL (MINOR is 3.12, say),
# or nothing.
pyenv_python() {
    pyenv_pythons | grep -E "/versions/${1//./\\.}\.[0-9]+/bin/" | tail -n 1 || true
}

# cmake_configure BUILD_DIR CMAKE_ARGUMENTS...: configures the source tree into BUILD_DIR with Ninja where it
# is installed, else with Unix Makefiles. A folder that the other generator configured is emptied first:
# CMake cannot reuse it.
cmake_configure() {
    local build_dir="$1" generator="Unix Makefiles"
    shift
    if command -v ninja >/dev/null 2>&1; then generator=Ninja; fi
    if [[ -f "$build_dir/CMakeCache.txt" ]] &&
        ! grep -qx "CMAKE_GENERATOR:INTERNAL=$generator" "$build_dir/CMakeCache.txt"; then
        rm -rf "$build_dir"
    fi
    cmake -S "$LIB_ROOT" -B "$build_dir" -G "$generator" "$@"
}
