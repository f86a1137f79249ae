#!/usr/bin/env bash
# Keeps the layers honest: fails, one line per offence, when
#   - a file of an engine folder includes Qt, or a library of one links Qt;
#   - a folder includes a folder that is not below it;
#   - a library or program links a library of a folder that is not below it
#     (target_link_libraries and vidorra_add_library's PUBLIC list);
#   - a top-level folder holds sources but is not in the table below (a new folder gets its
#     layer here before it builds).
#
# Layers, lowest first (a folder may include and link its own files and those of lower layers only):
#   0 diag  frame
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
# Outside the layers: tests/ and bench/ (they may use any layer), cmake/ and scripts/.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

declare -A rank=(
  [diag]=0 [frame]=0 [effects]=1 [capture]=1 [settings]=1 [paint]=2 [effects/manager]=3 [pipeline]=4
  [recording]=5 [output]=6 [studio]=7 [skin]=7 [pipeline/ui]=8 [capture/ui]=8 [browser]=8 [filelist]=8
  [app]=9 [tools]=10 [content]=10 [fuzz]=10
)
qt_free=(diag frame effects capture settings paint effects/manager pipeline recording output studio tools fuzz)
outside=(tests bench cmake scripts)

# The layer folder of a path, in REPLY: the longest folder of the table that holds it.
folder_of() {
  local path=$1 f
  REPLY=""
  for f in "${!rank[@]}"; do
    if [[ $path == "$f"/* && ${#f} -gt ${#REPLY} ]]; then REPLY=$f; fi
  done
}

is_engine() {
  local f
  for f in "${qt_free[@]}"; do [ "$1" = "$f" ] && return 0; done
  return 1
}

failures=0
fail() {
  echo "$1"
  failures=$((failures + 1))
}

# Every top-level folder with files is in the table or named as outside the layers.
while IFS= read -r top; do
  known=0
  [ -n "${rank[$top]+set}" ] && known=1
  for f in "${outside[@]}"; do [ "$top" = "$f" ] && known=1; done
  ((known)) || fail "$top/: folder not in the layer table of scripts/check-layers.sh"
done < <(git ls-files -co --exclude-standard | sed -n 's#^\([^./][^/]*\)/.*#\1#p' | sort -u)

# Includes.
while IFS= read -r file; do
  folder_of "$file"
  own=$REPLY
  [ -n "$own" ] || continue
  engine=0
  is_engine "$own" && engine=1
  while IFS= read -r line; do
    number=${line%%:*}
    text=${line#*:}
    if [[ $text =~ \#[[:space:]]*include[[:space:]]*\<(Q[A-Za-z0-9_/.]*)\> ]]; then
      ((engine)) && fail "$file:$number: engine folder $own includes Qt: <${BASH_REMATCH[1]}>"
    elif [[ $text =~ \#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
      target=${BASH_REMATCH[1]}
      if [[ $target == tests/* ]]; then
        fail "$file:$number: $own includes test code: \"$target\""
        continue
      fi
      folder_of "$target"
      theirs=$REPLY
      [ -n "$theirs" ] || continue  # a file of the same folder named without its folder
      if [ "$theirs" != "$own" ] && ((rank[$theirs] >= rank[$own])); then
        fail "$file:$number: $own (layer ${rank[$own]}) includes $theirs (layer ${rank[$theirs]}), which is not below it: \"$target\""
      fi
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$file" || true)
done < <(git ls-files -co --exclude-standard -- '*.h' '*.hpp' '*.cpp' '*.cc' | grep -v '^tests/\|^bench/')

# Links. The CMake files of the layer folders, each call on one line with comments dropped.
cmake_files=$(git ls-files -co --exclude-standard -- '*CMakeLists.txt' | grep -v '^tests/\|^bench/' || true)
calls() {
  sed 's/#.*//' "$1" | tr '\n' ' ' |
    grep -o '\(vidorra_add_library\|target_link_libraries\)([^)]*)' || true
}
# Which folder defines each library.
declare -A library_folder=()
for file in $cmake_files; do
  folder_of "$file"
  own=$REPLY
  [ -n "$own" ] || continue
  while IFS= read -r call; do
    [[ $call =~ ^vidorra_add_library\([[:space:]]*([A-Za-z0-9_]+) ]] && library_folder[${BASH_REMATCH[1]}]=$own
  done < <(calls "$file")
done
for file in $cmake_files; do
  folder_of "$file"
  own=$REPLY
  [ -n "$own" ] || continue
  while IFS= read -r call; do
    words=${call#*(}
    words=${words%)}
    read -r -a words <<<"$words"
    target=${words[0]}
    linking=0
    for word in "${words[@]:1}"; do
      case $word in
        PUBLIC | PRIVATE | INTERFACE) linking=1; continue ;;
        SOURCES | DEFINITIONS) linking=0; continue ;;
      esac
      [[ $call == target_link_libraries* ]] && linking=1
      ((linking)) || continue
      if [[ $word == Qt6::* ]] && is_engine "$own"; then
        fail "$file: engine folder $own links Qt: $target → $word"
      fi
      theirs=${library_folder[$word]:-}
      [ -n "$theirs" ] || continue  # not one of the program's libraries
      if [ "$theirs" != "$own" ] && ((rank[$theirs] >= rank[$own])); then
        fail "$file: $own (layer ${rank[$own]}) links $theirs (layer ${rank[$theirs]}), which is not below it: $target → $word"
      fi
    done
  done < <(calls "$file")
done

if ((failures)); then
  echo "check-layers: $failures offence(s) break the layering" >&2
  exit 1
fi
echo "check-layers: layering holds"
