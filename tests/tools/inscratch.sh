#!/usr/bin/env bash
# Runs a program in a scratch folder of its own under $TMPDIR and ends with its status, so that
# what it writes into its working directory (the soak's ucisoak-failure.txt) never lands in the
# build tree. The folder is removed at the end, unless CORVANTIS_KEEP_SCRATCH is set.
set -uo pipefail
[ $# -gt 0 ] || { echo "usage: inscratch.sh PROGRAM [ARGUMENTS...]" >&2; exit 2; }
folder=$(mktemp -d -t corvantis-scratch-XXXXXX) || exit 1
keep=0
[ -n "${CORVANTIS_KEEP_SCRATCH:-}" ] && [ "$CORVANTIS_KEEP_SCRATCH" != 0 ] && keep=1
if [ "$keep" = 1 ]; then
    echo "scratch directory kept in $folder" >&2
else
    trap 'rm -rf "$folder"' EXIT
fi
cd "$folder" || exit 1
"$@"
status=$?
if [ "$status" -ne 0 ] && [ -n "$(ls -A)" ] && [ "$keep" = 0 ]; then
    echo "inscratch.sh: the run left $(ls -A | tr '\n' ' ')in its folder; CORVANTIS_KEEP_SCRATCH=1 keeps it" >&2
fi
exit "$status"
