#!/usr/bin/env bash
# Keeps the layers honest: fails, one line per offending include, when a file of an engine
# folder includes Qt, or when a folder includes a folder that is not below it.
#
# Layers, lowest first (a folder may include its own files and those of lower layers only):
#   0 diag
#   1 effects  capture  settings
#   2 paint
#   3 effects/manager
#   4 pipeline
#   5 recording
#   6 output                                      (Qt-free)
#   7 studio                                      (Qt-free: the program without its window)
#   7 skin                                        (Qt from here on)
#   8 pipeline/ui  capture/ui  browser  filelist
#   9 app
#  10 tools  content  fuzz
# Engine folders (no Qt): every folder of layers 0 to 5, output, studio, tools and fuzz.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

declare -A rank=(
  [diag]=0 [effects]=1 [capture]=1 [settings]=1 [paint]=2 [effects/manager]=3 [pipeline]=4
  [recording]=5 [output]=6 [studio]=7 [skin]=7 [pipeline/ui]=8 [capture/ui]=8 [browser]=8 [filelist]=8
  [app]=9 [tools]=10 [content]=10 [fuzz]=10
)
qt_free=(diag effects capture settings paint effects/manager pipeline recording output studio tools fuzz)

# The layer folder of a path: the longest folder of the table that holds it.
folder_of() {
  local path=$1 best=""
  for f in "${!rank[@]}"; do
    if [[ $path == "$f"/* && ${#f} -gt ${#best} ]]; then best=$f; fi
  done
  printf '%s' "$best"
}

failures=0
while IFS= read -r file; do
  own=$(folder_of "$file")
  [ -n "$own" ] || continue
  engine=0
  for f in "${qt_free[@]}"; do [ "$own" = "$f" ] && engine=1; done
  while IFS= read -r line; do
    number=${line%%:*}
    text=${line#*:}
    if [[ $text =~ \#[[:space:]]*include[[:space:]]*\<(Q[A-Za-z0-9_/.]*)\> ]]; then
      if ((engine)); then
        echo "$file:$number: engine folder $own includes Qt: <${BASH_REMATCH[1]}>"
        failures=$((failures + 1))
      fi
    elif [[ $text =~ \#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
      target=${BASH_REMATCH[1]}
      if [[ $target == tests/* ]]; then
        echo "$file:$number: $own includes test code: \"$target\""
        failures=$((failures + 1))
        continue
      fi
      theirs=$(folder_of "$target")
      [ -n "$theirs" ] || continue  # a file of the same folder named without its folder
      if [ "$theirs" != "$own" ] && ((rank[$theirs] >= rank[$own])); then
        echo "$file:$number: $own (layer ${rank[$own]}) includes $theirs (layer ${rank[$theirs]}), which is not below it: \"$target\""
        failures=$((failures + 1))
      fi
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$file" || true)
done < <(git ls-files -co --exclude-standard -- '*.h' '*.hpp' '*.cpp' '*.cc' | grep -v '^tests/\|^bench/')

if ((failures)); then
  echo "check-layers: $failures include(s) break the layering" >&2
  exit 1
fi
echo "check-layers: layering holds"
