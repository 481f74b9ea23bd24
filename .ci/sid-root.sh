# shellcheck shell=bash
# Sourced by .ci/run: a Debian sid root, made with debootstrap and cached outside the clone, that carries the
# CPythons only sid packages (3.14 and 3.15) with their headers, g++, CMake, Ninja and ccache. The clone is
# mounted into it for a run; tools/run-tests runs there as it does on the host. Needs debian_archive_uri,
# logged and ensure_cached (tools/python313-source.sh) and CACHE.

SID_PYTHONS=(3.14 3.15)
SID_ROOT="$CACHE/sid-root"
# The package set is the stamp of the root: a change here makes the root again.
sid_packages() {
    local packages=(g++ cmake ninja-build ca-certificates ccache) minor
    for minor in "${SID_PYTHONS[@]}"; do packages+=("python$minor-dev" "python$minor-venv"); done
    local IFS=,
    echo "${packages[*]}"
}

# make_sid_root PACKAGES: a minimal sid with the packages (comma-separated) in $SID_ROOT, about a minute.
make_sid_root() {
    echo "making a Debian sid root in $SID_ROOT with $1"
    mkdir -p "$CACHE/logs"
    rm -rf "$SID_ROOT"
    local uri
    uri="$(debian_archive_uri)" || return
    logged "$CACHE/logs/sid-root.log" debootstrap --variant=minbase --include="$1" sid "$SID_ROOT" \
        "$uri" || {
        echo "FAILED: debootstrap could not make the sid root from $uri (log: $CACHE/logs/sid-root.log)" >&2
        return 1
    }
    # The downloaded packages are not needed again: the root stays under 1 GB.
    rm -rf "$SID_ROOT"/var/cache/apt/archives/*.deb
}

ensure_sid_root() {
    local packages
    packages="$(sid_packages)"
    ensure_cached "$SID_ROOT" "$packages" make_sid_root "$packages"
}

SID_MOUNTS=()
# Unmounts what sid_mount mounted, the last first; set as an EXIT trap by .ci/run.
sid_unmount() {
    local i
    for ((i = ${#SID_MOUNTS[@]} - 1; i >= 0; i--)); do
        umount -R "${SID_MOUNTS[i]}" 2>/dev/null || umount -l "${SID_MOUNTS[i]}" || true
    done
    SID_MOUNTS=()
    # Called again by the EXIT trap after the suites' own call: the folder is forgotten once removed, and a
    # folder that cannot be removed is left behind rather than failing a run whose checks have passed.
    if [[ -n "${SID_SOURCE:-}" ]]; then
        rmdir "$SID_ROOT$SID_SOURCE" 2>/dev/null || echo "note: $SID_ROOT$SID_SOURCE is left behind"
        SID_SOURCE=""
    fi
    return 0
}

# Mounts /proc, /dev and the clone (at SID_SOURCE, a folder of its own per run) into the root. The machine's
# CA bundle goes in too, since pip inside must trust what the host's pip trusts.
sid_mount() {
    SID_SOURCE="/mnt/vondrel-$$"
    mkdir -p "$SID_ROOT$SID_SOURCE"
    # Called as a plain statement: `set -e` stops the run at a failed mount, and the trap undoes the others.
    mount -t proc proc "$SID_ROOT/proc"
    SID_MOUNTS+=("$SID_ROOT/proc")
    mount --rbind /dev "$SID_ROOT/dev"
    SID_MOUNTS+=("$SID_ROOT/dev")
    mount --make-rslave "$SID_ROOT/dev"
    mount --bind "$ROOT" "$SID_ROOT$SID_SOURCE"
    SID_MOUNTS+=("$SID_ROOT$SID_SOURCE")
    cp /etc/resolv.conf "$SID_ROOT/etc/resolv.conf"
    cp "${PIP_CERT:-/etc/ssl/certs/ca-certificates.crt}" "$SID_ROOT/etc/ssl/certs/host-ca-certificates.crt"
}

# sid_run COMMAND...: runs a command inside the root with a clean environment and the clone at $SID_SOURCE.
sid_run() {
    chroot "$SID_ROOT" /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin HOME=/root LANG=C.UTF-8 CI=true \
        PIP_CERT=/etc/ssl/certs/host-ca-certificates.crt PIP_DISABLE_PIP_VERSION_CHECK=1 \
        PYTHONDONTWRITEBYTECODE=1 "$@"
}
