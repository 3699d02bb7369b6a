#!/usr/bin/env bash
# The installed program: installs the build into a DESTDIR under the prefix
# /usr and checks what a desktop and a user meet there.
# InstallCheck.sh STEP BUILD_DIR ROOT PROJECT_VERSION
set -euo pipefail
step="$1" build="$2" root="$3" version="$4"
prefix=/usr
app_id=org.havrik.Havrik
bin="$root$prefix/bin/havrik"
share="$root$prefix/share"

fail() { echo "install check: $*" >&2; exit 1; }

case "$step" in
  install)
    rm -rf "$root"
    DESTDIR="$root" cmake --install "$build" --prefix "$prefix" >/dev/null
    for f in "$bin" "$share/applications/$app_id.desktop" "$share/metainfo/$app_id.metainfo.xml" \
             "$share/icons/hicolor/scalable/apps/$app_id.svg" "$share/icons/hicolor/48x48/apps/$app_id.png" \
             "$share/man/man1/havrik.1.gz" "$share/doc/havrik/LICENSE" "$share/doc/havrik/THIRD-PARTY" \
             "$share/havrik/ctyfiles/Country.tab" "$share/havrik/help/index.html" "$share/havrik/images/grayline.bmp"; do
      [[ -f "$f" ]] || fail "not installed: ${f#$root}"
    done
    ;;
  desktop)
    desktop-file-validate "$share/applications/$app_id.desktop"
    ;;
  metainfo)
    appstreamcli validate --no-net "$share/metainfo/$app_id.metainfo.xml"
    ;;
  manpage)
    out="$(MANWIDTH=80 man --warnings -l "$share/man/man1/havrik.1.gz" 2>&1 >/dev/null)"
    [[ -z "$out" ]] || fail "the manual page has faults: $out"
    ;;
  version)
    line="$(env -u DISPLAY -u WAYLAND_DISPLAY "$bin" --version)"
    [[ "$line" == "Havrik Ver:$version"* ]] || fail "--version printed '$line', the package is $version"
    ;;
  firstwindow)
    # A fresh home whose storage choice is SQLite; everything else the
    # program makes itself, copying its country files from the share folder.
    home="$(mktemp -d)"
    pid=
    trap '[[ -n "$pid" ]] && kill "$pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$home"' EXIT
    mkdir -p "$home/havrik"
    printf '[Login]\nBackend=sqlite\nSqliteAutoOpen=1\n' >"$home/havrik/havrik_login.cfg"
    (cd / && exec env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME="$home" QT_QPA_PLATFORM=offscreen \
        "$bin" --debug=1 </dev/null >/dev/null 2>&1) &
    pid=$!
    log="$home/havrik/havrik-console.log"
    for ((i = 0; i < 600; i++)); do
      grep -q "^QSO window shown" "$log" 2>/dev/null && break
      kill -0 "$pid" 2>/dev/null || fail "the program ended before its window showed: $(tail -5 "$log" 2>/dev/null)"
      sleep 0.1
    done
    grep -q "^QSO window shown" "$log" || fail "no window within 60 s: $(tail -5 "$log")"
    want="$(cd "$share/havrik" && pwd -P)/"
    grep -qxF "Share dir:              $want" "$log" || fail "the share folder is not $want: $(grep 'Share dir' "$log")"
    grep -qxF "Ctyfiles dir: ${want}ctyfiles/" "$log" || fail "the country files were not read from $want"
    [[ -s "$home/havrik/ctyfiles/Country.tab" ]] || fail "the country files were not copied into the home"
    [[ -f "${want}help/index.html" ]] || fail "no help index in the share folder"
    ;;
  *)
    fail "unknown step $step"
    ;;
esac
