# shellcheck shell=bash disable=SC2034,SC2154  # sourced by compare.sh, with its variables
# 8. Drives and names. Names at scale (bench/names_bench, in process, the DOS
# services alone): a wildcard and the same names as a list over folders of
# names with no CP932 form (each a ~N alias) against ASCII names, and 1,000
# missing names in a folder of 100,000. A picture from a ZIP and an LZH on a
# drive against its host file (bench/drive_read_bench, in turn in each
# iteration). Mounting a 100 MB LZH against `lha l` and `bsdtar -tf`.
say "8: drives and names (Google Benchmark, $reps repetitions; lha, bsdtar)"
"$tools/names_bench" --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
    --benchmark_enable_random_interleaving=true --benchmark_format=csv 2>/dev/null >"$work/names.csv"
names_ms() { awk -F, -v n="\"$1_median\"" '$1 == n { print $3 }' "$work/names.csv"; }
for form in wildcard list; do
    for count in 1000 10000 30000; do
        u=$(names_ms "$form/unicode:1/names:$count"); a=$(names_ms "$form/unicode:0/names:$count")
        r=$(calc "$u / $a")
        if ((count == 10000)); then limit="≤ 1.3"; ok=$(met "$r <= 1.3"); else limit="-"; ok="-"; fi
        row "8 $form, $count names with no CP932 form, vs ASCII names" "$(printf '%.1f ms' "$u")" \
            "$(printf '%.1f ms' "$a")" "$(printf %.2f "$r")" "$limit" "$ok"
    done
done
a=$(names_ms "wildcard/unicode:0/names:100000")
row "8 wildcard, 100,000 ASCII names" "$(printf '%.1f ms' "$a")" "-" "-" "-" "-"
m=$(names_ms "missing/names:100000")
row "8 1,000 missing names in a folder of 100,000" "$(printf '%.1f ms' "$m")" "-" "-" "≤ 1000 ms" \
    "$(met "$m <= 1000")"

if command -v lha >/dev/null && command -v bsdtar >/dev/null; then
    "$tools/drive_read_bench" --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
        --benchmark_format=json 2>/dev/null >"$work/drive.json"
    for kind in zip storedZip lzh; do
        read -r drive host r < <(python3 -c '
import json, sys
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b["name"] == sys.argv[2] + "/depth:8_median":
        print(b["drive_us"], b["host_us"], b["ratio"])' "$work/drive.json" "$kind")
        row "8 an 8-bit picture loaded from a $kind on a drive, vs its host file" "$(printf '%.0f µs' "$drive")" \
            "$(printf '%.0f µs' "$host")" "$(printf %.2f "$r")" "≤ 1.2" "$(met "$r <= 1.2")"
    done
    # 100 members of 1 MB that do not compress: an LZH of 100 MB.
    mkdir -p "$work/lzh"
    for i in $(seq 100); do head -c 1000000 /dev/urandom >"$work/lzh/R$i.BMP"; done
    (cd "$work/lzh" && LC_ALL=C.UTF-8 lha aq "$work/big.lzh" ./*.BMP >/dev/null 2>&1)
    mount_run=(-- sh -c "exec $pixvu --drive=B:$work/big.lzh --list > /dev/null")
    lha_run=(-- sh -c "exec lha l $work/big.lzh > /dev/null")
    tar_run=(-- sh -c "exec bsdtar -tf $work/big.lzh > /dev/null")
    { read -r p; read -r l; read -r t; } < <(alternate 9 mount_run lha_run tar_run)
    pw=$(field wall_s <<<"$p"); lw=$(field wall_s <<<"$l"); tw=$(field wall_s <<<"$t")
    row "8 mounting a 100 MB LZH (--list), vs lha l" "$(ms "$pw")" "$(ms "$lw")" "$(ratio "$pw" "$lw")" "≤ 1" \
        "$(met "$pw <= $lw")"
    row "8 the same, vs bsdtar -tf" "$(ms "$pw")" "$(ms "$tw")" "$(ratio "$pw" "$tw")" "-" "-"
else
    row "8 pictures from archives, mounting an LZH" "n/a (no lha or bsdtar)" "-" "-" "-" "n/a"
fi
