#!/usr/bin/env bash
# The installed programs in a fresh prefix: the installed viewer finds the installed image
# plugin (nothing of the build tree is on its way) and shows a Sun raster and a compressed ZUM
# file, through scripts/viewer-smoke.
#
#   tests/viewer/installed_viewer_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build="$1"
source="$2"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >"$prefix/install.log" || { cat "$prefix/install.log"; exit 1; }
plugin="$(find "$prefix" -path '*/plugins/imageformats/libqdaxo.so')"
[[ -n "$plugin" ]] || { echo "FAILED: the image plugin was not installed"; exit 1; }
echo "installed: ${plugin#"$prefix"/}"
unset QT_PLUGIN_PATH
exec "$source/scripts/viewer-smoke" "$prefix/bin/zurez" "$prefix/bin/daxoconv"
