#!/usr/bin/env bash
# One case of the Windows program under Wine: `wine_test.sh CASE`. Each case copies the
# program, the fake engine and the stub plug-ins into a folder of its own, runs it and checks
# what the fake engine and the stubs recorded (record.txt beside the program) and the exit code.
# `prefix` creates the Wine prefix inside the build folder, `stop` ends its wine server.
# Needs a display (run under xvfb-run) as large as the Wine desktop below, and
# BRYNDLE_WINDOWS_BUILD, BRYNDLE_PLUGINS from CTest.
set -euo pipefail

build=${BRYNDLE_WINDOWS_BUILD:?}
# REGISTRATION_NAME=STEM pairs, in registration order.
read -r -a plugin_entries <<<"${BRYNDLE_PLUGINS:?}"
export WINEPREFIX=$build/wineprefix
# Wine keeps a little state under the home folder; a CI machine may not set one.
export HOME=${HOME:-$build}
export WINEDEBUG=${WINEDEBUG_CASES:--all}
# No .NET or browser engine installs into the prefix; the window-manager library of the
# prefix's system folder is our recording stand-in.
export WINEDLLOVERRIDES="mscoree,mshtml=;dwmapi=n,b"
export WINEARCH=win64
export LC_ALL=C.UTF-8

# As large as a 4K monitor: a window is never made larger than the screen, and 192 DPI asks
# for 1000 x 1200.
screen=3840x2160
personalize='HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize'
case_dir=$build/wine_cases/${1:-none}
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

registry() { wine reg "$@" >/dev/null 2>&1; }

set_dpi() { registry add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f; }

set_light_theme() {
  if [ "$1" = none ]; then
    registry delete "$personalize" /v AppsUseLightTheme /f || true
  else
    registry add "$personalize" /v AppsUseLightTheme /t REG_DWORD /d "$1" /f
  fi
}

# Copies a program and everything it loads into the case's folder; names given after the
# program are left out.
lay_out() {
  local program=$1
  shift
  rm -rf "$case_dir"
  mkdir -p "$case_dir"
  cp "$build/bin/$program.exe" "$build/bin/bryndle_engine.dll" "$case_dir/"
  for entry in "${plugin_entries[@]}"; do cp "$build/bin/bryndle_plugin_${entry#*=}.dll" "$case_dir/"; done
  for left_out in "$@"; do rm -f "$case_dir/$left_out"; done
}

# Runs the laid-out program with the fake engine's flags and arguments; sets $status, and
# $output to what it wrote on standard output.
run() {
  local program=$1 flags=$2
  shift 2
  status=0
  output=$(cd "$case_dir" && BRYNDLE_FAKE_ENGINE=$flags timeout 60 wine "$case_dir/$program.exe" "$@" \
    2>"$case_dir/stderr.txt") || status=$?
  touch "$case_dir/record.txt"
  tr -d '\r' <"$case_dir/record.txt" >"$case_dir/record.lf"
}

record() { cat "$case_dir/record.lf"; }

expect_status() { [ "$status" = "$1" ] || fail "exit code $status, expected $1"; }

expect_line() {
  grep -qxF -- "$1" "$case_dir/record.lf" || fail "no line '$1' in the record"
}

expect_no_line_matching() {
  if grep -qE -- "$1" "$case_dir/record.lf"; then fail "a line matches '$1'"; fi
}

hex() { printf '%s' "$1" | od -An -tx1 -v | tr -d ' \n'; }

# The arguments as the engine got them, byte for byte.
expect_arguments() {
  local index=0 expected=() argument
  for argument in "$@"; do
    expected+=("argument $index $(hex "$argument")")
    index=$((index + 1))
  done
  expected+=("arguments $#")
  diff <(printf '%s\n' "${expected[@]}") <(grep -E '^arguments? ' "$case_dir/record.lf") >&2 ||
    fail "the arguments differ"
}

# The window frame first, then the library plug-ins in their order, each registered with the
# registrar of its own name, all before the view became the window's content.
expect_plugins_registered() {
  local expected=("registrar windowFrame") entry name
  for entry in "${plugin_entries[@]}"; do
    name=${entry%%=*}
    expected+=("registrar $name" "plugin $name registrar-for=$name")
  done
  diff <(printf '%s\n' "${expected[@]}") \
    <(grep -E '^(registrar|plugin) ' "$case_dir/record.lf" | sed 's/ view-parent=.*//') >&2 ||
    fail "the plug-ins were registered otherwise"
  expect_no_line_matching '^registrar .* view-parent=BryndleMainWindow$'
  grep -q '^running class=BryndleMainWindow ' "$case_dir/record.lf" ||
    fail "the view never ran inside the main window"
}

# The window created at DPI $1: origin (10, 10) and 500 x 600 scaled, truncated toward zero.
expect_created_at_dpi() {
  local dpi=$1
  local x=$((10 * dpi / 96)) width=$((500 * dpi / 96)) height=$((600 * dpi / 96))
  expect_line "dpi $dpi"
  grep -qE "^created class=BryndleMainWindow title=Bryndle window=$x,$x ${width}x$height client=[0-9]+x[0-9]+ visible=0 view=none$" \
    "$case_dir/record.lf" || fail "not created at $x,$x ${width}x$height for $dpi DPI"
  # The view was made at the client size and, inside the running window, still fills it.
  local client
  client=$(sed -nE 's/^created .* client=([0-9]+x[0-9]+) .*/\1/p' "$case_dir/record.lf")
  expect_line "view $client"
  grep -qE "^running class=BryndleMainWindow title=Bryndle window=[-0-9]+,[-0-9]+ ${width}x$height client=$client visible=0 view=$client$" \
    "$case_dir/record.lf" || fail "the running window is not ${width}x$height, hidden, filled by the view"
}

