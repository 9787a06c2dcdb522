#!/usr/bin/env bash
# The tree keeps the layer order, and the check catches an include that points up.
set -euo pipefail
SRC=$1
here=$(dirname "$0")
python3 "$here/check_layers.py" "$SRC"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/io" "$tmp/model" "$tmp/mview/store" "$tmp/codecs/gif"
printf '#include "mview/mview.h"\n' > "$tmp/io/up.cpp"
printf '#include <QImage>\n' > "$tmp/model/qt.cpp"
printf '#include "model/bitmap.h"\n#include "platform/stream.h"\n' > "$tmp/mview/store/ok.cpp"
printf '#include "io/lumivex_io.h"\n' > "$tmp/codecs/gif/up.cpp"
if out=$(python3 "$here/check_layers.py" "$tmp"); then
  echo "FAIL: includes pointing up were not caught"; exit 1
fi
for want in "io/up.cpp:1" "model/qt.cpp:1" "codecs/gif/up.cpp:1"; do
  grep -q "^$want:" <<<"$out" || { echo "FAIL: not reported: $want"; echo "$out"; exit 1; }
done
! grep -q "mview/store/ok.cpp" <<<"$out" || { echo "FAIL: a downward include was reported"; exit 1; }
echo "layers: order kept, and the check catches violations"
