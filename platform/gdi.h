// The graphics platform interface that the module is written against: the metafile, bitmap and
// device-context calls of the Windows graphics device interface, with the few user and kernel
// calls beside them. The declarations are kavo's own, written from the published WMF and EMF
// format documents; the calls are served by kavo's portable metafile engine (platform/engine,
// platform/emf, platform/wmf).
//
// Sizes and layouts follow the published formats: every record structure here is little-endian
// and packed as the file formats store it, so it can be compared byte for byte with a file.
#pragma once

#include <cstddef>
#include <cstdint>

// The calls below are the public interface of libkavo-gdi.so and the only symbols it exports;
// the engine behind them is hidden. The library is built with KAVO_GDI_BUILD.
#if defined(KAVO_GDI_BUILD)
#define KAVO_GDI_API __attribute__((visibility("default")))
#else
#define KAVO_GDI_API
#endif

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using UINT = std::uint32_t;
using INT = std::int32_t;
using BOOL = int;
using COLORREF = std::uint32_t;
using FLOAT = float;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

// Opaque handles. The engine keeps a registry of live objects: a stale or forged handle is
// refused (null, 0 or FALSE) and never followed.
struct HENHMETAFILE__;
struct HMETAFILE__;
struct HDC__;
struct HWND__;
using HENHMETAFILE = HENHMETAFILE__*;
using HMETAFILE = HMETAFILE__*;
using HDC = HDC__*;
using HWND = HWND__*;
struct HBITMAP__;
struct HBRUSH__;
using HBITMAP = HBITMAP__*;
using HBRUSH = HBRUSH__*;
using HGDIOBJ = void*;  // any of the drawing objects: a bitmap or a brush
using HANDLE = void*;

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
using RECTL = RECT;

struct POINT {
    LONG x;
    LONG y;
};
using POINTL = POINT;

struct POINTS {
    std::int16_t x;
    std::int16_t y;
};

struct SIZE {
    LONG cx;
    LONG cy;
};
using SIZEL = SIZE;

struct XFORM {
    FLOAT eM11;
    FLOAT eM12;
    FLOAT eM21;
    FLOAT eM22;
    FLOAT eDx;
    FLOAT eDy;
};

// The EMF header record (EMR_HEADER), in its longest published form (108 bytes). Files may carry
// the shorter forms of 80 or 100 bytes; the fields past a header's nSize are then absent.
struct ENHMETAHEADER {
    DWORD iType;
    DWORD nSize;
    RECTL rclBounds;
    RECTL rclFrame;
    DWORD dSignature;
    DWORD nVersion;
    DWORD nBytes;
    DWORD nRecords;
    WORD nHandles;
    WORD sReserved;
    DWORD nDescription;
    DWORD offDescription;
    DWORD nPalEntries;
    SIZEL szlDevice;
    SIZEL szlMillimeters;
    DWORD cbPixelFormat;
    DWORD offPixelFormat;
    DWORD bOpenGL;
    SIZEL szlMicrometers;
};
static_assert(sizeof(ENHMETAHEADER) == 108);

struct METAFILEPICT {
    LONG mm;
    LONG xExt;
    LONG yExt;
    HMETAFILE hMF;
};

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

// The OS/2 form of the header (12 bytes): 16-bit unsigned dimensions, RGBTRIPLE colour entries.
struct BITMAPCOREHEADER {
    DWORD bcSize;
    WORD bcWidth;
    WORD bcHeight;
    WORD bcPlanes;
    WORD bcBitCount;
};
static_assert(sizeof(BITMAPCOREHEADER) == 12);

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};
static_assert(sizeof(BITMAPINFO) == 44);

// What GetObject reports of a bitmap.
struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    void* bmBits;
};

// What GetObject reports of a DIB section, when asked for this much.
struct DIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    DWORD dsBitfields[3];
    HANDLE dshSection;
    DWORD dsOffset;
};

