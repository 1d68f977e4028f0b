#!/usr/bin/env bash
# Keeps the layers honest. From the bottom up:
#   text         small text helpers several layers share; includes nothing of ours
#   context      pure data and logic; includes text
#   system       what is the operating system's: platform-free declarations; includes context
#                and text
#   system/linux this system's bodies of those declarations; includes system, context and text
#   assets       the page's asset table and protocol; includes system, context and text
#   shell        the platform-free shell core; includes system, context and text
#   shell/gtk    the platform layer, the only code that sees GTK or WebKitGTK; adds the assets
#   groups/<g>   one command group; includes the shell core, system, context, text and itself,
#                no other group
#     A group may stand in rooms, sub-folders in an order of their own, lowest first; a room
#     includes system, context, text, itself and the rooms below it: never the shell, never the
#     group's own files at its root, which alone meet the shell.
#     updater: http < manifest < download < signature < install
#   app          the start-up and the program: the one place that wires every layer together,
#                through the shell's platform bridge, never naming a platform's folder
# Every native source under desktop/ must stand in one of these folders, and its includes of
# our own folders must be among those its layer allows. Above system/ only the platform-free
# headers are seen (system/linux/ is the system's alone), and the spellings that only Linux
# knows stand only in system/linux/ and shell/gtk/, so a port to another system replaces those
# two folders.
set -u
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$root/desktop" || exit 2

find . -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' -o -name '*.c' \) -print0 |
  xargs -0 -r grep -HnE '^' /dev/null |
  awk '
    # The folders of ours a file may include, as a regex over the include path; empty when the
    # file stands in no known layer.
    function allowed(file,   parts, count, below) {
      if (file ~ /^text\//) return "^text/"
      if (file ~ /^context\//) return "^(text|context)/"
      if (file ~ /^system\/linux\//) return "^(text|context|system)/"
      if (file ~ /^system\//) return "^(text/|context/|system/[^/]+$)"
      if (file ~ /^assets\//) return "^(text/|context/|system/[^/]+$|assets/)"
      if (file ~ /^shell\/gtk\//) return "^(text/|context/|system/[^/]+$|assets/|shell/)"
      if (file ~ /^shell\//) return "^(text/|context/|system/[^/]+$|shell/[^/]+$)"
      if (file ~ /^groups\/[^\/]+\//) {
        count = split(file, parts, "/")
        if (count > 3 && (parts[2] in rooms)) {
          below = rooms_up_to(parts[2], parts[3])
          if (below == "") return ""
          return "^(text/|context/|system/[^/]+$|groups/" parts[2] "/(" below ")/)"
        }
        return "^(text/|context/|system/[^/]+$|shell/[^/]+$|groups/" parts[2] "/)"
      }
      if (file ~ /^app\//) return "^(text/|context/|system/[^/]+$|assets/|shell/[^/]+$|groups/|app/)"
      return ""
    }
    # The rooms of `group` from the lowest up to `room`, as a regex alternation; empty when
    # `room` is none of them.
    function rooms_up_to(group, room,   names, count, i, list) {
      count = split(rooms[group], names, " ")
      list = ""
      for (i = 1; i <= count; i++) {
        list = list (i > 1 ? "|" : "") names[i]
        if (names[i] == room) return list
      }
      return ""
    }
    BEGIN { rooms["updater"] = "http manifest download signature install"
            status = 0; ours = "^(text|context|system|assets|shell|groups|app)/"
            toolkit = "^(gtk/|gdk/|webkit2?/|glib|gio/|libsoup/|jsc/)"
            linuxOnly = "/proc/|pkexec|<linux/|renameat2|RENAME_EXCHANGE|malloc_trim|<malloc[.]h>|XDG_|" \
                        "pipe2[ \t]*[(]|getrandom|<sys/random[.]h>|pthread_[gs]etname_np|O_PATH|strerror_r" }
    {
      colon = index($0, ":"); file = substr($0, 1, colon - 1); sub(/^\.\//, "", file)
      rest = substr($0, colon + 1); colon = index(rest, ":")
      line = substr(rest, 1, colon - 1); text = substr(rest, colon + 1)
      if (!(file in seen)) {
        seen[file] = 1
        if (allowed(file) == "") { print "outside every layer: " file; status = 1 }
      }
      if (file !~ /^(system\/linux|shell\/gtk)\// && match(text, linuxOnly)) {
        print file ":" line " spells the Linux-only \"" substr(text, RSTART, RLENGTH) "\" outside system/linux and shell/gtk"
        status = 1
      }
      if (text !~ /^[ \t]*#[ \t]*include[ \t]*["<]/) next
      target = text; sub(/^[ \t]*#[ \t]*include[ \t]*["<]/, "", target); sub(/[">].*$/, "", target)
      rule = allowed(file)
      if (rule != "" && target ~ ours && target !~ rule) {
        print file ":" line " includes \"" target "\", above or beside its layer"; status = 1
      }
      if (target ~ toolkit && file !~ /^shell\/gtk\//) {
        print file ":" line " includes the toolkit <" target "> outside shell/gtk"; status = 1
      }
    }
    END { if (status == 0) print "layers ok"; exit status }'
