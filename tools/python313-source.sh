# Shared by .ci/run, tools/refleaks and tools/tsan (sourced, not run): where Debian's python3.13 source
# package comes from, and the build of CPython 3.13 from it into a cache folder. The archive address is read
# from this machine's own apt sources when it is needed; none is written into the repository.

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

# fetch_python313_source CACHE: downloads the python3.13 source package of trixie, which carries it, into
# CACHE/src-python3.13 once, and sets PY313_TARBALL to its upstream tarball.
fetch_python313_source() {
    local src_dir="$1/src-python3.13" list uri
    PY313_TARBALL="$(ls "$src_dir"/python3.13_*.orig.tar.* 2>/dev/null | head -n 1 || true)"
    [[ -n "$PY313_TARBALL" ]] && return 0
    uri="$(debian_archive_uri)"
    list="$(mktemp)"
    echo "deb-src $uri trixie main" >"$list"
    # Only this one list is read and refreshed; the machine's own sources and indexes stay as they are.
    local apt_options=(-o Dir::Etc::sourcelist="$list" -o Dir::Etc::sourceparts=- -o APT::Get::List-Cleanup=0)
    apt-get update -qq "${apt_options[@]}"
    rm -rf "$src_dir"
    mkdir -p "$src_dir"
    # apt warns that root downloads unsandboxed; nothing else of its output matters here.
    (cd "$src_dir" && apt-get source --download-only -qq "${apt_options[@]}" python3.13 2>&1 |
        { grep -v unsandboxed || true; })
    rm -f "$list"
    PY313_TARBALL="$(ls "$src_dir"/python3.13_*.orig.tar.* | head -n 1)"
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
        apt-get update -qq
        VONDREL_APT_UPDATED=1
    fi
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    echo "installed: ${missing[*]}"
}

# build_python313 CACHE NAME [CONFIGURE-ARGUMENTS...]: configures, builds and installs CPython 3.13 from
# Debian's source package into CACHE/NAME. CFLAGS and LDFLAGS of the environment reach configure.
build_python313() {
    local cache="$1" name="$2"
    local prefix="$cache/$name" work="$cache/build-$name" logs="$cache/logs/$name"
    shift 2
    printf '\n==== Building CPython 3.13 (%s%s) from Debian'"'"'s source package into %s\n' \
        "$name" "${*:+: $*}" "$prefix"
    apt_install build-essential pkg-config xz-utils libssl-dev zlib1g-dev libbz2-dev liblzma-dev libffi-dev \
        libsqlite3-dev libreadline-dev libncurses-dev uuid-dev
    fetch_python313_source "$cache"
    echo "source: $PY313_TARBALL"
    rm -rf "$prefix" "$work"
    mkdir -p "$work" "$logs"
    tar -xf "$PY313_TARBALL" -C "$work" --strip-components=1
    (
        cd "$work"
        logged "$logs/configure.log" ./configure --prefix="$prefix" --disable-test-modules \
            --with-ensurepip=install "$@"
        logged "$logs/make.log" make -j"$(nproc 2>/dev/null || echo 2)"
        logged "$logs/install.log" make install
    )
    "$prefix/bin/python3.13" -c 'import ssl, zlib, ctypes, sqlite3, lzma, bz2'
    rm -rf "$work"
}

# ensure_cached FOLDER STAMP COMMAND...: runs COMMAND, which makes FOLDER, unless a complete FOLDER made for
# the same STAMP (what the folder is built from, such as the configure arguments) is there. One run at a
# time makes it, should two runs share the cache.
ensure_cached() {
    local folder="$1" wanted="$2" stamp="$1/.complete"
    shift 2
    mkdir -p "$(dirname "$folder")"
    exec 9>"$folder.lock"
    flock 9
    if [[ -f "$stamp" && "$(cat "$stamp")" == "$wanted" ]]; then
        echo "reusing $folder"
    else
        "$@"
        echo "$wanted" >"$stamp"
    fi
    exec 9>&-
}

# ensure_cached_python313 CACHE NAME [CONFIGURE-ARGUMENTS...]: builds CACHE/NAME unless a complete build with
# the same arguments is there. A free-threaded interpreter, for example, is `ensure_cached_python313 "$CACHE"
# python3.13t --disable-gil`.
ensure_cached_python313() {
    local cache="$1" name="$2"
    shift 2
    ensure_cached "$cache/$name" "$*" build_python313 "$cache" "$name" "$@"
}