// ---- Constants -------------------------------------------------------------------------------

constexpr DWORD ENHMETA_SIGNATURE = 0x464D4520;  // " EMF"
constexpr DWORD ENHMETA_VERSION = 0x00010000;

// Map modes.
constexpr int MM_TEXT = 1;
constexpr int MM_LOMETRIC = 2;
constexpr int MM_HIMETRIC = 3;
constexpr int MM_LOENGLISH = 4;
constexpr int MM_HIENGLISH = 5;
constexpr int MM_TWIPS = 6;
constexpr int MM_ISOTROPIC = 7;
constexpr int MM_ANISOTROPIC = 8;

// GetDeviceCaps indices.
constexpr int DRIVERVERSION = 0;
constexpr int TECHNOLOGY = 2;
constexpr int HORZSIZE = 4;
constexpr int VERTSIZE = 6;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int DT_RASDISPLAY = 1;
constexpr int DT_METAFILE = 5;

// Stretch modes, colour use, compression.
constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr UINT DIB_PAL_COLORS = 1;
constexpr UINT DIB_PAL_INDICES = 2;  // no colour table: the bits index the selected palette
constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_RLE8 = 1;
constexpr DWORD BI_RLE4 = 2;
constexpr DWORD BI_BITFIELDS = 3;
constexpr DWORD BI_JPEG = 4;
constexpr DWORD BI_PNG = 5;
constexpr DWORD BI_ALPHABITFIELDS = 6;
// The print-spool forms of BI_RGB, BI_RLE8 and BI_RLE4.
constexpr DWORD BI_CMYK = 11;
constexpr DWORD BI_CMYKRLE8 = 12;
constexpr DWORD BI_CMYKRLE4 = 13;

// Raster operations.
constexpr DWORD SRCCOPY = 0x00CC0020;

// Text alignment (SetTextAlign): horizontal and vertical groups, and the current-position flag.
constexpr UINT TA_NOUPDATECP = 0;
constexpr UINT TA_UPDATECP = 1;
constexpr UINT TA_LEFT = 0;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;
constexpr UINT TA_HORIZONTAL_MASK = TA_CENTER;  // the bits that choose the horizontal alignment
constexpr UINT TA_VERTICAL_MASK = TA_BASELINE;  // and the vertical one

// ExtTextOut options.
constexpr UINT ETO_OPAQUE = 0x0002;
constexpr UINT ETO_CLIPPED = 0x0004;
constexpr UINT ETO_GLYPH_INDEX = 0x0010;
constexpr UINT ETO_NO_RECT = 0x0100;
constexpr UINT ETO_SMALL_CHARS = 0x0200;

// ExtFloodFill modes.
constexpr UINT FLOODFILLBORDER = 0;
constexpr UINT FLOODFILLSURFACE = 1;
constexpr UINT ETO_PDY = 0x2000;

// Pen styles (the low four bits) and pen types.
constexpr UINT PS_SOLID = 0;
constexpr UINT PS_NULL = 5;
constexpr UINT PS_STYLE_MASK = 0x0000000F;
constexpr UINT PS_GEOMETRIC = 0x00010000;

// Brush styles.
constexpr UINT BS_SOLID = 0;
constexpr UINT BS_NULL = 1;
constexpr UINT BS_PATTERN = 3;
constexpr UINT BS_DIBPATTERN = 5;

// Arc directions.
constexpr int AD_COUNTERCLOCKWISE = 1;
constexpr int AD_CLOCKWISE = 2;

// Graphics modes and world-transform modification.
constexpr int GM_COMPATIBLE = 1;
constexpr int GM_ADVANCED = 2;
constexpr DWORD MWT_IDENTITY = 1;
constexpr DWORD MWT_LEFTMULTIPLY = 2;
constexpr DWORD MWT_RIGHTMULTIPLY = 3;
constexpr DWORD MWT_SET = 4;

