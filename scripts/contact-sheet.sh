#!/usr/bin/env bash
# contact-sheet.sh [build dir] [output.png]: one picture of every effect thumbnail with its
# name, a row per category, to see the shipped library at a glance. Builds the content first.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
output=${2:-$build/effect-library.png}
cmake --build "$build" --target vidorra_effect_library vidorra-content-generator
"$build/content/vidorra-content-generator" sheet "$build/bin" "$output"
echo "$output"
