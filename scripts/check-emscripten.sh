#!/usr/bin/env bash
# Builds the text encodings, the machine, its door (platform) and the viewer
# with emscripten, as the page's build does and into its folder (build-web/,
# or PIXVU_WEB_BUILD_DIR), warnings as errors: the core stays portable C++
# that builds for the web. The page's build (scripts/web.sh, scripts/test-web.sh)
# then compiles none of it again. Installs emscripten when it is missing.
# PIXVU_JOBS: build jobs (all processors).
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS
scripts/web.sh --build-only pixvu_text pixvu_machine pixvu_platform pixvu_viewer ||
  { echo "check-emscripten: failed" >&2; exit 1; }
echo "check-emscripten: the core compiled in $((SECONDS - start)) s" >&2
