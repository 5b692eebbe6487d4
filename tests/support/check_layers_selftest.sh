#!/usr/bin/env bash
# The layering check must name the file and line of an include that reaches upward, and of an
# include that does not name its folder; a tree without either passes.
set -euo pipefail
checker="$1"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/data" "$tree/views" "$tree/service" "$tree/base"
printf '#pragma once\n' > "$tree/views/MainForm.h"
printf '#pragma once\n' > "$tree/data/MainData.h"
printf '#pragma once\n' > "$tree/base/Conversions.h"
printf '#include "data/MainData.h"\n#include "base/Conversions.h"\n' > "$tree/views/MainForm.cpp"
python3 "$checker" "$tree"

printf '#include "base/Conversions.h"\n#include "views/MainForm.h"\n' > "$tree/data/MainData.cpp"
printf '#include "data/MainData.h"\n' > "$tree/service/Steps.cpp"
printf '#include "Conversions.h"\n' > "$tree/base/Other.cpp"
set +e
out="$(python3 "$checker" "$tree")"
rc=$?
set -e
echo "$out"
[ "$rc" = 1 ]
grep -q '^data/MainData.cpp:2: data/ must not include "views/MainForm.h"' <<<"$out"
grep -q '^service/Steps.cpp:1: service/ must not include "data/MainData.h"' <<<"$out"
grep -q '^base/Other.cpp:1: include "Conversions.h" does not name its folder' <<<"$out"
[ "$(wc -l <<<"$out")" = 3 ]
