#!/usr/bin/env bash
# The folders are layers: a file may include headers of its own folder and of the folders below
# it, never of one above. Tests and tools follow the folder they test (tests/board like board/);
# tests/protocol, tests/tools and tools/ may use everything. Prints each include that goes up.
set -u
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top" || exit 2

# Layer ranks; tablebase stands beside search (it needs only base and board), games beside
# protocol (it needs the search's legal root moves and is used by the command-line modes).
rank() {
  case "$1" in
    base) echo 0 ;;
    board) echo 1 ;;
    evaluation) echo 2 ;;
    tablebase) echo 3 ;;
    search) echo 4 ;;
    games) echo 5 ;;
    protocol | tools) echo 6 ;;
    *) echo -1 ;;
  esac
}

bad=0
while IFS= read -r file; do
  folder=${file%%/*}
  [ "$folder" = tests ] && { folder=${file#tests/}; folder=${folder%%/*}; }
  own=$(rank "$folder")
  [ "$own" -ge 0 ] || continue
  while IFS= read -r included; do
    target=${included#tests/}
    target=${target%%/*}
    other=$(rank "$target")
    [ "$other" -ge 0 ] || continue
    # tablebase and search are separate columns: the tablebase never includes the search.
    if [ "$other" -gt "$own" ] || { [ "$folder" = tablebase ] && [ "$target" = evaluation ]; }; then
      echo "$file includes $included"
      bad=1
    fi
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(find base board evaluation tablebase search games protocol tests tools \
  \( -name '*.cpp' -o -name '*.h' \) -print 2>/dev/null | sort)
[ "$bad" -eq 0 ] && echo "includes follow the layers"
exit $bad
