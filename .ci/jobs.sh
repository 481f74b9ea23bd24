# shellcheck shell=bash
# Sourced by .ci/run: a scheduler that runs the CI's jobs side by side, as many at a time as it is given
# slots, each as soon as the jobs it needs have passed. Every job runs as a process of its own
# (`bash .ci/run job ID`) under a time limit, with its output in a log of its own; a log is shown whole
# when its job ends, and the table of all jobs at the end of the run.
#
# A job is declared with
#   add_job ID WEIGHT LIMIT NEEDS TITLE
# ID names the function job_ID that does the work; WEIGHT is 1 for a job that keeps a core busy and 0 for
# one that mostly waits on the network; LIMIT is its time limit in seconds; NEEDS is a space-separated
# list of the IDs it waits for. Earlier declarations start first when several jobs are ready.

JOB_IDS=()
declare -A JOB_WEIGHT=() JOB_LIMIT=() JOB_NEEDS=() JOB_TITLE=() JOB_STATE=() JOB_START=() JOB_END=()
declare -A JOB_NOTE=()

add_job() {
    local id="$1"
    JOB_IDS+=("$id")
    JOB_WEIGHT[$id]="$2"
    JOB_LIMIT[$id]="$3"
    JOB_NEEDS[$id]="$4"
    JOB_TITLE[$id]="$5"
    JOB_STATE[$id]=pending
}

# A job's log, its exit status and the CPU seconds it used.
job_log() { echo "$JOB_DIR/$1.log"; }
job_status_file() { echo "$JOB_DIR/$1.status"; }

# run_job ID: the body of a job's process. `set -e` stays in force inside the job's function, so a failing
# command ends the job; the CPU time that its shell and the processes it waited for used goes to a file
# beside its log, for the table.
run_job() {
    local id="$1"
    trap 'times >"$JOB_DIR/'"$id"'.cpu"' EXIT
    "job_$id"
}

start_job() {
    local id="$1"
    JOB_STATE[$id]=running
    JOB_START[$id]=$SECONDS
    printf '[%5ds] start  %s\n' "$((SECONDS - RUN_START))" "${JOB_TITLE[$id]}"
    (
        status=0
        timeout --kill-after=30 "${JOB_LIMIT[$id]}" bash "$CI_SCRIPT" job "$id" >"$(job_log "$id")" 2>&1 ||
            status=$?
        echo "$status" >"$(job_status_file "$id")"
    ) &
}

# The CPU seconds in the output of bash's `times` ("0m1.5s 0m0.2s" for the shell, then for its children),
# user and system added.
cpu_seconds() {
    local file="$JOB_DIR/$1.cpu"
    if [[ ! -f "$file" ]]; then
        echo "-"
        return
    fi
    awk '{ for (i = 1; i <= NF; i++) { split($i, part, "m"); sub("s", "", part[2]); total += part[1] * 60 + part[2] } }
        END { printf "%d", total }' "$file"
}

finish_job() {
    local id="$1" status
    status="$(cat "$(job_status_file "$id")")"
    JOB_END[$id]=$SECONDS
    local took=$((JOB_END[$id] - JOB_START[$id]))
    printf '\n######## %s (from %ds to %ds)\n' "${JOB_TITLE[$id]}" "$((JOB_START[$id] - RUN_START))" \
        "$((JOB_END[$id] - RUN_START))"
    cat "$(job_log "$id")"
    if [[ "$status" == 0 ]]; then
        JOB_STATE[$id]=passed
    elif [[ "$status" == 124 || "$status" == 137 ]]; then
        JOB_STATE[$id]=failed
        JOB_NOTE[$id]="timed out after ${JOB_LIMIT[$id]} s"
    else
        JOB_STATE[$id]=failed
        JOB_NOTE[$id]="exit status $status"
    fi
    printf '==> %s: %s (%d s)\n' "${JOB_TITLE[$id]}" "${JOB_STATE[$id]^^}${JOB_NOTE[$id]:+, ${JOB_NOTE[$id]}}" "$took"
    [[ "${JOB_STATE[$id]}" == passed ]] && job_passed_hook "$id"
    return 0
}

# A job waits while what it needs runs; it is not run at all once one of them has failed.
job_ready() {
    local id="$1" need
    for need in ${JOB_NEEDS[$id]}; do
        case "${JOB_STATE[$need]}" in
        passed) ;;
        failed | "not run")
            JOB_STATE[$id]="not run"
            JOB_NOTE[$id]="needs ${JOB_TITLE[$need]}, which did not pass"
            printf '\n==> %s: NOT RUN: %s\n' "${JOB_TITLE[$id]}" "${JOB_NOTE[$id]}"
            return 1
            ;;
        *) return 1 ;;
        esac
    done
}

run_all_jobs() {
    local slots="$1" id busy running
    mkdir -p "$JOB_DIR"
    rm -f "$JOB_DIR"/*.status "$JOB_DIR"/*.cpu
    while :; do
        busy=0
        running=0
        for id in "${JOB_IDS[@]}"; do
            if [[ "${JOB_STATE[$id]}" == running ]]; then
                busy=$((busy + JOB_WEIGHT[$id]))
                running=$((running + 1))
            fi
        done
        for id in "${JOB_IDS[@]}"; do
            [[ "${JOB_STATE[$id]}" == pending ]] || continue
            job_ready "$id" || continue
            if ((busy + JOB_WEIGHT[$id] <= slots)); then
                start_job "$id"
                busy=$((busy + JOB_WEIGHT[$id]))
                running=$((running + 1))
            fi
        done
        ((running)) || break
        wait -n || true
        for id in "${JOB_IDS[@]}"; do
            if [[ "${JOB_STATE[$id]}" == running && -f "$(job_status_file "$id")" ]]; then
                finish_job "$id"
            fi
        done
    done
    wait
}

# The table of every job, in the order they started (those that never started last), and whether the run
# passed.
job_table() {
    local id failed=()
    printf '\n######## Done in %ds with %s jobs at a time\n' "$((SECONDS - RUN_START))" "$1"
    printf '%7s %7s %7s %7s  %-8s %s\n' start end seconds cpu result job
    for id in "${JOB_IDS[@]}"; do
        [[ -n "${JOB_START[$id]:-}" ]] || continue
        printf '%7d %7d %7d %7s  %-8s %s\n' "$((JOB_START[$id] - RUN_START))" "$((JOB_END[$id] - RUN_START))" \
            "$((JOB_END[$id] - JOB_START[$id]))" "$(cpu_seconds "$id")" "${JOB_STATE[$id]}" "${JOB_TITLE[$id]}"
    done | sort -n -k1,1 -s
    for id in "${JOB_IDS[@]}"; do
        if [[ -z "${JOB_START[$id]:-}" ]]; then
            printf '%7s %7s %7s %7s  %-8s %s\n' - - - - "${JOB_STATE[$id]}" "${JOB_TITLE[$id]}"
        fi
        [[ "${JOB_STATE[$id]}" == passed ]] || failed+=("${JOB_TITLE[$id]}${JOB_NOTE[$id]:+ (${JOB_NOTE[$id]})}")
    done
    if ((${#failed[@]})); then
        printf 'FAILED: %s\n' "${failed[@]}"
        return 1
    fi
    echo "all checks passed"
}
