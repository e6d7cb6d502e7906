#!/usr/bin/env bash
# Checks that every file of the application library includes only its own tier and the tiers
# below (docs/architecture.md): base, then services, then screens. The build already keeps Qt
# Widgets out of the lower tiers; this catches includes between our own folders, which no
# include path can stop. Plain bash and grep, so that it runs on a bare machine before any
# package is installed. Exits 1 and names every wrong include.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo/app"

# Each folder of app/ and its tier: 0 base, 1 services, 2 screens.
declare -A tier=(
  [core]=0 [gen]=0 [common]=0 [model]=0
  [provider]=1 [signalling_bridge]=1 [util]=1
  [config]=2 [widget]=2 [dialogs]=2 [pages]=2
  # Outside app/: the plug-in interfaces need Qt Gui, the engine Qt Widgets.
  [plugins]=1 [engine]=2
)
names=(base services screens)
# Qt modules that a tier may not include by their folder (<QtWidgets/QWidget>), since the Qt
# include root is on every tier's path; the bare form (<QWidget>) the build itself refuses.
qt_above=('QtGui|QtWidgets|QtSvg|QtSvgWidgets|QtDBus|QtOpenGL|QtOpenGLWidgets|QtPrintSupport'
          'QtWidgets|QtSvgWidgets|QtOpenGLWidgets|QtPrintSupport'
          '')
foundation=config/foundation

failures=0
fail() {
  echo "$1: $2" >&2
  failures=$((failures + 1))
}

tier_of_file() {
  local top=${1%%/*}
  [ "$top" = "$1" ] && top=main.cpp
  case $top in
    main.cpp) echo 2 ;;
    *) echo "${tier[$top]:-}" ;;
  esac
}

while IFS= read -r -d '' file; do
  file=${file#./}
  own=$(tier_of_file "$file")
  if [ -z "$own" ]; then
    fail "app/$file" "app/${file%%/*} is in no tier: add it to scripts/check_layers.sh and app/CMakeLists.txt"
    continue
  fi
  while IFS=: read -r line text; do
    if [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
      target=${BASH_REMATCH[1]}
      top=${target%%/*}
      [ "$top" = "$target" ] && continue
      wanted=${tier[$top]:-}
      [ -z "$wanted" ] && continue
      if [ "$wanted" -gt "$own" ]; then
        fail "app/$file:$line" "the ${names[$own]} tier includes $target (${names[$wanted]})"
      fi
      # The screen foundations know no screen; the screens know no more of config/ than them.
      if [[ $file == $foundation/* ]]; then
        case $target in
          pages/* | dialogs/* | widget/*)
            fail "app/$file:$line" "a screen foundation includes $target" ;;
          config/*)
            [[ $target == $foundation/* ]] ||
              fail "app/$file:$line" "a screen foundation includes the root's $target" ;;
        esac
      elif [[ $file =~ ^(pages|dialogs|widget)/ && $target == config/* && $target != $foundation/* ]]; then
        fail "app/$file:$line" "a screen includes the root's $target; screens see only $foundation/"
      fi
      # The whole context is the root's: a screen or a service names what it uses instead.
      if [ "$target" = provider/app_context.h ] && [[ $file != config/* ]]; then
        fail "app/$file:$line" "only config/ includes provider/app_context.h; take a Dependencies struct"
      fi
    elif [ -n "${qt_above[$own]}" ] &&
      [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<(${qt_above[$own]})[/\>] ]]; then
      fail "app/$file:$line" "the ${names[$own]} tier includes Qt's ${BASH_REMATCH[1]}"
    fi
  done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include' "$file" || true)
  # Nor may a screen name it by a declaration of its own.
  if [[ $file =~ ^(pages|dialogs|widget)/ ]]; then
    while IFS=: read -r line _; do
      fail "app/$file:$line" "a screen names AppContext; it takes a Dependencies struct from config/"
    done < <(grep -n -E '\bAppContext\b' "$file" || true)
  fi
done < <(find . -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)

if [ "$failures" -gt 0 ]; then
  echo "check_layers: $failures include(s) run against the tiers (see docs/architecture.md)" >&2
  exit 1
fi
echo "check_layers: every include keeps to its tier"