// Region combination.
constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;

// Stock objects (EMF encodes them as 0x80000000 | index).
constexpr DWORD ENHMETA_STOCK_OBJECT = 0x80000000;
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int OEM_FIXED_FONT = 10;
constexpr int ANSI_FIXED_FONT = 11;
constexpr int ANSI_VAR_FONT = 12;
constexpr int SYSTEM_FONT = 13;
constexpr int DEVICE_DEFAULT_FONT = 14;
constexpr int DEFAULT_PALETTE = 15;
constexpr int SYSTEM_FIXED_FONT = 16;
constexpr int DEFAULT_GUI_FONT = 17;
constexpr int DC_BRUSH = 18;
constexpr int DC_PEN = 19;

// Raster operations of the bit-block transfers (the common names of the 256; SRCCOPY above).
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD SRCERASE = 0x00440328;
constexpr DWORD NOTSRCCOPY = 0x00330008;
constexpr DWORD NOTSRCERASE = 0x001100A6;
constexpr DWORD MERGECOPY = 0x00C000CA;
constexpr DWORD MERGEPAINT = 0x00BB0226;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD PATPAINT = 0x00FB0A09;
constexpr DWORD PATINVERT = 0x005A0049;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// GDI comment identifiers (EMR_GDICOMMENT).
constexpr DWORD GDICOMMENT_IDENTIFIER = 0x43494447;  // "GDIC"
constexpr DWORD GDICOMMENT_WINDOWS_METAFILE = 0x80000001;
constexpr DWORD GDICOMMENT_BEGINGROUP = 0x00000002;
constexpr DWORD GDICOMMENT_ENDGROUP = 0x00000003;
constexpr DWORD GDICOMMENT_MULTIFORMATS = 0x40000004;
constexpr DWORD GDICOMMENT_UNICODE_STRING = 0x00000040;
constexpr DWORD GDICOMMENT_UNICODE_END = 0x00000080;
constexpr DWORD EMFPLUS_SIGNATURE = 0x2B464D45;  // "EMF+"

// WMF escape for an embedded enhanced metafile (META_ESCAPE, MFCOMMENT).
constexpr WORD MFCOMMENT = 15;
constexpr DWORD WMFC_SIGNATURE = 0x43464D57;  // "WMFC"

// Kernel memory calls.
constexpr DWORD MEM_COMMIT = 0x00001000;
constexpr DWORD MEM_RESERVE = 0x00002000;
constexpr DWORD MEM_DECOMMIT = 0x00004000;
constexpr DWORD MEM_RELEASE = 0x00008000;
constexpr DWORD PAGE_READWRITE = 0x04;

// ---- EMF record types ------------------------------------------------------------------------

