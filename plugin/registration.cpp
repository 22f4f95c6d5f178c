// GetFilterInfo: the three registrations, in the order WMF, APM, EMF. The patterns are in the
// host's notation ("?" any byte, "{a,b}" a set, "*N" followed by an element: N repeats, any
// other byte itself) and contain zero bytes, so each goes with its exact length.
#include "boundary/exports.h"

namespace {

struct Registration {
    std::uint32_t formatId;
    std::uint32_t headerBytes;  // the file bytes the pattern's elements cover
    std::uint32_t patternLength;
    const char* pattern;
    const char* extension;
    const char* filter;
};

// WMF: type word 0 or 1, header size 9 words, and a zero high word of the first record's size.
constexpr char kWmfPattern[] = "\x7B\x00\x2C\x01\x7D\x00\x09\x00\x2A\x31\x36\x3F\x2A\x32\x00";
// APM: the placeable key and a zero handle word.
constexpr char kApmPattern[] = "\xD7\xCD\xC6\x9A\x2A\x32\x00";
// EMF: the header record's type 1, " EMF" at offset 40 and the zero reserved word at 58.
constexpr char kEmfPattern[] =
    "\x01\x2A\x33\x00\x2A\x33\x36\x3F\x20\x45\x4D\x46\x2A\x31\x34\x3F\x00\x00";

// sizeof counts the literal's own NUL, which is not part of the pattern.
constexpr Registration kRegistrations[] = {
    {FORMAT_WMF, 22, sizeof kWmfPattern - 1, kWmfPattern, "wmf", "|WMF - Windows Metafile|*.wmf"},
    {FORMAT_APM, 6, sizeof kApmPattern - 1, kApmPattern, "apm", "|APM - Aldus Metafile|*.apm"},
    {FORMAT_EMF, 60, sizeof kEmfPattern - 1, kEmfPattern, "emf", "|EMF - Enhanced Metafile|*.emf"},
};
static_assert(sizeof kWmfPattern - 1 == 15 && sizeof kApmPattern - 1 == 7 &&
              sizeof kEmfPattern - 1 == 18);

constexpr char kModuleName[] = "kavo";

}  // namespace

KAVO_EXPORT std::int32_t GetFilterInfo(FilterRegistrar registrar, FilterList* list) {
    for (const Registration& r : kRegistrations) {
        FilterRecord* record = registrar(r.formatId, r.headerBytes, r.patternLength, r.pattern,
                                         r.extension, r.filter, kModuleName);
        // A list that cannot grow refuses the record. An owning list would have deleted it
        // when dropping it, so it is deleted here; a list that does not own its elements
        // leaves that to the host.
        if (!list->append(record) && list->ownsElements) delete record;
    }
    return static_cast<std::int32_t>(list->count);
}
