#!/usr/bin/env bash
# Compiles every source of the text encodings, the machine, its door
# (platform) and the viewer with Debian's emscripten (em++ -std=c++20 -Wall
# -Wextra -Werror -c) into build-emscripten/, so that the core stays portable C++ that builds for the
# web. Installs emscripten when it is missing. Exits non-zero on any error
# or warning. Nothing is linked or run.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/lib/packages.sh
source scripts/lib/packages.sh
out=${PIXVU_EMSCRIPTEN_BUILD:-build-emscripten}
start=$SECONDS

# Any em++ on the PATH will do (an emsdk one too); Debian's only where there is none.
command -v em++ >/dev/null || install_missing_packages emscripten

mapfile -d '' sources < <(find src/text src/machine src/platform src/viewer -name '*.cpp' -print0 | sort -z)
[ ${#sources[@]} -gt 0 ] || { echo "check-emscripten: no sources" >&2; exit 1; }
rm -rf "$out"
mkdir -p "$out/generated/text"
# The CP932 tables the text encodings include, as the build writes them.
python3 tools/make_cp932_table.py "$out/generated/text/cp932_table.inc"
flags=(-std=c++20 -Wall -Wextra -Werror -O1 -Isrc "-I$out/generated")

# One compile on its own first, within a bound: a first run that must set
# up emscripten's cache does it here, not in several compiles at once.
# (Debian's package ships the system headers; compiling alone builds no
# library into the cache.)
printf 'int main() { return 0; }\n' > "$out/first.cpp"
timeout 600 em++ "${flags[@]}" -c "$out/first.cpp" -o "$out/first.o"

jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4
export out
export PIXVU_EM_FLAGS="${flags[*]}"   # no spaces in any of them
status=0
printf '%s\0' "${sources[@]}" | xargs -0 -n 1 -P "$jobs" bash -c '
  object="$out/$(printf "%s" "$1" | tr / _).o"
  # shellcheck disable=SC2086
  timeout 300 em++ $PIXVU_EM_FLAGS -c "$1" -o "$object" || { echo "check-emscripten: $1 does not compile" >&2; exit 255; }
' _ || status=$?
if [ "$status" -ne 0 ]; then
  echo "check-emscripten: failed" >&2
  exit 1
fi
echo "check-emscripten: ${#sources[@]} sources compiled in $((SECONDS - start)) s" >&2