enum : DWORD {
    EMR_HEADER = 1,
    EMR_POLYBEZIER = 2,
    EMR_POLYGON = 3,
    EMR_POLYLINE = 4,
    EMR_POLYBEZIERTO = 5,
    EMR_POLYLINETO = 6,
    EMR_POLYPOLYLINE = 7,
    EMR_POLYPOLYGON = 8,
    EMR_SETWINDOWEXTEX = 9,
    EMR_SETWINDOWORGEX = 10,
    EMR_SETVIEWPORTEXTEX = 11,
    EMR_SETVIEWPORTORGEX = 12,
    EMR_SETBRUSHORGEX = 13,
    EMR_EOF = 14,
    EMR_SETPIXELV = 15,
    EMR_SETMAPPERFLAGS = 16,
    EMR_SETMAPMODE = 17,
    EMR_SETBKMODE = 18,
    EMR_SETPOLYFILLMODE = 19,
    EMR_SETROP2 = 20,
    EMR_SETSTRETCHBLTMODE = 21,
    EMR_SETTEXTALIGN = 22,
    EMR_SETCOLORADJUSTMENT = 23,
    EMR_SETTEXTCOLOR = 24,
    EMR_SETBKCOLOR = 25,
    EMR_OFFSETCLIPRGN = 26,
    EMR_MOVETOEX = 27,
    EMR_SETMETARGN = 28,
    EMR_EXCLUDECLIPRECT = 29,
    EMR_INTERSECTCLIPRECT = 30,
    EMR_SCALEVIEWPORTEXTEX = 31,
    EMR_SCALEWINDOWEXTEX = 32,
    EMR_SAVEDC = 33,
    EMR_RESTOREDC = 34,
    EMR_SETWORLDTRANSFORM = 35,
    EMR_MODIFYWORLDTRANSFORM = 36,
    EMR_SELECTOBJECT = 37,
    EMR_CREATEPEN = 38,
    EMR_CREATEBRUSHINDIRECT = 39,
    EMR_DELETEOBJECT = 40,
    EMR_ANGLEARC = 41,
    EMR_ELLIPSE = 42,
    EMR_RECTANGLE = 43,
    EMR_ROUNDRECT = 44,
    EMR_ARC = 45,
    EMR_CHORD = 46,
    EMR_PIE = 47,
    EMR_SELECTPALETTE = 48,
    EMR_CREATEPALETTE = 49,
    EMR_SETPALETTEENTRIES = 50,
    EMR_RESIZEPALETTE = 51,
    EMR_REALIZEPALETTE = 52,
    EMR_EXTFLOODFILL = 53,
    EMR_LINETO = 54,
    EMR_ARCTO = 55,
    EMR_POLYDRAW = 56,
    EMR_SETARCDIRECTION = 57,
    EMR_SETMITERLIMIT = 58,
    EMR_BEGINPATH = 59,
    EMR_ENDPATH = 60,
    EMR_CLOSEFIGURE = 61,
    EMR_FILLPATH = 62,
    EMR_STROKEANDFILLPATH = 63,
    EMR_STROKEPATH = 64,
    EMR_FLATTENPATH = 65,
    EMR_WIDENPATH = 66,
    EMR_SELECTCLIPPATH = 67,
    EMR_ABORTPATH = 68,
    EMR_GDICOMMENT = 70,
    EMR_FILLRGN = 71,
    EMR_FRAMERGN = 72,
    EMR_INVERTRGN = 73,
    EMR_PAINTRGN = 74,
    EMR_EXTSELECTCLIPRGN = 75,
    EMR_BITBLT = 76,
    EMR_STRETCHBLT = 77,
    EMR_MASKBLT = 78,
    EMR_PLGBLT = 79,
    EMR_SETDIBITSTODEVICE = 80,
    EMR_STRETCHDIBITS = 81,
    EMR_EXTCREATEFONTINDIRECTW = 82,
    EMR_EXTTEXTOUTA = 83,
    EMR_EXTTEXTOUTW = 84,
    EMR_POLYBEZIER16 = 85,
    EMR_POLYGON16 = 86,
    EMR_POLYLINE16 = 87,
    EMR_POLYBEZIERTO16 = 88,
    EMR_POLYLINETO16 = 89,
    EMR_POLYPOLYLINE16 = 90,
    EMR_POLYPOLYGON16 = 91,
    EMR_POLYDRAW16 = 92,
    EMR_CREATEMONOBRUSH = 93,
    EMR_CREATEDIBPATTERNBRUSHPT = 94,
    EMR_EXTCREATEPEN = 95,
    EMR_POLYTEXTOUTA = 96,
    EMR_POLYTEXTOUTW = 97,
    EMR_SETICMMODE = 98,
    EMR_CREATECOLORSPACE = 99,
    EMR_SETCOLORSPACE = 100,
    EMR_DELETECOLORSPACE = 101,
    EMR_GLSRECORD = 102,
    EMR_GLSBOUNDEDRECORD = 103,
    EMR_PIXELFORMAT = 104,
    EMR_DRAWESCAPE = 105,
    EMR_EXTESCAPE = 106,
    EMR_SMALLTEXTOUT = 108,
    EMR_FORCEUFIMAPPING = 109,
    EMR_NAMEDESCAPE = 110,
    EMR_COLORCORRECTPALETTE = 111,
    EMR_SETICMPROFILEA = 112,
    EMR_SETICMPROFILEW = 113,
    EMR_ALPHABLEND = 114,
    EMR_SETLAYOUT = 115,
    EMR_TRANSPARENTBLT = 116,
    EMR_GRADIENTFILL = 118,
    EMR_SETLINKEDUFIS = 119,
    EMR_SETTEXTJUSTIFICATION = 120,
    EMR_COLORMATCHTOTARGETW = 121,
    EMR_CREATECOLORSPACEW = 122,
};

