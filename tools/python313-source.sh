# shellcheck shell=bash
# Shared by .ci/run, tools/refleaks and tools/tsan (sourced, not run): where Debian's python3.13 source
# package comes from, and the builds of CPython 3.13 from it into a cache folder. The archive address is
# read from this machine's own apt sources when it is needed; none is written into the repository.

# The URI of the machine's own main Debian archive: the first "deb" entry for this release's code name, in
# the one-line (.list) or the deb822 (.sources) form.
debian_archive_uri() {
    local codename file uri
    codename="$(. /etc/os-release && echo "$VERSION_CODENAME")"
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
        [[ -f "$file" ]] || continue
        if [[ "$file" == *.sources ]]; then
            uri="$(awk -v rel="$codename" '
                function flush() {
                    if (!found && (" " types " ") ~ / deb / && (" " suites " ") ~ (" " rel " ")) {
                        split(uris, u, " "); print u[1]; found = 1
                    }
                    types = uris = suites = ""
                }
                /^[[:space:]]*#/ { next }
                /^[[:space:]]*$/ { flush(); next }
                { key = tolower($1); value = $0; sub(/^[^:]*:[[:space:]]*/, "", value) }
                key == "types:" { types = value }
                key == "uris:" { uris = value }
                key == "suites:" { suites = value }
                END { flush() }' "$file")"
        else
            uri="$(sed -E -e 's/#.*//' -e 's/\[[^]]*\]//' "$file" |
                awk -v rel="$codename" '$1 == "deb" && $3 == rel { print $2; exit }')"
        fi
        if [[ -n "$uri" ]]; then
            echo "${uri%/}"
            return 0
        fi
    done
    echo "no Debian archive for '$codename' found in the apt sources" >&2
    return 1
}

# apt gives up on a stalled download after a minute and tries each file three times, so that a dead mirror
# fails a run with a message instead of holding it until CI's limit; it waits up to five minutes for
# another apt (another run on the same machine) to let go of its lock.
APT_NETWORK_OPTIONS=(-o Acquire::http::Timeout=60 -o Acquire::https::Timeout=60 -o Acquire::Retries=3
    -o DPkg::Lock::Timeout=300)

# fetch_python313_source CACHE: downloads the python3.13 source package of trixie, which carries it, into
# CACHE/src-python3.13 once, and sets PY313_TARBALL to its upstream tarball. Only a list of its own is read
# and refreshed, in the cache: the machine's own sources and indexes stay as they are, and a run that
# installs Debian packages at the same time does not wait for this one's lock.
fetch_python313_source() {
    local src_dir="$1/src-python3.13" uri
    PY313_TARBALL="$(ls "$src_dir"/python3.13_*.orig.tar.* 2>/dev/null | head -n 1 || true)"
    [[ -n "$PY313_TARBALL" ]] && return 0
    uri="$(debian_archive_uri)" || return
    rm -rf "$src_dir"
    mkdir -p "$src_dir/apt/lists/partial" "$src_dir/apt/cache/archives/partial"
    echo "deb-src $uri trixie main" >"$src_dir/apt/sources.list"
    local apt_options=("${APT_NETWORK_OPTIONS[@]}" -o Dir::Etc::sourcelist="$src_dir/apt/sources.list"
        -o Dir::Etc::sourceparts=- -o Dir::State::Lists="$src_dir/apt/lists" -o Dir::Cache="$src_dir/apt/cache")
    # apt warns that root downloads unsandboxed; nothing else of its output matters here.
    if ! { apt-get update -qq "${apt_options[@]}" &&
        (cd "$src_dir" && apt-get source --download-only -qq "${apt_options[@]}" python3.13 2>&1 |
            { grep -v unsandboxed || true; } && [[ "${PIPESTATUS[0]}" == 0 ]]); }; then
        echo "FAILED: the source package python3.13 could not be downloaded from $uri (trixie)" >&2
        rm -rf "$src_dir"
        return 1
    fi
    rm -rf "$src_dir/apt"
    PY313_TARBALL="$(ls "$src_dir"/python3.13_*.orig.tar.* | head -n 1)"
}

