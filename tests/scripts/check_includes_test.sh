#!/usr/bin/env bash
# The include check on small fixture trees: a clean tree passes, and each kind of fault
# fails with the file and the include named.
set -uo pipefail
CHECK="$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-includes"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# A small tree that keeps the layers: each case adds one file to a copy of it.
clean_tree() {
    rm -rf "$WORK/src" && mkdir -p "$WORK/src"/{host,core,platform,boss,game,model,sound}
    cd "$WORK/src"
    printf '#pragma once\n' >host/win.h
    printf '#pragma once\n#include "core/types.h"\n' >host/gfx.h
    printf '#pragma once\n' >core/types.h
    printf '#include "core/types.h"\n#include "host/win.h"\n' >core/file.cpp
    printf '#pragma once\n' >core/geomint.h
    printf '#include "core/geomint.h"\n' >core/geom.cpp
    printf '#include "core/types.h"\n#include "host/gfx.h"\n#include "boss/boss.h"\n' >platform/win32_main.cpp
    printf '#pragma once\n#include "core/types.h"\n' >boss/boss.h
    printf '#include "boss/boss.h"\n#include "platform/win32_main.h"\n#include "model/ob.h"\n' >game/game.cpp
    printf '#pragma once\n' >model/ob.h
    printf '#pragma once\n' >model/obhitint.h
    printf '#include "model/obhitint.h"\n' >model/obhit.cpp
    printf '#include "host/sound.h"\n' >sound/sound.cpp
    printf '// "#include" inside a comment is no include\n#include "core/rtpaint.h"\n' >game/gamedraw.cpp
    cd - >/dev/null
}

failures=0
expect() {  # name, expected exit (0 or 1), text the output must hold
    local name=$1 want=$2 text=$3 out rc
    out=$("$CHECK" "$WORK/src" 2>&1)
    rc=$?
    if [[ $rc -ne $want || "$out" != *"$text"* ]]; then
        echo "FAILED: $name (exit $rc, wanted $want; output:)"
        echo "$out"
        failures=$((failures + 1))
    else
        echo "ok: $name"
    fi
}

clean_tree
expect "a clean tree passes" 0 "include check: clean"

cases=(
    'core/mem.cpp|#include "game/game.h"|core/mem.cpp:1: includes "game/game.h": a lower layer includes a higher one'
    'core/gui.h|#include "camera/camera.h"|core/gui.h:1: includes "camera/camera.h"'
    'host/null/gfx_null.cpp|#include "platform/win32_log.h"|host/null/gfx_null.cpp:1: includes "platform/win32_log.h"'
    'platform/win32_frame.cpp|#include "camera/camera.h"|platform/win32_frame.cpp:1: includes "camera/camera.h": a lower layer'
    'platform/win32_dl.cpp|#include "boss/boss.h"|'
    'platform/win32_dl.cpp|#include "game/game.h"|platform/win32_dl.cpp:1: includes "game/game.h": a lower layer'
    'frontend/widgetinput.cpp|#include "host/win.h"|frontend/widgetinput.cpp:1: includes "host/win.h": a game module reaches the host'
    'props/propmodel.cpp|#include "model/obhitint.h"|props/propmodel.cpp:1: includes "model/obhitint.h": an internal header'
    'platform/win32_mesh.cpp|#include "platform/win32_dl_internal.h"|'
    'core/ctrl.cpp|  #  include "fx/fx.h"|core/ctrl.cpp:1: includes "fx/fx.h"'
)
for c in "${cases[@]}"; do
    IFS='|' read -r file line text <<<"$c"
    clean_tree
    mkdir -p "$WORK/src/$(dirname "$file")"
    printf '%s\n' "$line" >"$WORK/src/$file"
    if [[ -z "$text" ]]; then
        expect "$file: $line passes" 0 "include check: clean"
    else
        expect "$file: $line fails" 1 "$text"
    fi
done

# The justified ways up pass; the same include from another platform file does not.
clean_tree
printf '#include "boss/sched.h"\n#include "model/obinstance.h"\n' >"$WORK/src/platform/win32_frame.cpp"
expect "an unlisted model include of the frame driver fails" 1 'platform/win32_frame.cpp:2: includes "model/obinstance.h"'
clean_tree
printf '#include "model/obinstance.h"\n' >"$WORK/src/platform/win32_mesh.cpp"
expect "the mesh drawer's listed include passes" 0 "include check: clean"

total=$(( ${#cases[@]} + 3 ))
echo "$((total - failures)) passed, $failures failed"
[[ $failures -eq 0 ]]
