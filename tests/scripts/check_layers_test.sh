#!/usr/bin/env bash
# scripts/check-layers.sh on a small tree of its own: a sound tree passes, and each kind of
# offence (an include upwards, a link upwards, Qt in an engine folder, a folder the table does
# not know) fails and is named.
set -euo pipefail
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

# A sound tree: frame below pipeline, each including and linking downwards.
make_tree() {
  rm -rf "$tree" && mkdir -p "$tree"/{frame,pipeline,app}
  git -C "$tree" init -q
  printf '#pragma once\n' >"$tree/frame/Image.h"
  printf '#include "frame/Image.h"\n' >"$tree/pipeline/Pass.cpp"
  printf '#include <QWidget>\n#include "pipeline/Pass.h"\n' >"$tree/app/Window.cpp"
  printf 'vidorra_add_library(vidorra_frame SOURCES Image.cpp PUBLIC opencv_core)\n' >"$tree/frame/CMakeLists.txt"
  printf 'vidorra_add_library(vidorra_pipeline\n  SOURCES Pass.cpp\n  PUBLIC vidorra_frame)\n' >"$tree/pipeline/CMakeLists.txt"
  printf 'vidorra_add_library(vidorra_app SOURCES Window.cpp PUBLIC vidorra_pipeline Qt6::Widgets)\n' >"$tree/app/CMakeLists.txt"
}

failed=0
# expect <case> <0|1> <text the output must hold>
expect() {
  local name=$1 status=$2 text=$3 output code=0
  output=$("$check" "$tree" 2>&1) || code=$?
  if [ "$status" = 0 ] && [ "$code" != 0 ] || [ "$status" = 1 ] && [ "$code" = 0 ] ||
     [[ $output != *"$text"* ]]; then
    echo "FAIL $name: exit $code, output:"; echo "$output"
    failed=1
  else
    echo "ok   $name"
  fi
}

make_tree
expect "sound tree" 0 "layering holds"

make_tree
printf '#include "pipeline/Pass.h"\n' >"$tree/frame/Image.cpp"
expect "include upwards" 1 'frame/Image.cpp:1: frame (layer 0) includes pipeline (layer 4)'

make_tree
printf 'vidorra_add_library(vidorra_frame\n  SOURCES Image.cpp\n  PUBLIC opencv_core  # the pass\n         vidorra_pipeline)\n' >"$tree/frame/CMakeLists.txt"
expect "link upwards" 1 'frame (layer 0) links pipeline (layer 4), which is not below it: vidorra_frame → vidorra_pipeline'

make_tree
printf 'target_link_libraries(vidorra_pipeline PRIVATE vidorra_app)\n' >>"$tree/pipeline/CMakeLists.txt"
expect "target_link_libraries upwards" 1 'pipeline (layer 4) links app (layer 9)'

make_tree
printf '#include <QImage>\n' >>"$tree/pipeline/Pass.cpp"
expect "Qt in an engine folder" 1 'engine folder pipeline includes Qt: <QImage>'

make_tree
printf 'target_link_libraries(vidorra_frame PUBLIC Qt6::Gui)\n' >>"$tree/frame/CMakeLists.txt"
expect "Qt linked by an engine folder" 1 'engine folder frame links Qt'

make_tree
mkdir "$tree/gadgets" && printf 'int x;\n' >"$tree/gadgets/Gadget.cpp"
expect "unknown folder" 1 'gadgets/: folder not in the layer table'

exit $failed
