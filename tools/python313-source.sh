# Shared by .ci/run and tools/refleaks (sourced, not run): where Debian's python3.13 source package comes
# from. The archive address is read from this machine's own apt sources when it is needed; none is written
# into the repository.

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