// ---- WMF record functions (rdFunction) -------------------------------------------------------

enum : WORD {
    META_EOF = 0x0000,
    META_REALIZEPALETTE = 0x0035,
    META_SETPALENTRIES = 0x0037,
    META_SETBKMODE = 0x0102,
    META_SETMAPMODE = 0x0103,
    META_SETROP2 = 0x0104,
    META_SETRELABS = 0x0105,
    META_SETPOLYFILLMODE = 0x0106,
    META_SETSTRETCHBLTMODE = 0x0107,
    META_SETTEXTCHAREXTRA = 0x0108,
    META_RESTOREDC = 0x0127,
    META_INVERTREGION = 0x012A,
    META_PAINTREGION = 0x012B,
    META_SELECTCLIPREGION = 0x012C,
    META_SELECTOBJECT = 0x012D,
    META_SETTEXTALIGN = 0x012E,
    META_RESIZEPALETTE = 0x0139,
    META_DIBCREATEPATTERNBRUSH = 0x0142,
    META_SETLAYOUT = 0x0149,
    META_DELETEOBJECT = 0x01F0,
    META_CREATEPATTERNBRUSH = 0x01F9,
    META_SETBKCOLOR = 0x0201,
    META_SETTEXTCOLOR = 0x0209,
    META_SETTEXTJUSTIFICATION = 0x020A,
    META_SETWINDOWORG = 0x020B,
    META_SETWINDOWEXT = 0x020C,
    META_SETVIEWPORTORG = 0x020D,
    META_SETVIEWPORTEXT = 0x020E,
    META_OFFSETWINDOWORG = 0x020F,
    META_OFFSETVIEWPORTORG = 0x0211,
    META_LINETO = 0x0213,
    META_MOVETO = 0x0214,
    META_OFFSETCLIPRGN = 0x0220,
    META_FILLREGION = 0x0228,
    META_SETMAPPERFLAGS = 0x0231,
    META_SELECTPALETTE = 0x0234,
    META_CREATEPENINDIRECT = 0x02FA,
    META_CREATEFONTINDIRECT = 0x02FB,
    META_CREATEBRUSHINDIRECT = 0x02FC,
    META_POLYGON = 0x0324,
    META_POLYLINE = 0x0325,
    META_SCALEWINDOWEXT = 0x0410,
    META_SCALEVIEWPORTEXT = 0x0412,
    META_EXCLUDECLIPRECT = 0x0415,
    META_INTERSECTCLIPRECT = 0x0416,
    META_ELLIPSE = 0x0418,
    META_FLOODFILL = 0x0419,
    META_RECTANGLE = 0x041B,
    META_SETPIXEL = 0x041F,
    META_FRAMEREGION = 0x0429,
    META_ANIMATEPALETTE = 0x0436,
    META_TEXTOUT = 0x0521,
    META_POLYPOLYGON = 0x0538,
    META_EXTFLOODFILL = 0x0548,
    META_ROUNDRECT = 0x061C,
    META_PATBLT = 0x061D,
    META_ESCAPE = 0x0626,
    META_CREATEREGION = 0x06FF,
    META_ARC = 0x0817,
    META_PIE = 0x081A,
    META_CHORD = 0x0830,
    META_BITBLT = 0x0922,
    META_DIBBITBLT = 0x0940,
    META_EXTTEXTOUT = 0x0A32,
    META_STRETCHBLT = 0x0B23,
    META_DIBSTRETCHBLT = 0x0B41,
    META_SETDIBTODEV = 0x0D33,
    META_STRETCHDIB = 0x0F43,
    META_SAVEDC = 0x001E,
    META_CREATEPALETTE = 0x00F7,
};

