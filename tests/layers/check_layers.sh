#!/usr/bin/env bash
# Keeps the layers honest. From the bottom up:
#   text       small text helpers several layers share; includes nothing of ours
#   context    pure data and logic; includes text
#   assets     the page's asset table and protocol; includes context and text
#   shell      the platform-free shell core; includes context and text
#   shell/gtk  the platform layer, the only code that sees GTK or WebKitGTK; adds the assets
#   groups/<g> one command group; includes the shell core, context, text and itself, no other group
#   app        the start-up and the program: the one place that wires every layer together
# Every native source under desktop/ must stand in one of these folders, and its includes of
# our own folders must be among those its layer allows.
set -u
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$root/desktop" || exit 2

find . -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' -o -name '*.c' \) -print0 |
  xargs -0 -r grep -HnE '^' /dev/null |
  awk '
    # The folders of ours a file may include, as a regex over the include path; empty when the
    # file stands in no known layer.
    function allowed(file,   parts) {
      if (file ~ /^text\//) return "^text/"
      if (file ~ /^context\//) return "^(text|context)/"
      if (file ~ /^assets\//) return "^(text|context|assets)/"
      if (file ~ /^shell\/gtk\//) return "^(text|context|assets|shell)/"
      if (file ~ /^shell\//) return "^(text/|context/|shell/[^/]+$)"
      if (file ~ /^groups\/[^\/]+\//) {
        split(file, parts, "/")
        return "^(text/|context/|shell/[^/]+$|groups/" parts[2] "/)"
      }
      if (file ~ /^app\//) return "^(text|context|assets|shell|groups|app)/"
      return ""
    }
    BEGIN { status = 0; ours = "^(text|context|assets|shell|groups|app)/"
            toolkit = "^(gtk/|gdk/|webkit2?/|glib|gio/|libsoup/|jsc/)" }
    {
      colon = index($0, ":"); file = substr($0, 1, colon - 1); sub(/^\.\//, "", file)
      rest = substr($0, colon + 1); colon = index(rest, ":")
      line = substr(rest, 1, colon - 1); text = substr(rest, colon + 1)
      if (!(file in seen)) {
        seen[file] = 1
        if (allowed(file) == "") { print "outside every layer: " file; status = 1 }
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
