#!/bin/sh
# Starts the Vidorra tool this launcher is named after from the run folder.
here=$(dirname "$(readlink -f "$0")")
exec "$here/../lib/vidorra/$(basename "$0")" "$@"
