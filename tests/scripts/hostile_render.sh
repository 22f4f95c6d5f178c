#!/usr/bin/env bash
# The hostile-input tier again, with each mutation drawn: the `render` fuzz target plays it into
# a small DIB section through the platform's calls and into the drawing library's smooth canvas.
# Fewer mutations per source than the conversion tier, as a drawing costs more than a conversion.
#
#   tests/scripts/hostile_render.sh BUILD_DIR
# Exit 77 (skipped) where the conversion tier skips.
set -euo pipefail
export KAVO_HOSTILE_TARGET=render
export KAVO_HOSTILE_PER_FILE=${KAVO_HOSTILE_PER_FILE:-4}
exec bash "$(dirname "$0")/hostile.sh" "$@"