# python313_source_tree CACHE: the unpacked source of fetch_python313_source, made once and shared by every
# build (each builds in a folder of its own outside it); sets PY313_TREE. Builds that start together
# download it once: the others wait for the first.
python313_source_tree() {
    local cache="$1" lock status=0
    mkdir -p "$cache"
    exec {lock}>"$cache/src-python3.13.lock"
    flock "$lock"
    fetch_python313_source "$cache" &&
        PY313_TREE="$cache/src-python3.13/tree" &&
        ensure_cached "$PY313_TREE" "$(basename "$PY313_TARBALL")" unpack_python313_source "$PY313_TREE" ||
        status=$?
    exec {lock}>&-
    return $status
}
unpack_python313_source() {
    rm -rf "$1" && mkdir -p "$1" && tar -xf "$PY313_TARBALL" -C "$1" --strip-components=1
}

# Runs a command with its output in a log file, and shows the end of the log when it fails.
logged() {
    local log="$1"
    shift
    if ! "$@" >"$log" 2>&1; then
        tail -n 40 "$log"
        echo "failed: $* (whole log: $log)" >&2
        return 1
    fi
}

# Installs the Debian packages among "$@" that are not installed yet; apt's index is refreshed once a run.
apt_install() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
    done
    ((${#missing[@]})) || return 0
    if [[ "${VONDREL_APT_UPDATED:-0}" != 1 ]]; then
        apt-get update -qq "${APT_NETWORK_OPTIONS[@]}" || {
            echo "FAILED: apt-get update could not read the machine's Debian archive" >&2
            return 1
        }
        VONDREL_APT_UPDATED=1
    fi
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${APT_NETWORK_OPTIONS[@]}" \
        "${missing[@]}" >/dev/null || {
        echo "FAILED: apt-get could not install ${missing[*]}" >&2
        return 1
    }
    echo "installed: ${missing[*]}"
}

# What building CPython needs from Debian, for its optional modules as well.
PY313_BUILD_PACKAGES=(build-essential pkg-config xz-utils libssl-dev zlib1g-dev libbz2-dev liblzma-dev libffi-dev
    libsqlite3-dev libreadline-dev libncurses-dev uuid-dev)

# Extension modules that neither pip, pytest, hypothesis nor vondrel's tests and tools import, for the
# builds that serve only those (decimal and xml.etree fall back to their pure-Python modules). Leaving
# them out shortens a build on two cores by about a minute.
# shellcheck disable=SC2034  # the scripts that source this file use it
PY313_UNUSED_MODULES=(py_cv_module__tkinter=n/a py_cv_module__curses=n/a py_cv_module__curses_panel=n/a
    py_cv_module_readline=n/a py_cv_module__sqlite3=n/a py_cv_module__dbm=n/a py_cv_module__gdbm=n/a
    py_cv_module__decimal=n/a py_cv_module__elementtree=n/a py_cv_module__multibytecodec=n/a
    py_cv_module__codecs_cn=n/a py_cv_module__codecs_hk=n/a py_cv_module__codecs_iso2022=n/a
    py_cv_module__codecs_jp=n/a py_cv_module__codecs_kr=n/a py_cv_module__codecs_tw=n/a)

# Given to every build: no test modules, and no pip installed into the interpreter itself (a venv made
# from it still gets pip from the wheel that the library carries).
PY313_COMMON_CONFIGURE=(--disable-test-modules --without-ensurepip)

# byte_compile_313 PYTHON FOLDER...: compiles every module in the folders for the default optimisation level.
# Imports do not write what they compile where PYTHONDONTWRITEBYTECODE is set (it is on some machines, and
# in the sid root), so a library without its .pyc files compiles each module again in every process.
# PY313_BYTE_COMPILER, when set, is another CPython 3.13 to do it with (every 3.13 reads the files of every
# other), since an interpreter built with a sanitizer takes minutes.
byte_compile_313() {
    local python="${PY313_BYTE_COMPILER:-$1}"
    shift
    # The compiler may be a build with the GIL, which refuses to start with PYTHON_GIL=0.
    env -u PYTHON_GIL "$python" -m compileall -q -j0 -o 0 -x 'bad_coding|badsyntax' "$@" >/dev/null ||
        echo "note: some modules in $* were not byte-compiled; they are compiled when imported"
}

# build_python313 CACHE NAME [CONFIGURE-ARGUMENTS...]: configures, builds and installs CPython 3.13 from
# Debian's source package into CACHE/NAME, in a build folder of its own beside the shared source tree.
# PY313_OPT, when set, is the interpreter's OPT (its optimisation and debug-information flags); CFLAGS
# and LDFLAGS of the environment reach configure. PY313_IMPORTS names the modules the build must have.
build_python313() {
    local cache="$1" name="$2"
    local prefix="$cache/$name" work="$cache/build-$name" logs="$cache/logs/$name"
    shift 2
    printf '\n==== Building CPython 3.13 (%s%s) from Debian'"'"'s source package into %s\n' \
        "$name" "${*:+: $*}" "$prefix"
    apt_install "${PY313_BUILD_PACKAGES[@]}" && python313_source_tree "$cache" || return
    echo "source: $PY313_TARBALL"
    rm -rf "$prefix" "$work"
    mkdir -p "$work" "$logs"
    local opt=()
    [[ -n "${PY313_OPT:-}" ]] && opt=(OPT="$PY313_OPT")
    # The install step would compile every module of the library for three optimisation levels with the
    # new interpreter: half a minute for a plain build, ten minutes for one built with ThreadSanitizer.
    # An empty PYTHON_FOR_BUILD skips that; byte_compile_313 compiles them for the one level in use.
    (
        cd "$work" &&
            logged "$logs/configure.log" env "${opt[@]}" "$PY313_TREE/configure" --prefix="$prefix" \
                "${PY313_COMMON_CONFIGURE[@]}" "$@" &&
            logged "$logs/make.log" make -j"$(nproc 2>/dev/null || echo 2)" &&
            logged "$logs/install.log" make install PYTHON_FOR_BUILD=:
    ) || {
        echo "FAILED: the build of CPython 3.13 ($name) failed; its logs are in $logs" >&2
        return 1
    }
    # A free-threaded build installs python3.13t and python3.13 as well.
    local library=("$prefix"/lib/python3.13*)
    byte_compile_313 "$prefix/bin/python3.13" "${library[0]}"
    "$prefix/bin/python3.13" -c "import ${PY313_IMPORTS:-ssl, zlib, ctypes, sqlite3, lzma, bz2}" || {
        echo "FAILED: the new CPython 3.13 ($name) lacks a module the checks need" >&2
        return 1
    }
    rm -rf "$work"
}

# ensure_cached FOLDER STAMP COMMAND...: runs COMMAND, which makes FOLDER, unless a complete FOLDER made for
# the same STAMP (what the folder is built from, such as the configure arguments) is there. One run at a
# time makes it, should two runs share the cache.
ensure_cached() {
    local folder="$1" wanted="$2" stamp="$1/.complete" lock status=0
    shift 2
    mkdir -p "$(dirname "$folder")"
    exec {lock}>"$folder.lock"
    flock "$lock"
    if [[ -f "$stamp" && "$(cat "$stamp")" == "$wanted" ]]; then
        echo "reusing $folder"
    else
        "$@" && echo "$wanted" >"$stamp" || status=$?
    fi
    exec {lock}>&-
    return $status
}

# ensure_cached_python313 CACHE NAME [CONFIGURE-ARGUMENTS...]: builds CACHE/NAME unless a complete build with
# the same arguments is there. A free-threaded interpreter, for example, is `ensure_cached_python313 "$CACHE"
# python3.13t --disable-gil`.
ensure_cached_python313() {
    local cache="$1" name="$2"
    shift 2
    ensure_cached "$cache/$name" "OPT=${PY313_OPT:-default} ${PY313_COMMON_CONFIGURE[*]} $*" \
        build_python313 "$cache" "$name" "$@"
}
