# Sourced by the script tests that run the independent readers and renderers. `pin_fonts
# BUILD_DIR NAME` makes every renderer see only the fonts that .ci/run installs (the validators'
# MFV_FONTS=pinned), so that fonts other packages bring (an office suite's, say) never change a
# verdict. Wine keeps a font cache in its prefix and the validators keep their helpers and their
# fontconfig cache in MFV_CACHE: both are the test's own, under the build folder, so that no
# prefix that has seen other fonts is ever used, and tests running side by side share nothing.
# The validators' helpers are sourced here too, for their FONTCONFIG_FILE: what a test runs under
# Wine itself (the oracle) sees the same fonts as their renderers. What the validators make on
# first use (their helper programs, with `wine` as third argument the Wine prefix) is made here,
# once, before a test runs them side by side.
#   pin_fonts BUILD_DIR NAME [wine]
pin_fonts() {
    local build shared
    build=$(cd "$1" && pwd) || return 1
    shared=${KAVO_SHARED:-$(dirname "${BASH_SOURCE[0]}")/../../../../shared}
    export MFV_FONTS=pinned
    export MFV_CACHE=$build/mfv-pinned/$2
    export WINEPREFIX=$MFV_CACHE/wine
    mkdir -p "$MFV_CACHE"
    if [ -f "$shared/validators/mfv-common.sh" ]; then
        # shellcheck source=/dev/null
        source "$shared/validators/mfv-common.sh"
        mfv_uemfcheck >/dev/null 2>&1
        if [ "${3:-}" = wine ] && command -v wine >/dev/null 2>&1; then
            mfv_mfrender >/dev/null 2>&1
            [ -f "$WINEPREFIX/system.reg" ] || timeout 300 wineboot -i >/dev/null 2>&1
        fi
    fi
    return 0
}
