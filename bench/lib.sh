# shellcheck shell=bash disable=SC2034,SC2154  # sourced by compare.sh, with its variables
# The helpers compare.sh's row files measure with; sourced by compare.sh,
# which sets pixvu, tools, measure, work, reps and jobs before the rows run.

say() { printf '%s\n' "$*" >&2; }

rows=()
# row TARGET MEASURED PEER RATIO LIMIT MET: one line of the table.
row() { rows+=("$(printf '%s\t%s\t%s\t%s\t%s\t%s' "$@")"); }
calc() { awk "BEGIN { printf \"%.10g\", $1 }"; }
met() { awk "BEGIN { print ($1) ? \"yes\" : \"NO\" }"; }
ms() { printf '%.1f ms' "$(calc "$1 * 1000")"; }
mb() { printf '%.2f MB' "$(calc "$1 / 1e6")"; }
ratio() { printf '%.3f' "$(calc "$1 / $2")"; }
bytes() { cat "$@" | wc -c; }
json_median() { grep -o '"median": *[0-9.e+-]*' "$1" | head -n 1 | sed 's/.*: *//'; }
field() { sed -n "s/.*\<$1=\([^ ]*\).*/\1/p"; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# alternate N A B [C...]: the measure_run arguments in the arrays named A, B
# ..., run in turn, one run each, N times, so that a load that comes and goes
# on the machine falls on all of them. Prints each one's last measure_run
# line with the medians of its wall and CPU times, in the order given.
alternate() {
    local n=$1 i name line
    shift
    local -A walls cpus lines
    for ((i = 0; i < n; i++)); do
        for name in "$@"; do
            local -n args=$name
            line=$("$measure" --runs 1 "${args[@]}")
            unset -n args
            walls[$name]+="$(field wall_s <<<"$line") "
            cpus[$name]+="$(field cpu_s <<<"$line") "
            lines[$name]=$line
        done
    done
    for name in "$@"; do
        # shellcheck disable=SC2086
        sed "s/wall_s=[^ ]*/wall_s=$(median ${walls[$name]})/; s/cpu_s=[^ ]*/cpu_s=$(median ${cpus[$name]})/" \
            <<<"${lines[$name]}"
    done
}

# The 100-file batch pixvu snapshots, as the batch rows run it.
batch_run() { echo "rm -rf $1 && exec $pixvu --display=none --snapshot=$1 /V $work/batch/*.BMP < /dev/null > /dev/null"; }

# need_display: an X display for the window rows, Xvfb's own when there is
# none; false when there is none to be had. stop_display ends that Xvfb.
xvfb_pid=
need_display() {
    [[ -n ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]] && return 0
    [[ -n $xvfb_pid ]] && return 0
    command -v Xvfb >/dev/null || return 1
    # Xvfb picks a free display itself and says which on descriptor 3.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/xvfb.display" >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do [[ -s $work/xvfb.display ]] && break; sleep 0.1; done
    [[ -s $work/xvfb.display ]] || return 1
    DISPLAY=":$(head -n 1 "$work/xvfb.display")"
    export DISPLAY
    unset WAYLAND_DISPLAY
}
stop_display() { if [[ -n $xvfb_pid ]]; then kill "$xvfb_pid" 2>/dev/null || true; fi; }
