#!/usr/bin/env bash
# The shipped program carries none of the test programs' platform driver: no symbol and no
# name of it, so no option, variable or file can reach it. The end-to-end host, which links
# the driver, must show every one of them, or the check would pass on a name that is simply
# spelled another way.
set -u
shipped=$1 host=$2
marks=('wickmere::gtk::testing' 'install_platform_driver' 'shown_dialogs' 'answer_dialog' 'DialogReply' 'ShownDialog')
failures=0
shipped_symbols=$(nm -C "$shipped") host_symbols=$(nm -C "$host")
for mark in "${marks[@]}"; do
  if grep -qF -- "$mark" <<<"$shipped_symbols" || grep -aqF -- "$mark" "$shipped"; then
    echo "the shipped program contains \"$mark\""; failures=$((failures + 1))
  fi
  if ! grep -qF -- "$mark" <<<"$host_symbols" && ! grep -aqF -- "$mark" "$host"; then
    echo "the test host lacks \"$mark\": the check no longer sees the driver"; failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] && echo "the shipped program has no test driver"
[ "$failures" -eq 0 ]