case ${1:-} in
  prefix)
    mkdir -p "$WINEPREFIX"
    # One server for all cases instead of one started per run; it may run already.
    wineserver --persistent=300 2>/dev/null || true
    if [ ! -f "$WINEPREFIX/system.reg" ]; then wine wineboot --init >/dev/null 2>&1; fi
    # Every program runs on a virtual desktop of its own size, so the screen that windows are
    # fitted to is the same on every machine whatever the X server reports. Wine reads this
    # when its desktop starts, so the server (and the desktop with it) starts again.
    registry add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f
    registry add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d "$screen" /f
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    wineserver --persistent=300 2>/dev/null || true
    cp "$build/system32/dwmapi.dll" "$WINEPREFIX/drive_c/windows/system32/dwmapi.dll"
    set_dpi 96
    set_light_theme 1
    ;;
  stop)
    wineserver -k || true
    ;;
  starts_without_arguments)
    set_dpi 96
    lay_out bryndle
    run bryndle ""
    expect_status 0
    expect_arguments
    expect_plugins_registered
    folder=$(winepath -w "$case_dir" 2>/dev/null)
    expect_line "project assets=$folder\\data\\assets unicode-data=$folder\\data\\icudtl.dat app=$folder\\data\\app.so entry="
    expect_line "closing"
    expect_line "engine saw destroy"
    expect_line "released"
    ;;
  hands_over_arguments_as_utf8)
    lay_out bryndle
    run bryndle "" a.txt "b c.txt" -v "" "Köln-été" "日本語" "x😀y"
    expect_status 0
    expect_arguments a.txt "b c.txt" -v "" "Köln-été" "日本語" "x😀y"
    ;;
  hands_over_a_share_after_the_arguments)
    lay_out bryndle_shared_to
    run bryndle_shared_to "" a.txt "b c.txt"
    expect_status 0
    expect_arguments a.txt "b c.txt" --share \
      '{"content":"Grüße \"aus\" Köln 😀","attachments":[{"type":3,"path":"C:\\shared\\a.txt"},{"type":3,"path":"C:\\shared\\b c.png"}]}'
    [ "${output//$'\r'/}" = 'share: {"content":"Grüße \"aus\" Köln 😀","attachments":[{"type":3,"path":"C:\\shared\\a.txt"},{"type":3,"path":"C:\\shared\\b c.png"}]}' ] ||
      fail "standard output was '$output'"
    ;;
  scales_for_*_dpi)
    dpi=${1#scales_for_}
    dpi=${dpi%_dpi}
    set_dpi "$dpi"
    lay_out bryndle
    run bryndle ""
    set_dpi 96
    expect_status 0
    expect_created_at_dpi "$dpi"
    ;;
  follows_a_dpi_change)
    lay_out bryndle
    run bryndle dpi
    expect_status 0
    grep -qE '^after-dpi-change class=BryndleMainWindow title=Bryndle window=100,100 800x900 client=([0-9]+x[0-9]+) visible=0 view=\1$' \
      "$case_dir/record.lf" || fail "the window did not take the suggested rectangle, or the view did not follow"
    ;;
  dark_title_bar_follows_the_setting | light_title_bar_follows_the_setting)
    if [ "$1" = dark_title_bar_follows_the_setting ]; then light=0; else light=1; fi
    set_light_theme "$light"
    lay_out bryndle
    run bryndle theme
    set_light_theme 1
    expect_status 0
    # Applied at creation, then read again when the colours change.
    diff <(printf '%s\n' "dwm attribute=20 value=$((1 - light))" "theme set AppsUseLightTheme=$((1 - light))" \
      "dwm attribute=20 value=$light") <(grep -E '^(dwm|theme) ' "$case_dir/record.lf") >&2 ||
      fail "the title bar did not follow the setting"
    ;;
  leaves_the_title_bar_alone_without_a_setting)
    set_light_theme none
    lay_out bryndle
    run bryndle ""
    set_light_theme 1
    expect_status 0
    expect_no_line_matching '^dwm '
    ;;
  engine_cannot_swallow_resize_and_destroy)
    lay_out bryndle
    run bryndle swallow,dpi
    expect_status 0
    grep -qE '^after-dpi-change .* window=100,100 800x900 client=([0-9]+x[0-9]+) visible=0 view=\1$' \
      "$case_dir/record.lf" || fail "a swallowing engine kept the window from resizing"
    expect_line "released"
    ;;
  exits_1_when_the_engine_has_no_view)
    lay_out bryndle
    run bryndle fail_view
    expect_status 1
    expect_line "released"
    expect_no_line_matching '^(registrar|plugin|running) '
    ;;
  exits_1_without_the_engine)
    lay_out bryndle bryndle_engine.dll
    run bryndle ""
    expect_status 1
    grep -q "cannot load the engine library" "$case_dir/stderr.txt" || fail "no message on standard error"
    ;;
  missing_plugin_stops_the_start)
    lay_out bryndle bryndle_plugin_tray.dll
    run bryndle ""
    [ "$status" != 0 ] || fail "started without the tray plug-in"
    [ ! -s "$case_dir/record.lf" ] || fail "the engine was started: $(record)"
    ;;
  converts_utf16_as_the_table_says)
    rm -rf "$case_dir" && mkdir -p "$case_dir"
    status=0
    wine "$build/bin/conversion_check.exe" >"$case_dir/stdout.txt" 2>&1 || status=$?
    expect_status 0
    [ "$status" = 0 ] || cat "$case_dir/stdout.txt" >&2
    ;;
  *)
    echo "wine_test.sh: unknown case '${1:-}'" >&2
    exit 2
    ;;
esac

if [ "$failures" -ne 0 ]; then
  echo "--- record of $1:" >&2
  record >&2 || true
  exit 1
fi
