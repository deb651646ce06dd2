#!/usr/bin/env bash
# scripts/check-layers.sh over a copy of the tree: the tree as it is passes,
# and each wrong include below, put into the copy one at a time, fails the
# check with its file and line named.
set -euo pipefail
src="${1:?the source folder}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

copy="$work/tree"
mkdir -p "$copy/scripts"
cp "$src/scripts/check-layers.sh" "$copy/scripts/"
for d in platform frame app analyzer ftp linkcheck optimizer promotion servertools updater; do
  [[ -d $src/$d ]] || continue
  (cd "$src" && find "$d" \( -name '*.h' -o -name '*.cpp' -o -name CMakeLists.txt \) -print0 \
     | xargs -0 cp --parents -t "$copy")
done

if ! "$copy/scripts/check-layers.sh" "$copy" >"$work/out" 2>&1; then
  echo "FAIL: the tree as it is does not pass:"; cat "$work/out"; exit 1
fi

fails=0
# file into which the include goes | the wrong include | why it is wrong
while IFS='|' read -r file include why; do
  [[ -n $file ]] || continue
  cp "$copy/$file" "$work/saved"
  printf '#include "%s"\n' "$include" >>"$copy/$file"
  line=$(wc -l <"$copy/$file")
  if "$copy/scripts/check-layers.sh" "$copy" >"$work/out" 2>&1; then
    echo "FAIL: $file including $include ($why) passed the check"; fails=$((fails + 1))
  elif ! grep -q "^$file:$line: #include \"$include\"" "$work/out"; then
    echo "FAIL: $file including $include ($why) failed without naming it:"; cat "$work/out"; fails=$((fails + 1))
  else
    echo "ok: $file including $include ($why): $(head -n 1 "$work/out")"
  fi
  cp "$work/saved" "$copy/$file"
done <<'CASES'
platform/httpcontrol.cpp|frame/toolcontext.h|the platform from the frame above it
platform/task.h|ftp/ftpformat.h|the platform from a tool
frame/toolshutdown.cpp|app/mainwindow.h|the frame from the program
analyzer/analyzerrun.cpp|app/helppages.h|a tool from the program
analyzer/pageanalysis.cpp|analyzer/analyzertab.h|a tool's logic from its own widgets
frame/reportwriter.cpp|frame/framebuttons.h|the frame's logic from its widgets
linkcheck/linkchecktab.cpp|servertools/pingtab.h|a tool from a tool beside it
optimizer/optimizertab.cpp|analyzer/analyzertab.h|a tool's widgets from the widgets of a tool it stands on
optimizer/pagemeasurer.cpp|promotion/positiontab.h|a tool's logic from the widgets of a tool it stands on
ftp/ftpformat.cpp|analyzer/htmlentities.h|a tool from a tool it does not stand on
servertools/pingprobe.cpp|tests/support/testhttpserver.h|the program from the tests
CASES
exit $fails
