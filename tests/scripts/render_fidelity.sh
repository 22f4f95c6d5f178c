#!/usr/bin/env bash
# Drawing fidelity: every picture of the corpus drawn by `kavo render --exact` and by the
# platform's open implementation (Wine's PlayEnhMetaFile / PlayMetaFile, through render-compare)
# on the same canvas. The files listed SIMILAR must stay so; every other file is listed with the
# reason it is not; the share of SIMILAR among the files Wine draws (not refused, not crashed,
# not blank) is reported.
#
# Wine's PlayEnhMetaFile creates no pen for an EMR_EXTCREATEPEN record (a probe: a line drawn
# with such a pen leaves the canvas white, the same record as EMR_CREATEPEN draws it; Wine's own
# recording of a played EMF has no pen record where the EMR_EXTCREATEPEN was), so the lines of
# those pens are drawn with whatever pen was selected before. For an EMF with such pens that is
# not SIMILAR as it is, Wine also draws a copy whose pens ../support/emf_pen_patch.py rewrote as
# the nearest EMR_CREATEPEN, and kavo's drawing of the original is compared with that: alike,
# it is SIMILAR_PENS, counted as similar.
#
# usage: render_fidelity.sh BUILD_DIR    exit 77 when wine, the renderer or the corpus are
# missing. KAVO_FIDELITY_KEEP=DIR keeps the renders there; KAVO_FIDELITY_ONLY=REGEX draws only
# the matching files.
set -u
build=${1:?build folder}
here=$(cd "$(dirname "$0")" && pwd)
shared=${KAVO_SHARED:-$here/../../../shared}
corpus=${KAVO_CORPUS:-$shared/corpus}
compare=$shared/validators/render-compare
kavo=$build/tools/kavo

[ -x "$kavo" ] || { echo "skip: $kavo not built"; exit 77; }
[ -f "$corpus/MANIFEST.tsv" ] || { echo "skip: no corpus at $corpus"; exit 77; }
[ -x "$compare" ] || { echo "skip: no render-compare at $compare"; exit 77; }
command -v wine >/dev/null 2>&1 || { echo "skip: wine is not installed"; exit 77; }
command -v x86_64-w64-mingw32-gcc >/dev/null 2>&1 || { echo "skip: no mingw-w64"; exit 77; }
command -v identify >/dev/null 2>&1 || { echo "skip: no ImageMagick"; exit 77; }

# Every renderer draws with the same pinned fonts (render-compare hands them to kavo too).
export MFV_FONTS=${MFV_FONTS:-pinned}
# KAVO_DRAW, when set, names the picture kavo draws instead of the one Wine draws.
export RC_RENDER_CMD="\"$kavo\" render --exact --width \$W --height \$H \"\${KAVO_DRAW:-\$IN}\" \"\$OUT\""
pen_patch=$here/../support/emf_pen_patch.py

