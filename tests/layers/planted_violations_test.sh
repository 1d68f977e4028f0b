#!/usr/bin/env bash
# The layer check must refuse what it is there to refuse: each case plants one source file with
# one include into a copy of desktop/ and expects the check to fail and name that file. The
# unchanged copy must pass, so a check that refuses everything fails here too.
set -u
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
check="$root/tests/layers/check_layers.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$root/desktop" "$work/desktop"
failures=0

if ! out=$(bash "$check" "$work" 2>&1); then
  echo "the unchanged tree is refused:"; echo "$out"; exit 1
fi

# <file to plant, under desktop/> <include as written>
cases=(
  'text/planted.cpp'              '#include "context/app_context.hpp"'
  'context/planted.cpp'           '#include "assets/page_asset_table.hpp"'
  'context/planted.cpp'           '#include "shell/shell.hpp"'
  'assets/planted.cpp'            '#include "shell/call_wire.hpp"'
  'assets/planted.hpp'            '#include "app/run.hpp"'
  'shell/planted.cpp'             '#include "groups/store/store_group.hpp"'
  'shell/planted.cpp'             '#include "app/run.hpp"'
  'shell/planted.cpp'             '#include "shell/gtk/gtk_shell.hpp"'
  'shell/planted.cpp'             '#include "assets/asset_protocol.hpp"'
  'shell/planted.cpp'             '#include <gtk/gtk.h>'
  'shell/gtk/planted.cpp'         '#include "groups/fs/fs_group.hpp"'
  'groups/fs/planted.cpp'         '#include "groups/store/store.hpp"'
  'groups/fs/planted.cpp'         '#include "shell/gtk/gtk_shell.hpp"'
  'groups/fs/planted.cpp'         '#include "app/run.hpp"'
  'groups/dialog/planted.cpp'     '  #  include <webkit2/webkit2.h>'
  'groups/updater/install/planted.cpp'   '#include "groups/updater/updater_group.hpp"'
  'groups/updater/http/planted.cpp'      '#include "groups/updater/manifest/release_manifest.hpp"'
  'groups/updater/manifest/planted.hpp'  '#include "groups/updater/download/update_download.hpp"'
  'groups/updater/signature/planted.cpp' '#include "shell/resource_table.hpp"'
  'groups/updater/download/planted.cpp'  '#include "groups/store/store.hpp"'
  'groups/updater/stray/planted.cpp'     '#include <string>'
  'app/planted.cpp'               '#include <glib.h>'
  'stray/planted.cpp'             '#include <string>'
)
for ((i = 0; i < ${#cases[@]}; i += 2)); do
  file=${cases[i]} include=${cases[i + 1]}
  mkdir -p "$(dirname "$work/desktop/$file")"
  printf '// planted\n%s\n' "$include" >"$work/desktop/$file"
  if out=$(bash "$check" "$work" 2>&1); then
    echo "not refused: $include in $file"; failures=$((failures + 1))
  elif ! grep -qF "$file" <<<"$out"; then
    echo "refused without naming $file:"; echo "$out"; failures=$((failures + 1))
  fi
  rm -f "$work/desktop/$file"
  rmdir -p "$(dirname "$work/desktop/$file")" 2>/dev/null || true
done

[ "$failures" -eq 0 ] && echo "every planted include refused"
[ "$failures" -eq 0 ]
