# Sourced by tools/check-format and tools/format: the pinned formatters and linters and the files they
# read. The versions are pinned because each release formats a little differently.
#
# Environment:
#   VONDREL_LINT_VENV  venv that holds ruff (default: build/lint-venv in the source tree)
#   PYTHON             interpreter that makes that venv (default: python3)

CLANG_FORMAT_MAJOR=16
RUFF_VERSION=0.17.5

# Sets CLANG_FORMAT to a clang-format of the pinned major version; as root it installs Debian's package.
ensure_clang_format() {
    local candidate
    for candidate in "clang-format-$CLANG_FORMAT_MAJOR" clang-format; do
        if command -v "$candidate" >/dev/null 2>&1 &&
            "$candidate" --version | grep -q "version $CLANG_FORMAT_MAJOR\."; then
            CLANG_FORMAT="$(command -v "$candidate")"
            return 0
        fi
    done
    if [[ "$(id -u)" == 0 ]] && command -v apt-get >/dev/null 2>&1; then
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
            "clang-format-$CLANG_FORMAT_MAJOR" >/dev/null
        CLANG_FORMAT="$(command -v "clang-format-$CLANG_FORMAT_MAJOR")"
        return 0
    fi
    echo "clang-format $CLANG_FORMAT_MAJOR not found: install Debian's clang-format-$CLANG_FORMAT_MAJOR" >&2
    return 1
}

# Sets RUFF to the pinned ruff, installed into a venv of its own when it is not there yet.
ensure_ruff() {
    local venv="${VONDREL_LINT_VENV:-$ROOT/build/lint-venv}"
    RUFF="$venv/bin/ruff"
    if [[ -x "$RUFF" && "$("$RUFF" --version)" == "ruff $RUFF_VERSION" ]]; then
        return 0
    fi
    "${PYTHON:-python3}" -m venv "$venv"
    "$venv/bin/python" -m pip install --quiet --disable-pip-version-check "ruff==$RUFF_VERSION"
}

# The C++ files of the core, the module, the GoogleTest suite, the benchmarks and the fuzz target.
cpp_files() {
    git -C "$ROOT" ls-files -- 'src/*.cpp' 'src/*.hpp' 'tests/cpp/*.cpp' 'tests/cpp/*.hpp' \
        'bench/*.cpp' 'bench/*.hpp' 'fuzz/*.cpp' 'fuzz/*.hpp'
}
