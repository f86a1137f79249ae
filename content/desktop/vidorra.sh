#!/bin/sh
# Starts Vidorra from its run folder (effects, skin and face cascade live beside the program).
here=$(dirname "$(readlink -f "$0")")
exec "$here/../lib/vidorra/vidorra" "$@"
