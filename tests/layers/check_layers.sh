#!/usr/bin/env bash
# Keeps the layers honest: a lower layer never includes a higher one, and only desktop/shell/gtk
# sees GTK or WebKitGTK. The start-up (run.cpp, main.cpp) is the one place that wires every
# layer together, so it is exempt.
set -u
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$root/desktop" || exit 2
status=0
toolkit='#include *<(gtk/|gdk/|webkit2?/|glib|gio/|libsoup/|jsc/)'

check() {  # <folder> <forbidden include regex> <what>
  local hits
  hits=$(grep -rEn --include='*.cpp' --include='*.hpp' --include='*.h' "$2" "$1" 2>/dev/null |
         grep -vE '^src/lib/(run|main)\.cpp:' || true)
  if [ -n "$hits" ]; then
    echo "$3:"; echo "$hits"; status=1
  fi
}

check context '#include *"(src/|shell/|groups/)' "context includes a higher layer"
check context "$toolkit" "context includes the toolkit"
check src/lib '#include *"(shell/|groups/)' "src/lib includes a higher layer"
check src/lib "$toolkit" "src/lib includes the toolkit"
check shell '#include *"groups/' "shell includes a command group"
hits=$(grep -rEn --include='*.cpp' --include='*.hpp' '#include *"shell/gtk/' shell 2>/dev/null | grep -v '^shell/gtk/' || true)
if [ -n "$hits" ]; then
  echo "the shell core includes the platform layer:"; echo "$hits"; status=1
fi
grep -rEln --include='*.cpp' --include='*.hpp' "$toolkit" shell 2>/dev/null | grep -v '^shell/gtk/' |
  sed 's/^/toolkit outside shell\/gtk: /' | grep . && status=1
check groups '#include *"shell/gtk/' "a group includes the platform layer"
check groups "$toolkit" "a group includes the toolkit"
for group in groups/*/; do
  name=$(basename "$group")
  hits=$(grep -rEn --include='*.cpp' --include='*.hpp' '#include *"groups/' "$group" 2>/dev/null |
         grep -v "#include *\"groups/$name/" || true)
  if [ -n "$hits" ]; then
    echo "the $name group includes another group:"; echo "$hits"; status=1
  fi
done
[ "$status" -eq 0 ] && echo "layers ok"
exit "$status"