# file | expected | why, when not SIMILAR
#   SIMILAR    must draw like Wine
#   SIMILAR_PENS  must draw like Wine draws its copy with EMR_CREATEPEN pens (see above)
#   DIFFERENT  known to differ, for the reason given (a SIMILAR there is reported, not failed)
#   WINE       Wine does not draw it (refuses it, crashes, or leaves the canvas blank): not counted
#   REFUSED    kavo refuses the file, as its loader does (not counted when Wine refuses it too)
read -r -d '' table <<'TABLE'
apache-poi/document/testException2.doc-2.wmf|SIMILAR|
apache-poi/slideshow/60677.wmf|DIFFERENT|double-byte text: Wine, with the pinned fonts, draws the bytes as single-byte glyphs; kavo decodes the code page, and none of the pinned fonts (nor any font .ci/run installs) has CJK glyphs (0.950% of the pixels)
apache-poi/slideshow/61338.wmf|REFUSED|the engine refuses it as its loader does (SetEnhMetaFileBits / SetMetaFileBitsEx checks); Wine draws what it can
apache-poi/slideshow/64716_image1.wmf|DIFFERENT|text: the verdict depends on the set-up: SIMILAR (0.46 % for test-174) with the renderers set up by hand, 1.68 % of the pixels in a fresh CI set-up; not yet explained
apache-poi/slideshow/64716_image3.wmf|DIFFERENT|double-byte text: Wine, with the pinned fonts, draws the bytes as single-byte glyphs; kavo decodes the code page, and none of the pinned fonts (nor any font .ci/run installs) has CJK glyphs (3.393% of the pixels)
apache-poi/slideshow/empty-polygon-close.wmf|SIMILAR|
apache-poi/slideshow/nested_wmf.emf|SIMILAR|
apache-poi/slideshow/santa.wmf|SIMILAR|
apache-poi/spreadsheet/61294.emf|REFUSED|the engine refuses it as its loader does (SetEnhMetaFileBits / SetMetaFileBitsEx checks); Wine draws what it can
apache-poi/spreadsheet/SimpleEMF_mac.emf|DIFFERENT|text: with the pens patched for Wine, 0.70% of the pixels differ, all in the text runs (glyph edges a pixel apart since exact text keeps to whole pixels); not analysed further
apache-poi/spreadsheet/SimpleEMF_windows.emf|DIFFERENT|text in the advanced graphics mode at a third of its logical size: the platform hints the outlines at the logical size and scales them, kavo draws the scaled outlines unhinted (1.200% of the pixels)
apache-poi/xmldsign/jack-sign.emf|SIMILAR|
dtformats/Memo.emf|SIMILAR|
dtformats/grid.wmf|SIMILAR|
hughbe-EmfReader/LibreOffice/core/LibreOffice_1.emf|SIMILAR|
hughbe-EmfReader/LibreOffice/core/LibreOffice_20000532000076E3000072DCFAEC1969.emf|SIMILAR|
hughbe-EmfReader/LibreOffice/core/LibreOffice_37281_reduced.emf|WINE|SetEnhMetaFileBits refused the file
hughbe-EmfReader/LibreOffice/core/LibreOffice_DrawLineWithTexture.emf|SIMILAR|
hughbe-EmfReader/LibreOffice/core/LibreOffice_ETO_PDY.emf|SIMILAR|
hughbe-EmfReader/LibreOffice/core/LibreOffice_TestDrawLine.emf|SIMILAR|
hughbe-EmfReader/LibreOffice/core/LibreOffice_TestDrawString.emf|DIFFERENT|Calibri: Wine lacks the face and draws Liberation Sans, in whole pixels at these sizes; kavo draws Carlito, its metric-compatible substitute, in grey at every size as that face's table asks (8.824% of the pixels)
hughbe-EmfReader/LibreOffice/core/LibreOffice_TestDrawStringTransparent.emf|WINE|Wine draws nothing here (both canvases one flat colour)
hughbe-EmfReader/LibreOffice/core/LibreOffice_TextMapMode.emf|SIMILAR_PENS|
hughbe-EmfReader/LibreOffice/core/LibreOffice_TextureBrush.emf|SIMILAR|
hughbe-EmfReader/LibreOffice/core/LibreOffice_TileImage.emf|SIMILAR|
hughbe-EmfReader/LibreOffice/core/LibreOffice_bug3.emf|SIMILAR|
hughbe-EmfReader/LibreOffice/core/LibreOffice_bug3d.EMF|SIMILAR|
hughbe-EmfReader/LibreOffice/core/LibreOffice_computer_mail.emf|DIFFERENT|with the pens patched 0.60% of the pixels differ: the outer edge of its wide outlines lies a pixel further out in kavo's drawing; not analysed further
hughbe-EmfReader/LibreOffice/core/LibreOffice_emf.emf|SIMILAR|
hughbe-EmfReader/LibreOffice/core/LibreOffice_fdo48916.emf|SIMILAR|
hughbe-EmfReader/LibreOffice/core/LibreOffice_fdo79679-2.emf|SIMILAR_PENS|
hughbe-EmfReader/LibreOffice/core/LibreOffice_image1.emf|SIMILAR|
hughbe-EmfReader/LibreOffice/core/LibreOffice_image15.emf|DIFFERENT|text of ClearType quality (lfQuality 6): Wine draws it with sub-pixel (RGB) anti-aliasing, kavo in whole pixels or grey; with the pens patched 1.6% of the pixels differ, mostly in the text (0.95% with sub-pixel text, tried)
hughbe-EmfReader/LibreOffice/core/LibreOffice_image21.emf|DIFFERENT|text of ClearType quality (lfQuality 6): Wine draws it with sub-pixel (RGB) anti-aliasing, kavo in whole pixels or grey; with the pens patched 1.6% of the pixels differ, mostly in the text (0.98% with sub-pixel text, tried)
hughbe-EmfReader/LibreOffice/core/LibreOffice_image3.emf|DIFFERENT|text of ClearType quality (lfQuality 6): Wine draws it with sub-pixel (RGB) anti-aliasing, kavo in whole pixels or grey; with the pens patched 1.7% of the pixels differ, mostly in the text (1.07% with sub-pixel text, tried)
hughbe-EmfReader/LibreOffice/core/LibreOffice_landscape.emf|DIFFERENT|its grid is drawn with a PS_USERSTYLE EMR_EXTCREATEPEN pen, which EMR_CREATEPEN cannot carry: Wine draws the grid with the pen selected before (solid, darker grey); 7.7% of the pixels differ with the other pens patched
hughbe-EmfReader/LibreOffice/core/LibreOffice_line_styles.emf|DIFFERENT|its lines are dashed geometric EMR_EXTCREATEPEN pens 4 units wide: the patched EMR_CREATEPEN draws a wide dashed pen solid (as the platform's CreatePen does), so Wine cannot show the dashes kavo draws
hughbe-EmfReader/LibreOffice/core/LibreOffice_rotimage2.emf|DIFFERENT|Wine draws its EMR_STRETCHDIBITS under a rotating world transform unrotated (the third not at all); kavo rotates them into the rotated frames that Wine draws around them too
hughbe-EmfReader/LibreOffice/core/LibreOffice_sign with bold border.emf|SIMILAR_PENS|
hughbe-EmfReader/LibreOffice/core/LibreOffice_sine_wave.emf|SIMILAR_PENS|
hughbe-EmfReader/LibreOffice/core/LibreOffice_tdf104771-no-text.emf|SIMILAR|
hughbe-EmfReader/LibreOffice/core/LibreOffice_tdf39894.emf|SIMILAR|
hughbe-EmfReader/LibreOffice/core/LibreOffice_test-bug-70710.emf|DIFFERENT|text (its italic labels' glyphs) and some of its table rules a pixel off (0.77% of the pixels); not analysed further
hughbe-EmfReader/LibreOffice/core/LibreOffice_test_libuemf_ref30.emf|DIFFERENT|libUEMF's reference picture: about two thirds of its EMR_EXTCREATEPEN pens have hatched or DIB-pattern brushes, which EMR_CREATEPEN cannot carry, so Wine draws those lines with the pen selected before (thin black lines where kavo paints 150- and 300-unit patterned bands); with the other pens patched (26 of its 28 pens are such) 3.3% of the pixels still differ
hughbe-EmfReader/chromium/test4.emf|SIMILAR|
hughbe-EmfReader/libgdiplus/libgdiplus_image57.emf|SIMILAR|
hughbe-WmfReader/ImageMagick/ImageMagick/ImageMagick_clock.wmf|SIMILAR|
hughbe-WmfReader/libreoffice/libreoffice_B_DNA.wmf|DIFFERENT|palette colours in WMF playback: Wine draws them wrong (green and black for the helix's grey, red and blue); LibreOffice draws them as kavo does
hughbe-WmfReader/libreoffice/libreoffice_astable.wmf|SIMILAR|
hughbe-WmfReader/libreoffice/libreoffice_image1 (1).wmf|SIMILAR|
hughbe-WmfReader/libreoffice/libreoffice_image1.wmf|SIMILAR|
hughbe-WmfReader/libreoffice/libreoffice_image81.wmf|DIFFERENT|Symbol face: Wine lacks it and draws its codes with the text face (Latin letters and a hyphen for the bracket pieces, minus and equals signs); kavo draws the symbols through their Unicode mapping (0.898% of the pixels)
hughbe-WmfReader/libreoffice/libreoffice_problemcausing_200000620005A6F10001B215A12FD2C0.wmf|SIMILAR|
hughbe-WmfReader/libreoffice/libreoffice_tdf104028_pg2_image.wmf|WINE|Wine's render is too large for the comparer to read
hughbe-WmfReader/libreoffice/libreoffice_tdf39894.wmf|SIMILAR|
hughbe-WmfReader/libreoffice/libreoffice_visio_import_source.wmf|WINE|SetMetaFileBitsEx refused the file
image-type/test-2.emf|DIFFERENT|libUEMF's reference picture: about two thirds of its EMR_EXTCREATEPEN pens have hatched or DIB-pattern brushes, which EMR_CREATEPEN cannot carry, so Wine draws those lines with the pen selected before (thin black lines where kavo paints 150- and 300-unit patterned bands); with the other pens patched 6.3% of the pixels still differ
image-type/test-3.emf|DIFFERENT|libUEMF's reference picture: about two thirds of its EMR_EXTCREATEPEN pens have hatched or DIB-pattern brushes, which EMR_CREATEPEN cannot carry, so Wine draws those lines with the pen selected before (thin black lines where kavo paints 150- and 300-unit patterned bands); with the other pens patched 4.1% of the pixels still differ
image-type/test-emf-plus.emf|WINE|Wine draws nothing here (both canvases one flat colour)
image-type/test.emf|SIMILAR|
libemf2svg/emf-corrupted/bad_corrupted_2014-12-02-215338.emf|REFUSED|the engine refuses it as its loader does (SetEnhMetaFileBits / SetMetaFileBitsEx checks); Wine draws what it can
libemf2svg/emf-corrupted/bad_corrupted_2014-12-02-215400.emf|SIMILAR|
libemf2svg/emf-corrupted/bad_corrupted_2014-12-02-215425.emf|WINE|Wine crashes
libemf2svg/emf-corrupted/bad_corrupted_2014-12-07-140817.emf|SIMILAR|
libemf2svg/emf-corrupted/bad_corrupted_2014-12-07-160856.emf|DIFFERENT|test-040's picture, one record damaged: libUEMF's reference picture: about two thirds of its EMR_EXTCREATEPEN pens have hatched or DIB-pattern brushes, which EMR_CREATEPEN cannot carry, so Wine draws those lines with the pen selected before (thin black lines where kavo paints 150- and 300-unit patterned bands); with the other pens patched 6.3% of the pixels still differ
libemf2svg/emf-corrupted/bad_corrupted_2014-12-07-235709.emf|SIMILAR|
libemf2svg/emf-corrupted/bad_corrupted_2014-12-09-002112.emf|WINE|Wine crashes
libemf2svg/emf-corrupted/bad_corrupted_2014-12-13-105759.emf|DIFFERENT|kavo draws it, skipping its one damaged EMR_EXTCREATEFONTINDIRECTW; libUEMF's reference picture: about two thirds of its EMR_EXTCREATEPEN pens have hatched or DIB-pattern brushes, which EMR_CREATEPEN cannot carry, so Wine draws those lines with the pen selected before (thin black lines where kavo paints 150- and 300-unit patterned bands); with the other pens patched 4.2% of the pixels still differ
libemf2svg/emf-corrupted/bad_corrupted_2014-12-13-132605.emf|REFUSED|the engine refuses it as its loader does (SetEnhMetaFileBits / SetMetaFileBitsEx checks); Wine draws what it can
libemf2svg/emf-corrupted/bad_corrupted_2014-12-14-080539.emf|SIMILAR|
libemf2svg/emf-corrupted/bad_corrupted_2016-02-02-210039.emf|SIMILAR|
libemf2svg/emf-corrupted/bad_corrupted_2016-02-02-220639.emf|WINE|SetEnhMetaFileBits refused the file
libemf2svg/emf-corrupted/bad_corrupted_2017-02-11-230400.emf|WINE|SetEnhMetaFileBits refused the file
libemf2svg/emf-corrupted/bad_corrupted_2017-02-12-010400.emf|DIFFERENT|test-120's picture: text of ClearType quality (lfQuality 6): Wine draws it with sub-pixel (RGB) anti-aliasing, kavo in whole pixels or grey; with the pens patched 1.7% of the pixels differ, mostly in the text (0.54% with sub-pixel text, tried)
libemf2svg/emf-corrupted/bad_corrupted_2017-05-12-074000.emf|SIMILAR_PENS|
libemf2svg/emf-ea/EA-test-file-001.emf|SIMILAR|
libemf2svg/emf-ea/EA-test-file-002.emf|SIMILAR|
libemf2svg/emf-ea/EA-test-file-004.emf|SIMILAR|
libemf2svg/emf-ea/EA-test-file-005.emf|SIMILAR|
libemf2svg/emf-ea/EA-test-file-006.emf|SIMILAR|
libemf2svg/emf-ea/EA-test-file-009.emf|SIMILAR|
libemf2svg/emf-ea/EA-test-file-011.emf|SIMILAR|
libemf2svg/emf-ea/EA-test-file-013.emf|SIMILAR|
libemf2svg/emf-ea/EA-test-file-014.emf|SIMILAR|
libemf2svg/emf-ea/EA-test-file-020.emf|DIFFERENT|Calibri: Wine lacks the face and draws Liberation Sans, in whole pixels at these sizes; kavo draws Carlito, its metric-compatible substitute, in grey at every size as that face's table asks (5.988% of the pixels)
libemf2svg/emf-ea/EA-test-file-031.emf|SIMILAR|
libemf2svg/emf-ea/EA-test-file-102.emf|SIMILAR|
libemf2svg/emf/test-000.emf|DIFFERENT|text of ClearType quality (lfQuality 6): Wine draws it with sub-pixel (RGB) anti-aliasing, kavo in whole pixels or grey; with the pens patched 1.0% of the pixels differ, all in the text (sub-pixel text, tried, makes it SIMILAR_PENS at 0.34%)
libemf2svg/emf/test-002.emf|SIMILAR|
libemf2svg/emf/test-004.emf|SIMILAR|
libemf2svg/emf/test-005.emf|SIMILAR|
libemf2svg/emf/test-006.emf|SIMILAR|
libemf2svg/emf/test-007.emf|SIMILAR|
libemf2svg/emf/test-009.emf|SIMILAR|
libemf2svg/emf/test-011.emf|SIMILAR|
libemf2svg/emf/test-013.emf|SIMILAR_PENS|
libemf2svg/emf/test-014.emf|SIMILAR_PENS|
libemf2svg/emf/test-015.emf|SIMILAR_PENS|
libemf2svg/emf/test-018.emf|SIMILAR|
libemf2svg/emf/test-021.emf|SIMILAR|
libemf2svg/emf/test-022.emf|SIMILAR|
libemf2svg/emf/test-023.emf|SIMILAR|
libemf2svg/emf/test-024.emf|SIMILAR|
libemf2svg/emf/test-025.emf|SIMILAR|
libemf2svg/emf/test-026.emf|SIMILAR|
libemf2svg/emf/test-027.emf|SIMILAR|
libemf2svg/emf/test-029.emf|SIMILAR|
libemf2svg/emf/test-030.emf|WINE|Wine draws nothing here (both canvases one flat colour)
libemf2svg/emf/test-031.emf|SIMILAR|
libemf2svg/emf/test-032.emf|SIMILAR|
libemf2svg/emf/test-033.emf|SIMILAR|
libemf2svg/emf/test-034.emf|SIMILAR|
libemf2svg/emf/test-035.emf|SIMILAR|
libemf2svg/emf/test-036.emf|SIMILAR|
libemf2svg/emf/test-037.emf|SIMILAR|
libemf2svg/emf/test-038.emf|WINE|Wine draws nothing here (both canvases one flat colour)
libemf2svg/emf/test-039.emf|DIFFERENT|libUEMF's reference picture: about two thirds of its EMR_EXTCREATEPEN pens have hatched or DIB-pattern brushes, which EMR_CREATEPEN cannot carry, so Wine draws those lines with the pen selected before (thin black lines where kavo paints 150- and 300-unit patterned bands); with the other pens patched 4.2% of the pixels still differ
libemf2svg/emf/test-040.emf|DIFFERENT|libUEMF's reference picture: about two thirds of its EMR_EXTCREATEPEN pens have hatched or DIB-pattern brushes, which EMR_CREATEPEN cannot carry, so Wine draws those lines with the pen selected before (thin black lines where kavo paints 150- and 300-unit patterned bands); with the other pens patched 6.3% of the pixels still differ
libemf2svg/emf/test-041.emf|SIMILAR|
libemf2svg/emf/test-042.emf|WINE|Wine's canvas stays white (it draws nothing of the picture)
libemf2svg/emf/test-044.emf|SIMILAR|
libemf2svg/emf/test-045.emf|SIMILAR|
libemf2svg/emf/test-048.emf|SIMILAR|
libemf2svg/emf/test-049.emf|WINE|Wine's canvas stays white (it draws nothing of the picture)
libemf2svg/emf/test-050.emf|SIMILAR|
libemf2svg/emf/test-051.emf|SIMILAR_PENS|
libemf2svg/emf/test-052.emf|SIMILAR|
libemf2svg/emf/test-053.emf|SIMILAR|
libemf2svg/emf/test-054.emf|SIMILAR|
libemf2svg/emf/test-055.emf|SIMILAR|
libemf2svg/emf/test-056.emf|SIMILAR|
libemf2svg/emf/test-057.emf|SIMILAR|
libemf2svg/emf/test-058.emf|SIMILAR|
libemf2svg/emf/test-059.emf|SIMILAR|
libemf2svg/emf/test-060.emf|SIMILAR|
libemf2svg/emf/test-061.emf|SIMILAR|
libemf2svg/emf/test-062.emf|SIMILAR|
libemf2svg/emf/test-064.emf|SIMILAR|
libemf2svg/emf/test-066.emf|SIMILAR|
libemf2svg/emf/test-069.emf|SIMILAR|
libemf2svg/emf/test-070.emf|SIMILAR|
libemf2svg/emf/test-071.emf|SIMILAR|
libemf2svg/emf/test-072.emf|SIMILAR|
libemf2svg/emf/test-073.emf|SIMILAR|
libemf2svg/emf/test-075.emf|DIFFERENT|text of ClearType quality (lfQuality 6): Wine draws it with sub-pixel (RGB) anti-aliasing, kavo in whole pixels or grey; with the pens patched 1.0% of the pixels differ, all in the text (sub-pixel text, tried, makes it SIMILAR_PENS at 0.33%)
libemf2svg/emf/test-076.emf|SIMILAR|
libemf2svg/emf/test-077.emf|SIMILAR|
libemf2svg/emf/test-078.emf|SIMILAR|
libemf2svg/emf/test-079.emf|SIMILAR|
libemf2svg/emf/test-081.emf|SIMILAR|
libemf2svg/emf/test-082.emf|SIMILAR|
libemf2svg/emf/test-084.emf|SIMILAR|
libemf2svg/emf/test-085.emf|SIMILAR|
libemf2svg/emf/test-088.emf|SIMILAR|
libemf2svg/emf/test-089.emf|SIMILAR|
libemf2svg/emf/test-090.emf|SIMILAR|
libemf2svg/emf/test-091.emf|SIMILAR|
libemf2svg/emf/test-092.emf|SIMILAR|
libemf2svg/emf/test-093.emf|SIMILAR|
libemf2svg/emf/test-094.emf|SIMILAR|
libemf2svg/emf/test-095.emf|SIMILAR|
libemf2svg/emf/test-096.emf|SIMILAR|
libemf2svg/emf/test-097.emf|SIMILAR|
libemf2svg/emf/test-098.emf|SIMILAR|
libemf2svg/emf/test-099.emf|SIMILAR|
libemf2svg/emf/test-100.emf|SIMILAR|
libemf2svg/emf/test-101.emf|SIMILAR|
libemf2svg/emf/test-103.emf|SIMILAR|
libemf2svg/emf/test-104.emf|SIMILAR|
libemf2svg/emf/test-105.emf|SIMILAR|
libemf2svg/emf/test-106.emf|SIMILAR|
libemf2svg/emf/test-107.emf|SIMILAR|
libemf2svg/emf/test-109.emf|SIMILAR|
libemf2svg/emf/test-110.emf|SIMILAR|
libemf2svg/emf/test-113.emf|SIMILAR|
libemf2svg/emf/test-114.emf|SIMILAR|
libemf2svg/emf/test-116.emf|SIMILAR|
libemf2svg/emf/test-118.emf|SIMILAR|
libemf2svg/emf/test-119.emf|SIMILAR|
libemf2svg/emf/test-120.emf|DIFFERENT|text of ClearType quality (lfQuality 6): Wine draws it with sub-pixel (RGB) anti-aliasing, kavo in whole pixels or grey; with the pens patched 1.7% of the pixels differ, mostly in the text (0.54% with sub-pixel text, tried)
libemf2svg/emf/test-121.emf|SIMILAR|
libemf2svg/emf/test-122.emf|SIMILAR|
libemf2svg/emf/test-123.emf|SIMILAR|
libemf2svg/emf/test-124.emf|SIMILAR|
libemf2svg/emf/test-126.emf|SIMILAR|
libemf2svg/emf/test-127.emf|SIMILAR|
libemf2svg/emf/test-131.emf|SIMILAR_PENS|
libemf2svg/emf/test-132.emf|SIMILAR|
libemf2svg/emf/test-134.emf|SIMILAR|
libemf2svg/emf/test-135.emf|SIMILAR|
libemf2svg/emf/test-136.emf|DIFFERENT|small text with a LOGFONT width, narrowed on a stretched frame: Wine draws those runs in light grey, kavo in whole pixels (the glyph places agree); not understood further (0.837% of the pixels)
libemf2svg/emf/test-137.emf|SIMILAR|
libemf2svg/emf/test-139.emf|SIMILAR|
libemf2svg/emf/test-141.emf|SIMILAR|
libemf2svg/emf/test-142.emf|SIMILAR|
libemf2svg/emf/test-143.emf|SIMILAR|
libemf2svg/emf/test-144.emf|SIMILAR|
libemf2svg/emf/test-145.emf|SIMILAR|
libemf2svg/emf/test-146.emf|SIMILAR|
libemf2svg/emf/test-147.emf|SIMILAR|
libemf2svg/emf/test-148.emf|SIMILAR|
libemf2svg/emf/test-149.emf|SIMILAR|
libemf2svg/emf/test-150.emf|DIFFERENT|with the pens patched 0.87% of the pixels differ, in small details of its 12,000 records (1/16 world transforms, tiny outlined shapes); not analysed further
libemf2svg/emf/test-152.emf|SIMILAR_PENS|
libemf2svg/emf/test-153.emf|DIFFERENT|its outline is a PS_USERSTYLE EMR_EXTCREATEPEN pen, which EMR_CREATEPEN cannot carry: Wine draws it with the pen selected before (white: nothing shows)
libemf2svg/emf/test-154.emf|DIFFERENT|its outline is a PS_USERSTYLE EMR_EXTCREATEPEN pen, which EMR_CREATEPEN cannot carry: Wine draws it with the pen selected before
libemf2svg/emf/test-156.emf|WINE|Wine's render is too large for the comparer to read
libemf2svg/emf/test-158.emf|WINE|Wine's render is too large for the comparer to read
libemf2svg/emf/test-159.emf|WINE|Wine's render is too large for the comparer to read
libemf2svg/emf/test-161.emf|SIMILAR|
libemf2svg/emf/test-162.emf|SIMILAR|
libemf2svg/emf/test-163.emf|SIMILAR|
libemf2svg/emf/test-164.emf|DIFFERENT|text: the verdict depends on the set-up: SIMILAR (0.46 % for test-174) with the renderers set up by hand, 1.99 % of the pixels in a fresh CI set-up; not yet explained
libemf2svg/emf/test-166.emf|SIMILAR|
libemf2svg/emf/test-167.emf|SIMILAR|
libemf2svg/emf/test-168.emf|SIMILAR|
libemf2svg/emf/test-169.emf|SIMILAR|
libemf2svg/emf/test-171.emf|SIMILAR|
libemf2svg/emf/test-172.emf|SIMILAR|
libemf2svg/emf/test-173.emf|SIMILAR|
libemf2svg/emf/test-174.emf|DIFFERENT|text: the verdict depends on the set-up: SIMILAR (0.46 % for test-174) with the renderers set up by hand, 4.70 % of the pixels in a fresh CI set-up; not yet explained
libemf2svg/emf/test-176.emf|SIMILAR|
libemf2svg/emf/test-178.emf|SIMILAR|
libemf2svg/emf/test-179.emf|DIFFERENT|polygon edges: the boundary pixels of its slanted filled POLYGON16 figures differ from Wine's (1.4% of the pixels); not analysed further
libemf2svg/emf/test-180.emf|SIMILAR|
libemf2svg/emf/test-183.emf|SIMILAR|
libemf2svg/emf/test-184.emf|SIMILAR|
libemf2svg/emf/test-185.emf|SIMILAR|
libemf2svg/emf/test-186.emf|SIMILAR_PENS|
libemf2svg/libuemf/test_libuemf_p_ref.emf|WINE|Wine draws nothing here (both canvases one flat colour)
libemf2svg/libuemf/test_libuemf_ref.emf|WINE|Wine crashes
libemf2svg/libuemf/test_libuemf_ref.wmf|DIFFERENT|not the text (its runs agree): the bitmap and pattern-brush records under raster operations in the sheet's lower half differ (3.667% of the pixels); not analysed yet
libgdiplus/test.wmf|SIMILAR|
libwmf/rogues/cell.wmf|SIMILAR|
libwmf/rogues/p0000001.wmf|DIFFERENT|Symbol face: Wine lacks it and draws its codes with the text face (Latin letters and a hyphen for the bracket pieces, minus and equals signs); kavo draws the symbols through their Unicode mapping (2.534% of the pixels)
libwmf/rogues/p0000016.wmf|DIFFERENT|Symbol and MT Extra faces: Wine lacks them and draws their codes with the text face (Latin letters for the bracket and radical pieces); kavo draws the symbols through their Unicode mapping (2.263% of the pixels)
libwmf/rogues/test11.wmf|SIMILAR|
runtime-assets/gdiwmfboundariesbug.wmf|SIMILAR|
runtime-assets/milkmateya01.emf|SIMILAR|
runtime-assets/telescope_01.wmf|SIMILAR|
TABLE

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
keep=${KAVO_FIDELITY_KEEP:-}
[ -n "$keep" ] && mkdir -p "$keep"
only=${KAVO_FIDELITY_ONLY:-}

expected() { awk -F'|' -v f="$1" '$1 == f {print $2; exit}' <<<"$table"; }

# draw_both SRC [KAVO_SRC]: sets verdict, line (render-compare's row) and wine_draws; the renders
# stay in $k.
draw_both() {
    rm -rf "$k"
    line=$(KAVO_DRAW=${2:-} "$compare" -X wine,cmd -k "$k" "$1" 2>&1 | grep -E '^ *wine\+cmd' | head -1)
    verdict=$(awk '{print $2}' <<<"$line")
    # Wine under load now and then fails to make a bitmap: one more try before its failure
    # counts as not drawing the picture.
    if [ "$verdict" = ERROR ] || [ -z "$verdict" ]; then
        rm -rf "$k"
        line=$(KAVO_DRAW=${2:-} "$compare" -X wine,cmd -k "$k" "$1" 2>&1 | grep -E '^ *wine\+cmd' | head -1)
        verdict=$(awk '{print $2}' <<<"$line")
    fi
    wine_draws=1
    if [ "$verdict" = BLANK ] || { [ "$verdict" = ERROR ] && grep -q 'A not rendered' <<<"$line"; }; then
        wine_draws=0
    elif [ -f "$k/wine-A.png" ] && [ "$(identify -format '%k' "$k/wine-A.png" 2>/dev/null)" = 1 ]; then
        wine_draws=0  # one colour: nothing drawn
    fi
}

status=0
drawn=0 similar=0 similar_pens=0 listed_bad=0 unlisted=0 better=0 total=0
k=$work/k
while IFS=$'\t' read -r path _ _ kind _; do
    case "$kind" in wmf|apm|emf) ;; *) continue ;; esac
    [ -n "$only" ] && ! [[ $path =~ $only ]] && continue
    total=$((total + 1))
    src=$corpus/$path
    case "$path" in
        *" "*) src=$work/picture.${path##*.}; cp "$corpus/$path" "$src" ;;  # the comparer splits names
    esac
    want=$(expected "$path")
    draw_both "$src"
    # Wine's drawing of the copy with EMR_CREATEPEN pens, for a listed EMF that is not SIMILAR
    if [ "$kind" = emf ] && [ "$verdict" != SIMILAR ] && [ "$want" != SIMILAR ] &&
        [ -n "$want" ] && python3 "$pen_patch" "$src" "$work/pens.emf" 2>/dev/null | grep -qv '^rewrote 0 '; then
        plain_line=$line plain_draws=$wine_draws
        draw_both "$work/pens.emf" "$src"
        [ $plain_draws = 1 ] && wine_draws=1
        if [ "$verdict" = SIMILAR ]; then
            verdict=SIMILAR_PENS
        else
            verdict=$(awk '{print $2}' <<<"$plain_line")
            line="$plain_line; with EMR_CREATEPEN pens for Wine:${line#*wine+cmd}"
        fi
    fi
    [ -n "$keep" ] && [ -d "$k" ] && cp -r "$k" "$keep/$(echo "$path" | tr '/ ' '__')"
    if [ $wine_draws = 1 ]; then
        drawn=$((drawn + 1))
        case "$verdict" in
            SIMILAR) similar=$((similar + 1)) ;;
            SIMILAR_PENS) similar=$((similar + 1)) similar_pens=$((similar_pens + 1)) ;;
        esac
    fi
    case "$want:$verdict" in
        SIMILAR:SIMILAR | SIMILAR_PENS:SIMILAR_PENS | DIFFERENT:DIFFERENT | WINE:* | REFUSED:ERROR | DIFFERENT:ERROR) ;;
        SIMILAR:* | SIMILAR_PENS:*)
            echo "FAIL: $path: $verdict (listed $want): $line"
            status=1 listed_bad=$((listed_bad + 1)) ;;
        DIFFERENT:SIMILAR* | REFUSED:SIMILAR* | SIMILAR_PENS:SIMILAR)
            echo "note: $path is $verdict now (listed $want): move it to the $verdict list"
            better=$((better + 1)) ;;
        :SIMILAR)
            echo "note: $path is SIMILAR and not listed: add it to the SIMILAR list" ;;
        :*)
            if [ $wine_draws = 1 ]; then
                echo "FAIL: $path: $verdict and not listed: $line"
                status=1 unlisted=$((unlisted + 1))
            else
                echo "note: $path: Wine does not draw it and it is not listed"
            fi ;;
        *)
            echo "note: $path: $verdict (listed $want)" ;;
    esac
done < <(tail -n +2 "$corpus/MANIFEST.tsv")

if [ $drawn -gt 0 ]; then
    echo "fidelity: $similar of the $drawn files Wine draws are SIMILAR" \
        "($((similar * 1000 / drawn / 10)).$((similar * 1000 / drawn % 10)) %), of $total files" \
        "($similar_pens of them SIMILAR_PENS: alike once Wine draws EMR_CREATEPEN pens);" \
        "$listed_bad listed SIMILAR regressed, $unlisted unlisted differ, $better improved"
fi
exit $status