// ---- Calls -----------------------------------------------------------------------------------

extern "C" {

// Enhanced metafiles.
KAVO_GDI_API HENHMETAFILE SetEnhMetaFileBits(UINT nSize, const BYTE* pb);
KAVO_GDI_API UINT GetEnhMetaFileBits(HENHMETAFILE hEMF, UINT nSize, BYTE* pbBuffer);
KAVO_GDI_API UINT GetEnhMetaFileHeader(HENHMETAFILE hemf, UINT nSize,
                                       ENHMETAHEADER* lpEnhMetaHeader);
KAVO_GDI_API BOOL DeleteEnhMetaFile(HENHMETAFILE hmf);
KAVO_GDI_API HDC CreateEnhMetaFileA(HDC hdcRef, const char* lpFilename, const RECT* lprc,
                                    const char* lpDesc);
KAVO_GDI_API HENHMETAFILE CloseEnhMetaFile(HDC hdc);
KAVO_GDI_API BOOL PlayEnhMetaFile(HDC hdc, HENHMETAFILE hmf, const RECT* lprect);

// Windows metafiles and the conversions.
KAVO_GDI_API HMETAFILE SetMetaFileBitsEx(UINT cbBuffer, const BYTE* lpData);
KAVO_GDI_API UINT GetMetaFileBitsEx(HMETAFILE hMF, UINT cbBuffer, void* lpData);
KAVO_GDI_API BOOL DeleteMetaFile(HMETAFILE hmf);
KAVO_GDI_API BOOL PlayMetaFile(HDC hdc, HMETAFILE hmf);
KAVO_GDI_API HENHMETAFILE SetWinMetaFileBits(UINT nSize, const BYTE* lpMeta16Data, HDC hdcRef,
                                             const METAFILEPICT* lpMFP);
KAVO_GDI_API UINT GetWinMetaFileBits(HENHMETAFILE hemf, UINT cbData16, BYTE* pData16, INT iMapMode,
                                     HDC hdcRef);

// Device contexts.
KAVO_GDI_API HDC GetDC(HWND hWnd);
KAVO_GDI_API int ReleaseDC(HWND hWnd, HDC hDC);
KAVO_GDI_API HDC CreateCompatibleDC(HDC hdc);
KAVO_GDI_API BOOL DeleteDC(HDC hdc);
KAVO_GDI_API int GetDeviceCaps(HDC hdc, int index);

// Mapping and state.
KAVO_GDI_API int SetMapMode(HDC hdc, int iMode);
KAVO_GDI_API int GetMapMode(HDC hdc);
KAVO_GDI_API BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* lppt);
KAVO_GDI_API BOOL SetWindowExtEx(HDC hdc, int x, int y, SIZE* lpsz);
KAVO_GDI_API BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* lppt);
KAVO_GDI_API BOOL SetViewportExtEx(HDC hdc, int x, int y, SIZE* lpsz);
KAVO_GDI_API BOOL GetWindowOrgEx(HDC hdc, POINT* lppoint);
KAVO_GDI_API BOOL GetWindowExtEx(HDC hdc, SIZE* lpsize);
KAVO_GDI_API BOOL GetViewportOrgEx(HDC hdc, POINT* lppoint);
KAVO_GDI_API BOOL GetViewportExtEx(HDC hdc, SIZE* lpsize);
KAVO_GDI_API int SetGraphicsMode(HDC hdc, int iMode);
KAVO_GDI_API BOOL SetWorldTransform(HDC hdc, const XFORM* lpxf);
KAVO_GDI_API BOOL ModifyWorldTransform(HDC hdc, const XFORM* lpxf, DWORD mode);
KAVO_GDI_API BOOL GetWorldTransform(HDC hdc, XFORM* lpxf);
KAVO_GDI_API int SaveDC(HDC hdc);
KAVO_GDI_API BOOL RestoreDC(HDC hdc, int nSavedDC);
KAVO_GDI_API int SetStretchBltMode(HDC hdc, int mode);
KAVO_GDI_API BOOL LPtoDP(HDC hdc, POINT* lppt, int c);

