#!/usr/bin/env bash
# The layer check must refuse what it is there to refuse: each case plants one source file with
# one line (an include, or a spelling only Linux knows) into a copy of desktop/ and expects the
# check to fail and name that file. The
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

# <file to plant, under desktop/> <line as written>
cases=(
  'text/planted.cpp'              '#include "context/app_context.hpp"'
  'text/planted.cpp'              '#include "system/system_name.hpp"'
  'context/planted.cpp'           '#include "assets/page_asset_table.hpp"'
  'context/planted.cpp'           '#include "shell/shell.hpp"'
  'context/planted.cpp'           '#include "system/running_program.hpp"'
  'system/planted.cpp'            '#include "assets/page_asset_table.hpp"'
  'system/planted.cpp'            '#include "shell/shell.hpp"'
  'system/planted.hpp'            '#include "system/linux/anything.hpp"'
  'system/planted.cpp'            '#include <gtk/gtk.h>'
  'system/linux/planted.cpp'      '#include "groups/store/store.hpp"'
  'system/linux/planted.cpp'      '#include <glib.h>'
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
  'app/planted.cpp'               '#include "shell/gtk/gtk_platform.hpp"'
  'groups/store/planted.cpp'      '#include "system/linux/user_folders.cpp"'
  'stray/planted.cpp'             '#include <string>'
  # Spellings only Linux knows, anywhere but system/linux and shell/gtk, comments included.
  'shell/planted.cpp'             'auto self = std::filesystem::read_symlink("/proc/self/exe");'
  'groups/updater/planted.cpp'    '// runs /usr/bin/pkexec'
  'system/planted.hpp'            '#include <linux/fs.h>'
  'groups/updater/planted.cpp'    'renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE);'
  'shell/planted.cpp'             '::malloc_trim(0);'
  'shell/planted.cpp'             '#include <malloc.h>'
  'groups/store/planted.cpp'      'auto data = std::getenv("XDG_DATA_HOME");'
  'app/planted.cpp'               'int ends[2]; ::pipe2(ends, O_CLOEXEC);'
  'shell/planted.cpp'             'ssize_t got = ::getrandom(bytes, 16, 0);'
  'shell/planted.cpp'             'pthread_setname_np(pthread_self(), "worker");'
  'groups/fs/planted.cpp'         'int folder = ::open(path, O_PATH | O_DIRECTORY);'
  'groups/fs/planted.cpp'         'const char* text = ::strerror_r(code, buffer, sizeof(buffer));'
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