// Drawing (a small set of calls for building pictures; the players drive the recorders with
// whole records and need none of these).
KAVO_GDI_API BOOL MoveToEx(HDC hdc, int x, int y, POINT* lppt);
KAVO_GDI_API BOOL LineTo(HDC hdc, int x, int y);
KAVO_GDI_API BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
KAVO_GDI_API BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
KAVO_GDI_API BOOL Polyline(HDC hdc, const POINT* apt, int cpt);
KAVO_GDI_API BOOL Polygon(HDC hdc, const POINT* apt, int cpt);
KAVO_GDI_API BOOL PolyBezier(HDC hdc, const POINT* apt, DWORD cpt);
KAVO_GDI_API BOOL GdiComment(HDC hdc, UINT nSize, const BYTE* lpData);
KAVO_GDI_API int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc,
                                   int ySrc, UINT StartScan, UINT cLines, const void* lpvBits,
                                   const BITMAPINFO* lpbmi, UINT ColorUse);

// Bitmaps and memory DCs. A bitmap selected into a memory DC is drawn into by every drawing
// call on that DC, PlayEnhMetaFile and PlayMetaFile included. Drawing needs the drawing library
// (libkavo-draw.so): a platform library without it keeps the DC's state and draws nothing.
KAVO_GDI_API HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits,
                                      HANDLE hSection, DWORD offset);
KAVO_GDI_API HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount,
                                  const void* lpBits);
KAVO_GDI_API HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy);
KAVO_GDI_API HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
KAVO_GDI_API BOOL DeleteObject(HGDIOBJ ho);
KAVO_GDI_API int GetObject(HGDIOBJ h, int c, void* pv);
KAVO_GDI_API int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, void* lpvBits,
                           BITMAPINFO* lpbmi, UINT usage);
KAVO_GDI_API HBRUSH CreateSolidBrush(COLORREF color);
KAVO_GDI_API HGDIOBJ GetStockObject(int i);
KAVO_GDI_API BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1,
                         DWORD rop);
KAVO_GDI_API BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc,
                             int xSrc, int ySrc, int wSrc, int hSrc, DWORD rop);
KAVO_GDI_API BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop);
KAVO_GDI_API int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
KAVO_GDI_API COLORREF GetPixel(HDC hdc, int x, int y);
KAVO_GDI_API COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);

// Kernel.
KAVO_GDI_API int MulDiv(int nNumber, int nNumerator, int nDenominator);
KAVO_GDI_API void* VirtualAlloc(void* lpAddress, std::size_t dwSize, DWORD flAllocationType,
                                DWORD flProtect);
KAVO_GDI_API BOOL VirtualFree(void* lpAddress, std::size_t dwSize, DWORD dwFreeType);

// kavo's own addition to the recording calls: a caller that knows how many bytes of records it
// is about to write (a bitmap page drawn row by row) says so, and the recording grows its output
// once. FALSE for a handle that is not an open recording; TRUE otherwise, also when the room
// could not be had (the recording then grows as it goes).
KAVO_GDI_API BOOL KavoReserveRecording(HDC hdc, std::uint64_t bytes);

}  // extern "C"
